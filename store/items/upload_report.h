// The counts of one upload or validation of an account, per campaign and per
// kind of change (the upload report line type).
//
// One class serves three uses: the live report of a running operation (it
// has an observer and a lock, writes every count through to the account
// file's UploadProgress rows and posts "progress" and "status" to the
// observer); the preview of an upload (no observer; filled by a counting
// pass over the change candidates); and the progress of an operation that is
// not running (no observer; filled from the UploadProgress rows).
//
// Line types: hundreds give the item kind (1 campaign, 2 ad group, 3
// keyword, 4 text ad, 5 website), the rest the kind of change; 0 is never
// counted. Campaign-level lines use the campaign id -1.
//
// Threads: a report without an observer is used by one thread. The live
// report is shared by the upload thread, which counts between BeginAugment
// and EndAugment under the lock, and the user-interface thread, which reads
// the plain status fields (atomic here) and takes the lock through
// LockForReading. Nothing fails; the results of the UploadProgress writes
// are ignored, so a failed write leaves the counts in memory as they are.
#ifndef STORE_UPLOAD_REPORT_H_
#define STORE_UPLOAD_REPORT_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/nsCOMPtr.h"
#include "platform/nsIObserver.h"
#include "store/items/upload_state.h"

class Statements;
class WIRyxUploadReportLine;
struct PRMonitor;
struct PRThread;

// The line types.
enum UploadReportLineType : int32_t {
  LINE_NONE = 0,
  LINE_CAMPAIGN_ADDED = 100,
  LINE_CAMPAIGN_EDITED = 101,
  LINE_CAMPAIGN_DELETED = 102,
  LINE_AD_GROUP_ADDED = 200,
  LINE_AD_GROUP_EDITED = 201,
  LINE_AD_GROUP_DELETED = 202,
  LINE_KEYWORD_ADDED = 300,
  LINE_KEYWORD_BID_CHANGED = 301,
  LINE_KEYWORD_DESTINATION_URL_CHANGED = 302,
  LINE_KEYWORD_EDITED = 303,
  LINE_KEYWORD_TEXT_CHANGED = 304,
  LINE_KEYWORD_DELETED = 305,
  LINE_KEYWORD_PAUSED = 306,
  LINE_KEYWORD_RESUMED = 307,
  // A criterion the service removed while this copy held an edit of it,
  // added again with the edit.
  LINE_KEYWORD_ADDED_AGAIN = 308,
  LINE_CREATIVE_ADDED = 400,
  LINE_CREATIVE_EDITED = 401,
  LINE_CREATIVE_DELETED = 402,
  LINE_CREATIVE_ENABLED = 403,
  LINE_CREATIVE_PAUSED = 404,
  LINE_WEBSITE_ADDED = 500,
  LINE_WEBSITE_BID_CHANGED = 501,
  LINE_WEBSITE_DESTINATION_URL_CHANGED = 502,
  LINE_WEBSITE_PAUSED = 503,
  LINE_WEBSITE_RESUMED = 504,
  LINE_WEBSITE_EDITED = 505,
  LINE_WEBSITE_DELETED = 506,
  LINE_WEBSITE_URL_CHANGED = 507,
  LINE_WEBSITE_ADDED_AGAIN = 508,
};

class UploadReport {
 public:
  // (campaign local id, line type), ordered by campaign then type.
  using LineKey = std::pair<int32_t, int32_t>;
  // (positive count, negative count).
  using LineCounts = std::pair<int32_t, int32_t>;
  using Lines = std::map<LineKey, LineCounts>;

  static const char kTopicStatus[];    // "status"
  static const char kTopicProgress[];  // "progress"

  // |observer| may be null (preview and progress reports); the lock exists
  // only when it is not. Starts empty, with the name "" for campaign -1,
  // error -1, indicator UPLOAD_RUNNING and the progress flag set.
  explicit UploadReport(nsIObserver* observer);
  ~UploadReport();

  UploadReport(const UploadReport&) = delete;
  UploadReport& operator=(const UploadReport&) = delete;

  // The type a failed item is counted under: the detailed keyword edits
  // 301, 302, 306, 307 fold into 303 and the website ones 501-504 into 505;
  // every other type stays.
  static int32_t FoldFailedLineType(int32_t line_type);

  // Brackets of counting. The outermost BeginAugment takes the lock; the
  // outermost EndAugment posts "progress" when the flag allows it (clearing
  // the flag) and releases the lock. Counting thread only.
  void BeginAugment();
  void EndAugment();

  // Counts one item of |campaign_id| on the line of |line_type| (folded
  // when |failed|): one more positive, or negative when |failed|. A live
  // report writes the line through to UploadProgress with |statements|.
  // Line type 0 does nothing at all.
  void Augment(Statements* statements, int32_t campaign_id, int32_t line_type, bool failed);

  // Sets the line (|campaign_id|, |line_type|) to the given counts, keeping
  // the totals equal to the sums over the lines. The first line of a
  // campaign reads its name through |statements| (empty when there is no
  // such campaign or no statements).
  void SetLine(Statements* statements, int32_t campaign_id, int32_t line_type, int32_t positive,
               int32_t negative);

  // Reads every saved UploadProgress row into the lines. SQLite's result
  // (SQLITE_MISUSE for null |statements|): a failure leaves lines short.
  int FillProgress(Statements* statements);
  // The counting pass of an upload preview over the change candidates.
  // SQLite's result, as FillProgress's.
  int FillUploadReport(Statements* statements);

  // Stores the status the run reports and posts "status" to the observer.
  void set_indicator(UploadStatus indicator);
  UploadStatus indicator() const { return indicator_.load(); }

  // For a reader on another thread: takes the lock of a live report, when
  // it has one, and sets the progress flag so that the next count posts
  // "progress" again. Pair with UnlockForReading.
  void LockForReading();
  void UnlockForReading();

  // A new array, allocated with nsMemory::Alloc and owned by the caller, of
  // one AddRef'ed line object per line in line order, its length in
  // |*count|. Runs under the lock and sets the progress flag, as
  // LockForReading does. Returns null with a count of 0 for an empty report
  // or when the array cannot be allocated; a null |count| returns null. Any
  // thread; on the live report, the reading one.
  WIRyxUploadReportLine** MakeReportLines(uint32_t* count);

  // Read under the lock of a live report (LockForReading), or on the one
  // thread of a report without an observer.
  const Lines& lines() const { return lines_; }
  // The name of |campaign_id|; empty when it is not known.
  std::string CampaignName(int32_t campaign_id) const;

  int32_t positive_total() const { return positive_total_.load(); }
  int32_t negative_total() const { return negative_total_.load(); }
  // The module-200 code that stopped the run; -1 for none.
  int32_t error_code() const { return error_code_.load(); }
  void set_error_code(int32_t code) { error_code_.store(code); }
  // The adds and edits the run left unsent because their campaign or ad
  // group is deleted (Statements::IsDeletedParent); never counted on a line.
  int32_t held_back() const { return held_back_.load(); }
  void AddHeldBack(int32_t count) { held_back_ += count; }
  // The adds found on the service already with other values, whose local
  // values the run kept as pending edits (never counted on a line).
  int32_t kept_as_edits() const { return kept_as_edits_.load(); }
  void AddKeptAsEdit() { kept_as_edits_ += 1; }
  bool update_suggested() const { return update_suggested_.load(); }
  void set_update_suggested(bool suggested) { update_suggested_.store(suggested); }
  // Set with an error of our own (the account file could not be attached,
  // a commit failed), which a pause does not clear.
  bool local_failure() const { return local_failure_.load(); }
  void set_local_failure(bool local) { local_failure_.store(local); }
  // Set by a worker that sent and counted nothing because the store could
  // not take the run's record (its counts of before could not be cleared,
  // no write could commit): the run never began.
  bool unstarted() const { return unstarted_.load(); }
  void set_unstarted(bool unstarted) { unstarted_.store(unstarted); }
  bool cancel() const { return cancel_.load(); }
  void set_cancel(bool cancel) { cancel_.store(cancel); }
  bool has_observer() const { return observer_ != nullptr; }

 private:
  void Notify(const char* topic);

  Lines lines_;
  std::atomic<int32_t> positive_total_;
  std::atomic<int32_t> negative_total_;
  std::map<int32_t, std::string> campaign_names_;
  std::atomic<int32_t> error_code_;
  std::atomic<int32_t> held_back_{0};
  std::atomic<int32_t> kept_as_edits_{0};
  std::atomic<bool> update_suggested_;
  std::atomic<UploadStatus> indicator_;
  std::atomic<bool> cancel_;
  std::atomic<bool> local_failure_;
  std::atomic<bool> unstarted_{false};
  nsCOMPtr<nsIObserver> observer_;
  bool progress_flag_;
  // Re-entrant, so nested Augment brackets of the upload thread need no
  // bookkeeping outside it; the depth and owner are only touched inside.
  PRMonitor* lock_;
  int depth_;
  std::atomic<PRThread*> owner_;
};

#endif  // STORE_UPLOAD_REPORT_H_
