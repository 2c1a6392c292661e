// The posting of one item kind's local changes: reads the kind's candidate
// rows, sorts them by change state into deletions, in-place updates,
// replacements, moves and new items, sends each group to the service in that
// order and writes the answers back into the account file. Subclasses say
// how items become service records and which calls send them; the text ad,
// keyword and website kinds also run the new versions of replacements
// through the policy pre-check, and what it refuses is left out.
//
// Every service call ends in ProcessNetapiResult, which commits the call's
// changes with its counts, or rolls them back; refused items are taken out
// and the rest is sent again; a stop code ends the run with that code as the
// report's error. Each candidate is counted once through the tracker.
//
// Upload thread only, over that thread's own Statements; the report is the
// only thing shared with another thread. Nothing here returns a failure:
// outcomes go to the report (counts, error code) and the rows.
#ifndef UPLOAD_RYX_POST_MANAGER_H_
#define UPLOAD_RYX_POST_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "service/error_codes.h"
#include "store/held_change_counts.h"
#include "store/items/ryx_db_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/sql/statement.h"
#include "upload/success_tracker.h"
#include "upload/upload_transaction.h"
#include "upload/violation_handler.h"

class RyxSoapHeader;
class RyxValidateManager;
struct soap;

// Appends |item|'s service record, converted with |mask|, to |batch|.
template <class Item, class Record, class Conversion>
void QueueHelperWithMask(const Item* item, std::vector<Record*>* batch, Conversion convert,
                         FieldMask mask) {
  batch->push_back((item->*convert)(mask));
}

// The same with every field.
template <class Item, class Record, class Conversion>
void QueueHelper(const Item* item, std::vector<Record*>* batch, Conversion convert) {
  QueueHelperWithMask(item, batch, convert, kAllFieldsMask);
}

// Frees every record of |batch| with |destroy| and empties it.
template <class Record>
void ClearHelper(std::vector<Record*>* batch, void (*destroy)(Record*)) {
  for (Record* record : *batch) destroy(record);
  batch->clear();
}

class RyxPostManager {
 public:
  using FailedSet = ViolationHandler::FailedSet;

  // A pending move: old parent service id, new parent service id, base
  // (MOVED_FROM) local id, moved (MOVED_TO) local id. Ordered by the new
  // parent first, so that the moves into one parent run together and share
  // its listing.
  struct MoveRecord {
    int32_t old_parent = -1;
    int32_t new_parent = -1;
    int32_t base_id = -1;
    int32_t moved_id = -1;
    bool operator<(const MoveRecord& other) const {
      return std::tie(new_parent, old_parent, base_id, moved_id) <
             std::tie(other.new_parent, other.old_parent, other.base_id, other.moved_id);
    }
  };

  // One row of a posting candidate statement: the item's local id and its
  // campaign's (-1 for a campaign).
  struct CandidateRow {
    int32_t local_id;
    int32_t campaign_id;
  };

  // Every row of the candidate statement |entry|, whose single parameter is
  // bound to 1; stops early once |report| is cancelled. Empty when the
  // statement cannot be prepared or bound. A read the store fails is a
  // local failure of |report|, with the store's code, so that no candidate
  // it hid reads as sent.
  static std::vector<CandidateRow> ReadCandidates(Statements* statements, Statements::Entry entry,
                                                  UploadReport* report);
  // Whether |statements| met a store failure since its transaction began;
  // it is then |report|'s local failure, with the store's code (unless the
  // report holds an error already).
  static bool StoreFailed(Statements* statements, UploadReport* report);

  // The moved row still linked to |item|, a deleted old half of a move
  // whose new copy is on the service; null for any other row. The caller
  // owns it.
  static RyxDbItem* MovedPartner(Statements* statements, const RyxDbItem* item);
  // The report line of the move whose old half |old| is taken off the
  // service now, |moved| being its new copy: the line of the move, not of
  // a deletion.
  static int MoveLineType(RyxDbItem* moved, const RyxDbItem* old);

  // None of |statements|, |header|, |report| is owned; all outlive the
  // manager. Takes ownership of |handler|.
  RyxPostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                 ViolationHandler* handler);
  virtual ~RyxPostManager();

  RyxPostManager(const RyxPostManager&) = delete;
  RyxPostManager& operator=(const RyxPostManager&) = delete;

  // Posts every candidate row of |entry| (rows of item local id, campaign
  // local id). Does nothing when the report is cancelled or already holds
  // an error.
  void PostChanges(Statements::Entry entry);

  SuccessTracker* tracker() { return &tracker_; }

  // Set for a resumed run: before the new items of a parent are sent, those
  // the service already holds are taken as added (an add it applied whose
  // answer the cut-off run never saw), so that none is added twice.
  void set_adopt_applied(bool adopt) { adopt_applied_ = adopt; }
  // Set for every upload: before the new items or a moved copy of a parent
  // are sent, an item the service holds there already, equal in its
  // identifying fields and held by no row (another copy of the account
  // added it, and its changes came here in a sharing file), is taken as
  // the add and counted as done, so that none is added twice. Parents
  // whose service ids are in |parents_added| (not owned) came from this
  // run's adds and hold nothing yet: they are not listed. The service ids
  // of what this manager adds go into |added| (not owned; may be null).
  void set_adopt_equal(const std::set<int64_t>* parents_added, std::set<int64_t>* added) {
    parents_added_ = parents_added;
    added_ = added;
  }

 protected:
  virtual RyxDbItem* GetReusableItem() = 0;
  virtual void QueueDelete(RyxDbItem* item) = 0;
  virtual void ClearDeletes() = 0;
  // Each do operation empties |failed|, sends its batch in one call (none
  // when the batch is empty: -1) and returns the call's result after
  // ProcessNetapiResult; |failed| receives the items the service refused.
  virtual int DoDeletes(int32_t parent, FailedSet* failed) = 0;
  virtual void QueueUpdate(RyxDbItem* item, FieldMask mask) = 0;
  virtual void ClearUpdates() = 0;
  virtual int DoUpdates(FailedSet* failed) = 0;
  virtual void QueueInsert(RyxDbItem* item) = 0;
  virtual void ClearInserts() = 0;
  virtual int DoInserts(int32_t parent, FailedSet* failed) = 0;
  // A move to take out of the pending moves once |item| was added; none
  // (every field -1) by default.
  virtual MoveRecord DoInsertExtraDbWork(RyxDbItem* item);
  // Queues the withdrawal of the copy that a failed move added under the
  // new parent; QueueDelete by default.
  virtual void QueueWithdrawal(RyxDbItem* moved);

  // Reads what the service holds under |parent| for TakeServiceMatch:
  // before adds under a parent (AdoptsUnder), and for an add answered
  // without some of its records. -1
  // when read (an answer without a list is an empty listing; a kind that
  // lists nothing reads nothing), else the call's result.
  virtual int ListServiceItems(int32_t /*parent*/) { return ErrorCodes::kSuccess; }
  // Lets go of what the last ListServiceItems read; nothing by default.
  virtual void ForgetServiceItems() {}
  // The service id of a listed item that |item| matches and no local row
  // holds, which then matches nothing else, with what the service decided
  // of it copied into |item|; -1 for none.
  virtual int64_t TakeServiceMatch(RyxDbItem* /*item*/) { return -1; }
  // Whether the last listing holds an item that TakeServiceMatch could
  // still match; false for a kind that lists nothing.
  virtual bool HoldsServiceItems() const { return false; }
  // The service's version of the item the last TakeServiceMatch matched,
  // as a new row of its kind under the matched item's parents, for the
  // kinds that can read one from the listing; null otherwise. The caller
  // owns it.
  virtual RyxDbItem* TakeServiceVersion() { return nullptr; }
  // |item|, just adopted as the service's item |service_id|, keeps its own
  // values as a pending edit over |service| (the service's version) when
  // the two differ: as after a refresh that found the user's edit. True
  // when it wrote the edit, which the caller counts with NoteKeptAsEdit
  // once the edit is committed.
  bool KeepOwnValuesAsEdit(RyxDbItem* item, RyxDbItem* service, int64_t service_id);
  // Counts the edit kept for the item |local_id|: the next run sends it; a
  // later pass of this one leaves it.
  void NoteKeptAsEdit(int32_t local_id);
  // Whether a row of the account file holds |service_id|, by |count_sql|
  // (one parameter, one count); true also when the query fails, so that
  // nothing is taken on a guess.
  bool RowHolds(const char* count_sql, int64_t service_id) const;
  // The count that |count_sql| (one parameter) gives for |value|; -1 when
  // the query fails (a failure of the file is kept as the store failure).
  int64_t CountOf(const char* count_sql, int64_t value) const;

  // The report line of |item|, a new row, when it is the new version of a
  // replacement whose old version the service no longer holds (a run cut
  // off between the two): the edit's line; 0 for a plain new item, and for
  // the kinds that replace nothing.
  virtual int ReplacementLineType(const RyxDbItem* /*item*/) const { return 0; }
  // The local id of the campaign of |item|, for the report line of a move
  // that a resumed run finishes; -1 when the candidate's own is right.
  virtual int32_t LocalCampaignOf(const RyxDbItem* /*item*/) const { return -1; }
  // The campaign local id of the ad group |local_ad_group|; -1 for none.
  int32_t CampaignOfAdGroup(int32_t local_ad_group) const;
  // The local id of the ad group that |item| lies under; -1 for the kinds
  // that lie under a campaign or under nothing.
  virtual int32_t LocalAdGroupOf(const RyxDbItem* /*item*/) const { return -1; }

  // The common handling of one mutate call's |result| on |context| for the
  // items |ids| (request order): success counts them and commits; a
  // refusal (122), or a call refused whole for an item not on the service
  // (5) whose detail names it, writes the findings, counts the refused
  // items and fills |failed| (result 122, or 17 when the fault also carried
  // 17; for 122, 0, nothing counted, when it named nothing); another
  // failure writes the call's error on every item and counts them all as
  // failed; a stop code counts nothing. Failures roll the call's changes back. With
  // |success_pending| a success neither counts nor commits: the caller
  // writes the new ids first (UpdateIds). A failed commit gives 202.
  int ProcessNetapiResult(int result, struct soap* context, const std::vector<int32_t>& ids,
                          FailedSet* failed, bool success_pending = false);

  // Writes the service ids that an add call under |parent| returned, the
  // i-th record to the i-th of |ids|, with the state NORMAL in the same
  // write of the row, runs |helper| on each paired item, passes the id on
  // to its children, drops its link row (a replacement's new version has
  // one), counts it and commits it all at once.
  // An item left without a record (a short answer, or an id that is not
  // positive) was applied all the same: the parent is listed at once and
  // the item takes the id of its copy there. One the service does not hold
  // is left NEW, fails and suggests a download; inside a move the
  // whole insert is rolled back instead and 0 returned. A listing that
  // fails rolls everything back and stops the run (ListingStop). -1 on
  // success, 202 when the commit failed.
  template <class Record>
  int UpdateIds(int32_t parent, const std::vector<int32_t>& ids,
                const std::vector<Record*>* returned,
                const std::function<void(RyxDbItem*, const Record*)>& helper) {
    RyxDbItem* reusable = GetReusableItem();
    size_t count = returned ? returned->size() : 0;
    std::vector<int32_t> paired;
    std::vector<int32_t> unpaired;
    // Nothing below writes a link row: without one of the kind now, there
    // is none to drop.
    const bool links = statements_->AnyDeltaRowOfKind(reusable);
    // Every row leaves NEW: the parents' counts are written once for the
    // answer, with its rows, instead of twice a row.
    HeldChangeCounts counts(statements_);
    for (size_t i = 0; i < ids.size(); ++i) {
      // The row as read for the call, where InsertGroup kept it.
      auto queued = queued_rows_.find(ids[i]);
      RyxDbItem* item = queued != queued_rows_.end() ? queued->second.get() : reusable;
      if (item == reusable) {
        item->set_local_id(ids[i]);
        if (!item->FillFromLocalId(statements_)) continue;
      }
      const Record* record = i < count ? (*returned)[i] : nullptr;
      int64_t id = record ? static_cast<int64_t>(record->id) : -1;
      if (id <= 0) {
        unpaired.push_back(ids[i]);
        continue;
      }
      // The row as the file holds it: nothing has written it since it was
      // read, so the update compares with this instead of reading it again.
      std::unique_ptr<RyxDbItem> stored(item->Copy());
      item->SetNonLocalId(id);
      // Sent and added: one write of the row, its state with its id.
      item->set_state(NORMAL);
      if (links) item->RemoveDelta(statements_, -1, ids[i]);
      if (helper) helper(item, record);
      item->UpdateOver(statements_, *stored);
      item->SetChildrensRemoteParent(statements_);
      if (added_) added_->insert(id);
      paired.push_back(ids[i]);
    }
    counts.Write();
    // The records live in the proxy's context: the listing below ends them.
    return FinishInserts(parent, paired, &unpaired);
  }

  // Commits; -1, or 202 when the commit failed (its work rolled back).
  int Commit();

  // The policy pre-check of replacements. Takes ownership of |prevalidator|,
  // which counts what it refuses on this manager's tracker.
  void set_prevalidator(RyxValidateManager* prevalidator);
  // Queues |item| for the pre-check unless it passed the check already (it
  // carries a passed code).
  void QueuePrevalidate(RyxDbItem* item);
  // Checks the queued items and commits their findings; |failed| receives
  // the refused ones, which are counted as failed. Returns the call result
  // (-1 without a prevalidator or with nothing queued; 202 when the
  // commit failed).
  int DoPrevalidates(FailedSet* failed);
  void ClearPrevalidates();

  Statements* statements() const { return statements_; }
  RyxSoapHeader* header() const { return header_; }
  UploadReport* report() const { return report_; }
  const ViolationHandler* handler() const { return handler_.get(); }

 private:
  // Stores a stop code as the report's error; true when |result| is one.
  bool Stopped(int result);
  // Before a call to the service: whether a write of the open transaction
  // was refused by the file or the disk. The call would then take a change
  // whose result could not be stored, so the work is rolled back, the
  // store's failure becomes the report's error, and true stops the run.
  bool UnrecordedBeforeCall();
  // Counts finishing_move_ as succeeded and clears it and the suspension.
  void NoteMoveDone();
  // ListServiceItems of |parent|, noted as the listing held; its result.
  int List(int32_t parent);
  // ForgetServiceItems, and no listing held.
  void ForgetListing();
  // What a failed listing (|result|) stops the run with: the call's own
  // code when it is a stop code, else 202, so that the operation stays
  // paused and the next run lists again before it adds anything.
  static int ListingStop(int result);
  // Lists |parent| and writes each item of |ids| (new ones under |parent|)
  // that the service holds as added: its service id, NORMAL, its
  // children's parent id; where its other fields differ from the
  // service's, they stay as its edit (KeepOwnValuesAsEdit). The written
  // ones move from |ids| to |adopted|, and those kept as edits also go to
  // |kept|; nothing is counted or committed. -1, or the listing's stop
  // (ListingStop).
  // Each row of |ids| that it read and left goes into |rows| when given,
  // so that the add that follows need not read it again.
  int AdoptListed(int32_t parent, std::vector<int32_t>* ids, std::vector<int32_t>* adopted,
                  std::vector<int32_t>* kept, std::map<int32_t, std::unique_ptr<RyxDbItem>>* rows);
  // Commits, and once that holds counts the edits of |kept| (NoteKeptAsEdit),
  // so that a commit that fails counts none. As Commit.
  int CommitKept(const std::vector<int32_t>& kept);
  // The end of UpdateIds: adopts the |unpaired| items from a listing of
  // |parent|, counts |paired| and the adopted ones as added and what is
  // left as failed, and commits.
  int FinishInserts(int32_t parent, const std::vector<int32_t>& paired,
                    std::vector<int32_t>* unpaired);
  // The items of |ids| (ascending) counted as failed.
  void NoteFailed(const std::set<int32_t>& ids);
  // The items of |ids|, under a parent that is not on the service (its add
  // failed), counted as failed, each with its kind's warning naming the
  // parent, and committed: a later call's rollback keeps them. False when
  // the commit failed (the run stops with the store's code).
  bool NoteParentNotAdded(const std::set<int32_t>& ids);
  // Adds |item| through DoInserts alone under |parent|; |refused| tells
  // whether the service refused it.
  int DoImmediateInsert(RyxDbItem* item, int32_t parent, bool* refused);

  // The candidates of one PostChanges run by the call that sends them;
  // the maps and sets are keyed by the parent's service id.
  struct SortedCandidates {
    std::map<int32_t, std::set<int32_t>> deletions;
    std::vector<std::map<int32_t, int32_t>> update_batches;  // local id -> base's
    std::map<int32_t, std::set<int32_t>> replacements;
    std::map<int32_t, int32_t> base_of;  // edited local id -> base local id
    std::set<MoveRecord> moves;
    std::map<int32_t, std::set<int32_t>> inserts;
  };
  // The steps of PostChanges: reads the candidate rows of |entry| into
  // |sorted|, entering each into the tracker; then sends them in order
  // (deletions, updates, replacements, moves, inserts) in one transaction,
  // until the report holds an error.
  void SortCandidates(Statements::Entry entry, SortedCandidates* sorted);
  void PostSorted(SortedCandidates* sorted);

  void PostDeletions(std::map<int32_t, std::set<int32_t>>* deletions);
  void PostUpdates(std::vector<std::map<int32_t, int32_t>>* batches);
  void PostReplacements(std::map<int32_t, std::set<int32_t>>* replacements,
                        const std::map<int32_t, int32_t>& base_of);
  // Runs the moves (PostEachMove) and lets go of the listing they held.
  void PostMoves(std::set<MoveRecord>* moves, std::map<int32_t, std::set<int32_t>>* inserts);
  void PostEachMove(std::set<MoveRecord>* moves, std::map<int32_t, std::set<int32_t>>* inserts);
  // The end of a move whose old copy stays on the service, the move undone
  // locally: the new copy |moved| added under |new_parent| is withdrawn
  // (QueueWithdrawal), which commits the undo; the moved row |moved_id|
  // and what lies under it take back the service id |service_id| the row
  // had before the move was sent, with the undo. The call's result.
  int WithdrawMoved(RyxDbItem* moved, int32_t moved_id, int64_t service_id, int32_t new_parent);
  // The same where the new copy was adopted (AdoptMoved): that copy stays
  // on the service; the moved row |moved_id| takes back the service id
  // |service_id| it had before the adoption, and the undo is committed.
  // -1, or 202 when the commit failed.
  int ReleaseAdopted(RyxDbItem* moved, int32_t moved_id, int64_t service_id);
  // A proposal |proposal_id| that waited on the move of the item whose old
  // place |base_id| the service no longer holds stays the item's: linked
  // to the moved row |moved_id|, its only row now, and made over that
  // row's parent and service id, so that accepting it keeps the move.
  // Nothing for -1.
  void KeepProposalOnMoved(RyxDbItem* moved, int32_t moved_id, int32_t base_id,
                           int32_t proposal_id);
  // A proposal that waited on a replacement (an edit the service takes as
  // a new version in place of the old one) and the old version it was made
  // over.
  struct WaitingProposal {
    int32_t proposal_id = -1;
    std::unique_ptr<RyxDbItem> old_version;
  };
  // Once the new version |new_id| is on the service, the proposal stays the
  // item's: linked to it, its unchanged fields and service id the new
  // version's. Nothing when the add did not go through.
  void KeepProposalOnReplaced(int32_t new_id, const WaitingProposal& waiting);
  // Once |item|'s delete is on its way to the service (logically deleted,
  // unlinked): drops the rows a download would no longer store with it
  // (RyxDbItem::DropLeftoversOfDelete), in the transaction of the call, so
  // that a refusal or a failure brings them back.
  void DropLeftovers(RyxDbItem* item);
  void PostInserts(std::map<int32_t, std::set<int32_t>>* inserts);
  // Sends the items of |ids| under |parent| as new, taking refused ones out
  // and sending the rest again. False when the run stopped.
  bool InsertGroup(int32_t parent, std::set<int32_t> ids);
  // Takes as added the items of |ids| (new, under |parent|) that the
  // service holds already, counts them and commits; they leave |ids|, and
  // the rows read of those left go into |rows|. -1, 202 when the commit
  // failed, or the stop of a failed listing.
  int AdoptApplied(int32_t parent, std::set<int32_t>* ids,
                   std::map<int32_t, std::unique_ptr<RyxDbItem>>* rows);
  // Gives the moved item |moved| the id of the copy under |new_parent|
  // that the service holds already (AdoptsUnder) and commits it with
  // the move's local changes; |adopted| tells whether there was one (if
  // not, the add is sent), and |service_version| receives that copy as the
  // service lists it, for the kinds that read one (else null). The listing
  // of |new_parent| is kept for the moves into it after this one: what one
  // takes leaves it, and a copy one adds is its row's. -1, 202 when the
  // commit failed, or the stop of a failed listing.
  int AdoptMoved(RyxDbItem* moved, int32_t new_parent, bool* adopted,
                 std::unique_ptr<RyxDbItem>* service_version);
  // The line a candidate row is counted on, and the campaign it is counted
  // under (|campaign| on entry: the candidate's), for a row a cut-off run
  // left halfway: the new version of a replacement counts as the edit, the
  // old half of a move as the move.
  // Without |links| (the kind's Deltas table holds no row) a new row is the
  // new version of no replacement, and nothing is asked.
  int CandidateLineType(RyxDbItem* item, RyxDbItem* base, int32_t* campaign, bool links);
  bool Cancelled() const { return report_->cancel(); }
  // Whether |item| is held back: an add or an edit whose campaign or ad
  // group is deleted (Statements::HeldBackUnderDeletedParent), answered
  // once per parent and run. A store failure stops the run with the store's code
  // and answers true.
  bool HeldBack(const RyxDbItem* item);
  // Whether |item| lies under an ad group whose move has not reached the
  // service (a moved row not yet sent, or whose move failed or was undone
  // in this run): its parent id names the old copy or a withdrawn one, so
  // that it waits for the move. Answered once per ad group and run; false
  // when the ad group cannot be read.
  bool AwaitsAdGroupMove(const RyxDbItem* item);
  // Whether the new items or moved copies under |parent| are first looked
  // for on the service.
  bool AdoptsUnder(int32_t parent) const {
    return adopt_applied_ || (parents_added_ && !parents_added_->count(parent));
  }

  Statements* statements_;
  RyxSoapHeader* header_;
  SuccessTracker tracker_;
  std::unique_ptr<ViolationHandler> handler_;
  std::unique_ptr<RyxValidateManager> prevalidator_;
  UploadReport* report_;
  // The open transaction while PostChanges runs.
  UploadTransaction* transaction_;
  // Set while a move's insert runs, whose tail is handled there.
  bool in_move_;
  // The moved item whose old copy the running removal call takes off the
  // service: counted with that call's commit, so that a run cut off right
  // after it keeps the count; -1 for none.
  int32_t finishing_move_ = -1;
  // The parent whose listing ListServiceItems holds now, -1 for none.
  int32_t listed_parent_ = -1;
  bool adopt_applied_ = false;
  const std::set<int64_t>* parents_added_ = nullptr;
  std::set<int64_t>* added_ = nullptr;
  // The local ids of the items KeepOwnValuesAsEdit kept as edits in this
  // run, which a later pass leaves for the next run.
  std::set<int32_t> kept_as_edit_;
  // The rows InsertGroup read for the add call in flight, by local id:
  // nothing writes them before the answer, so UpdateIds writes it into
  // them instead of reading them again. Empty outside that call.
  std::map<int32_t, std::unique_ptr<RyxDbItem>> queued_rows_;
  // HeldBack's answers of this run, by (campaign, ad group) local ids.
  Statements::DeletedParents deleted_parents_;
  // AwaitsAdGroupMove's answers of this run, by ad group local id.
  std::map<int32_t, bool> moving_ad_groups_;
  // CountOf's queries, prepared once each on the attached account file: the
  // sort asks one for every candidate. Each is reset after its answer, so
  // that none keeps the file's lock.
  mutable std::map<const char*, Statement> counts_;
  // Whether a download stores what lies under a deleted campaign or ad
  // group (the preference that downloads deleted items): then the rows
  // under one this run deletes stay, else they go with it.
  bool downloads_keep_deleted_;
};

#endif  // UPLOAD_RYX_POST_MANAGER_H_
