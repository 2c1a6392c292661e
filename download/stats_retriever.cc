/*
 * Chooses the retriever that fits a grid's tab type and converts stored dates to the service's
 * text form for the requests.
 */
#include "download/stats_retriever.h"

#include "download/service_stats_retriever.h"
#include "store/base/date_utils.h"

StatsRetriever* StatsRetriever::ForTabType(int16_t tab_type, RyxSoapHeader* header,
                                           int32_t start_date, int32_t end_date) {
  switch (tab_type) {
    // Keywords and websites are both criteria to the service, so one retriever serves both tabs.
    case 0:
    case 1: return new KeywordStatsRetriever(header, start_date, end_date);
    case 2: return new CreativeStatsRetriever(header, start_date, end_date);
    case 4: return new AdGroupStatsRetriever(header, start_date, end_date);
    case 5: return new CampaignStatsRetriever(header, start_date, end_date);
    default: return nullptr;
  }
}

std::string StatsRetriever::SoapDate(int32_t date) { return DateUtils::ToSoapDate(date); }
