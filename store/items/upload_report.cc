/*
 * Keeps positive and negative counts per campaign and line type, with running totals, and tells an
 * observer when they move. Augment works out a line's new counts and hands them to SetLine, which
 * stores them and adjusts the totals; both work inside BeginAugment and EndAugment, which nest. A
 * flag shared with the reader throttles the posting: one progress notice goes out, then none until
 * LockForReading sets the flag again.
 */
#include "store/items/upload_report.h"

#include "platform/nsMemory.h"
#include "platform/nspr.h"
#include "store/base/sql_result.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/statements.h"
#include "store/items/wryx_upload_report_line.h"

const char UploadReport::kTopicStatus[] = "status";
const char UploadReport::kTopicProgress[] = "progress";

// Campaign -1 gets its empty name here, so SetLine never looks it up through the statements.
UploadReport::UploadReport(nsIObserver* observer)
    : positive_total_(0),
      negative_total_(0),
      campaign_names_{{-1, std::string()}},
      error_code_(-1),
      update_suggested_(false),
      indicator_(UPLOAD_RUNNING),
      cancel_(false),
      local_failure_(false),
      observer_(observer),
      progress_flag_(true),
      lock_(observer ? PR_NewMonitor() : nullptr),
      depth_(0),
      owner_(nullptr) {}

UploadReport::~UploadReport() {
  if (lock_) PR_DestroyMonitor(lock_);
}

int32_t UploadReport::FoldFailedLineType(int32_t line_type) {
  switch (line_type) {
    case LINE_KEYWORD_BID_CHANGED:
    case LINE_KEYWORD_DESTINATION_URL_CHANGED:
    case LINE_KEYWORD_PAUSED:
    case LINE_KEYWORD_RESUMED: return LINE_KEYWORD_EDITED;
    case LINE_WEBSITE_BID_CHANGED:
    case LINE_WEBSITE_DESTINATION_URL_CHANGED:
    case LINE_WEBSITE_PAUSED:
    case LINE_WEBSITE_RESUMED: return LINE_WEBSITE_EDITED;
    default: return line_type;
  }
}

void UploadReport::BeginAugment() {
  // The lock first: the depth belongs to whoever holds it.
  if (lock_) PR_EnterMonitor(lock_);
  if (depth_++ == 0) owner_.store(PR_GetCurrentThread());
}

// The owner is tested before the depth, so a thread outside the bracket never reads the depth,
// which the lock guards.
void UploadReport::EndAugment() {
  // An unbalanced end, or one from a thread that holds nothing, changes
  // nothing.
  if (owner_.load() != PR_GetCurrentThread() || depth_ <= 0) return;
  if (--depth_ == 0) {
    owner_.store(nullptr);
    // The notice goes out with the monitor still held. Clearing the flag first lets an observer
    // that calls LockForReading during the notice set it again.
    if (observer_ && progress_flag_) {
      progress_flag_ = false;
      Notify(kTopicProgress);
    }
  }
  if (lock_) PR_ExitMonitor(lock_);
}

void UploadReport::Augment(Statements* statements, int32_t campaign_id, int32_t line_type,
                           bool failed) {
  if (line_type == LINE_NONE) return;
  if (failed) line_type = FoldFailedLineType(line_type);
  BeginAugment();
  // Creates a 0/0 line when there is none, so SetLine then finds it and subtracts zeros from the
  // totals.
  LineCounts& counts = lines_[LineKey(campaign_id, line_type)];
  int32_t positive = counts.first + (failed ? 0 : 1);
  int32_t negative = counts.second + (failed ? 1 : 0);
  SetLine(statements, campaign_id, line_type, positive, negative);
  if (observer_ && statements)
    statements->UpdateUploadProgress(campaign_id, line_type, positive, negative);
  EndAugment();
}

void UploadReport::SetLine(Statements* statements, int32_t campaign_id, int32_t line_type,
                           int32_t positive, int32_t negative) {
  BeginAugment();
  // The name is read once per campaign; a failed lookup is kept as an empty name and not tried
  // again.
  if (campaign_names_.find(campaign_id) == campaign_names_.end()) {
    std::string name;
    if (statements) {
      RyxCampaignItem campaign;
      campaign.set_local_id(campaign_id);
      if (campaign.FillFromLocalId(statements)) name = campaign.name();
    }
    campaign_names_[campaign_id] = name;
  }
  // Adds the new counts, then takes off the old ones: with a total of 10, a line going from 2 to 3
  // gives 10 + 3 - 2 = 11. Working in locals keeps readers of the atomic totals from seeing the 13
  // in between.
  int32_t positive_total = positive_total_.load() + positive;
  int32_t negative_total = negative_total_.load() + negative;
  auto it = lines_.find(LineKey(campaign_id, line_type));
  if (it != lines_.end()) {
    positive_total -= it->second.first;
    negative_total -= it->second.second;
    it->second = LineCounts(positive, negative);
  } else {
    lines_.emplace(LineKey(campaign_id, line_type), LineCounts(positive, negative));
  }
  positive_total_.store(positive_total);
  negative_total_.store(negative_total);
  EndAugment();
}

int UploadReport::FillProgress(Statements* statements) {
  if (!statements) return sql_result::kMisuse;
  // This outer bracket turns those opened by this thread during the call into nested ones, so
  // progress is posted at most once, at the end.
  BeginAugment();
  const int rc = statements->FillUploadProgress(this);
  EndAugment();
  return rc;
}

int UploadReport::FillUploadReport(Statements* statements) {
  if (!statements) return sql_result::kMisuse;
  BeginAugment();
  const int rc = statements->FillUploadReport(this);
  EndAugment();
  return rc;
}

void UploadReport::set_indicator(UploadStatus indicator) {
  // Stored before the notice, so an observer that reads the indicator gets the new status.
  indicator_.store(indicator);
  if (observer_) Notify(kTopicStatus);
}

void UploadReport::LockForReading() {
  if (lock_) PR_EnterMonitor(lock_);
  progress_flag_ = true;
}

void UploadReport::UnlockForReading() {
  if (lock_) PR_ExitMonitor(lock_);
}

WIRyxUploadReportLine** UploadReport::MakeReportLines(uint32_t* count) {
  if (!count) return nullptr;
  *count = 0;
  LockForReading();
  WIRyxUploadReportLine** array = nullptr;
  if (!lines_.empty()) {
    array = static_cast<WIRyxUploadReportLine**>(
        nsMemory::Alloc(lines_.size() * sizeof(WIRyxUploadReportLine*)));
  }
  if (array) {
    uint32_t i = 0;
    for (const auto& line : lines_) {
      const std::string& name = campaign_names_[line.first.first];
      WIRyxUploadReportLine* out = new WRyxUploadReportLine(
          line.first.first, line.first.second, line.second.first, line.second.second, name);
      out->AddRef();
      array[i++] = out;
    }
    *count = i;
  }
  UnlockForReading();
  return array;
}

std::string UploadReport::CampaignName(int32_t campaign_id) const {
  auto it = campaign_names_.find(campaign_id);
  return it == campaign_names_.end() ? std::string() : it->second;
}

void UploadReport::Notify(const char* topic) { observer_->Observe(nullptr, topic, nullptr); }
