/*
 * Defines the table that turns a numeric id into its literal text.
 */
#include "exchange/xml_data.h"

// Position is the id, so entries may not be reordered or inserted without moving those after them:
// kXVData is 0, kComment 47, kEmpty 48 and kZorvanSearch 49. One entry too many fails to compile,
// but one too few compiles and leaves a null pointer at the end. The texts are not unique:
// "keywords" stands at 11 and 84, "websites" at 13 and 85, so a search by text must be limited to
// the intended range.
const char* const XMLData::xml_literals_[XMLData::kLiteralCount] = {
    kXVData,        kAccounts,        kAccount,          kCampaigns,         kCampaign,
    kAdGroups,      kAdGroup,         kCreatives,        kTextAds,           kTextAd,
    kCriteria,      kKeywords,        kKeyword,          kWebsites,          kWebsite,
    kCampaignData,  kName,            kDailyBudget,      kStartDate,         kEndDate,
    kNetworkTargeting, kNetworkType,  kContentBids,      kStatus,            kLanguageTargeting,
    kLanguage,      kGeoTargeting,    kCountries,        kCountry,           kAdGroupData,
    kMaxCPC,        kMaxContentCPC,   kMaxCPM,           kKeywordData,       kText,
    kType,          kDestinationURL,  kExemptionRequest, kCritPaused,        kWebsiteData,
    kUrl,           kTextAdData,      kHeadline,         kDescription1,      kDescription2,
    kDisplayURL,    kAdDeleted,       kComment,          kEmpty,             kZorvanSearch,
    kSearchNetwork, kContentNetwork,  kActive,           kPending,           kEnded,
    kPaused,        kDeleted,         kSuspended,        kScratchpad,        kEnabled,
    kDisabled,      kBroad,           kExact,            kPhrase,            kCustomerId,
    kData,          kChanges,         kLastUpdate,       kIncomplete,        kID,
    kMoveID,        kOperation,       kAdd,              kDelete,            kEdit,
    kOriginal,      kEdited,          kMoveFrom,         kMoveTo,            kNegative,
    kComplex,       kTrue,            kFalse,            kTargeting,         kKeywordTargeting,
    kWebsiteTargeting, kVersion,      kXVDataVersion,    kXMLNS,             kRYXNamespace,
};
