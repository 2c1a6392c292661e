// The scriptable copy of one upload report line, handed to the user
// interface by UploadReport::MakeReportLines.
//
// Not thread-safe: it belongs to whoever received it. Created with a count
// of 0; nothing fails except a null out pointer.
#ifndef STORE_WRYX_UPLOAD_REPORT_LINE_H_
#define STORE_WRYX_UPLOAD_REPORT_LINE_H_

#include <cstdint>
#include <string>

#include "interfaces/WIRyxUploadReportLine.h"

class WRyxUploadReportLine : public WIRyxUploadReportLine {
  NS_DECL_ISUPPORTS
 public:
  // |campaign_name| is UTF-8.
  WRyxUploadReportLine(int32_t campaign_id, int32_t line_type, int32_t positive, int32_t negative,
                       const std::string& campaign_name);

  NS_IMETHOD GetLineType(int16_t* line_type) override;
  NS_IMETHOD GetPositiveCount(int32_t* count) override;
  NS_IMETHOD GetNegativeCount(int32_t* count) override;
  NS_IMETHOD GetCampaignId(int32_t* campaign_id) override;
  NS_IMETHOD GetCampaignName(nsAString& name) override;

 private:
  ~WRyxUploadReportLine() override = default;

  int32_t campaign_id_;
  int32_t line_type_;
  int32_t positive_;
  int32_t negative_;
  std::string campaign_name_;
};

#endif  // STORE_WRYX_UPLOAD_REPORT_LINE_H_
