/*
 * Keeps one report line's values as given to the constructor, with no setters to change them. Its
 * XPCOM getters return a status and write the value to the caller's variable.
 */
#include "store/items/wryx_upload_report_line.h"

NS_IMPL_QUERY_INTERFACE(WRyxUploadReportLine, WIRyxUploadReportLine)

WRyxUploadReportLine::WRyxUploadReportLine(int32_t campaign_id, int32_t line_type, int32_t positive,
                                           int32_t negative, const std::string& campaign_name)
    : campaign_id_(campaign_id),
      line_type_(line_type),
      positive_(positive),
      negative_(negative),
      campaign_name_(campaign_name) {}

// Line types must fit in 16 bits: the field has 32, and the cast narrows it.
NS_IMETHODIMP WRyxUploadReportLine::GetLineType(int16_t* line_type) {
  if (!line_type) return NS_ERROR_NULL_POINTER;
  *line_type = static_cast<int16_t>(line_type_);
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadReportLine::GetPositiveCount(int32_t* count) {
  if (!count) return NS_ERROR_NULL_POINTER;
  *count = positive_;
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadReportLine::GetNegativeCount(int32_t* count) {
  if (!count) return NS_ERROR_NULL_POINTER;
  *count = negative_;
  return NS_OK;
}

NS_IMETHODIMP WRyxUploadReportLine::GetCampaignId(int32_t* campaign_id) {
  if (!campaign_id) return NS_ERROR_NULL_POINTER;
  *campaign_id = campaign_id_;
  return NS_OK;
}

// The name stays UTF-8 in the object and is converted on each call.
NS_IMETHODIMP WRyxUploadReportLine::GetCampaignName(nsAString& name) {
  CopyUTF8toUTF16(campaign_name_, name);
  return NS_OK;
}
