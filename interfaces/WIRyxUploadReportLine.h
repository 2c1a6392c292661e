// One line of an upload report as the user interface sees it: a campaign, a
// kind of change and how many items of it went through and failed.
#ifndef INTERFACES_WIRYXUPLOADREPORTLINE_H_
#define INTERFACES_WIRYXUPLOADREPORTLINE_H_

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

class WIRyxUploadReportLine : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXUPLOADREPORTLINE_IID)

  // Each getter returns NS_OK, or NS_ERROR_NULL_POINTER for a null out
  // pointer. Any thread that holds the line may call them, one at a time.
  NS_IMETHOD GetLineType(int16_t* line_type) = 0;
  NS_IMETHOD GetPositiveCount(int32_t* count) = 0;
  NS_IMETHOD GetNegativeCount(int32_t* count) = 0;
  // -1 for campaign-level lines.
  NS_IMETHOD GetCampaignId(int32_t* campaign_id) = 0;
  NS_IMETHOD GetCampaignName(nsAString& name) = 0;
};

#endif  // INTERFACES_WIRYXUPLOADREPORTLINE_H_
