// The store as one thread sees it: the main file's connection, the current
// account file's connection, the statement catalogue over both and the
// nesting of transactions.
//
// Every thread that touches the store constructs its own Database on the
// same main file path; a Database and its connections are used only by the
// thread that created it. Operations report failure only by their results
// and by single lines on standard error; nothing throws.
#ifndef STORE_DATABASE_H_
#define STORE_DATABASE_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/nsString.h"
#include "store/download_progress.h"
#include "store/items/account_item.h"
#include "store/items/item_change_rules.h"
#include "store/rows/item_state.h"
#include "store/update_progress.h"

class AccountTreeRebuilder;
class DownloadJob;
class FindDuplicates;
class ManagerThreads;
class MultiColumnView;
class RyxDbItem;
class RyxSoapHeader;
class Statements;
class StatsJob;
class UploadJob;
class nsIWritablePropertyBag2;
struct DownloadHooks;
struct UploadOperationHooks;
struct sqlite3;

// Compares two versions of an item: different parents give (MOVED_FROM_EDITED,
// MOVED_TO_IS_EDIT) when the fields differ too, else (MOVED_FROM, MOVED_TO);
// the same parent with differing fields gives (EDITED, IS_EDIT). Returns
// false, leaving the states untouched, when the versions are equal.
bool ChangeStates(RyxDbItem* stored, RyxDbItem* edited, State* old_state, State* new_state);

class Database final : public ItemChangeRules {
 public:
  // Opens (creating or migrating) the main file at |main_path| and builds the
  // statement catalogue over it. When the main file cannot be opened the
  // store is still built, main_file_open() is false and every main-file statement
  // fails. No account file is attached.
  explicit Database(const char* main_path);
  ~Database();

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Makes the account file of |customer_id| the attached one, opening
  // (creating) it and readying the statements for it. Nothing happens for a
  // negative id or for the file already attached. Returns true when that
  // file is attached afterwards; on failure writes "Failed to open account
  // DB\n" and leaves no account file attached, with the cause in
  // attach_error() and, for a damaged file, where its bytes were kept in
  // set_aside_path(). A file that was set aside, or dropped and created
  // empty (an older schema, a zero-length file), no longer holds the
  // account's download: every account row of |customer_id| gets
  // lastDownload 0, hasUpdates 0 and no current statistics interval (the
  // current record too), so that only a full download fills it again.
  bool Attach(int64_t customer_id);
  // The store's result code (ErrorCodes::kStore*) of the last Attach that
  // failed, 0 after one that succeeded.
  int attach_error() const { return attach_error_; }
  // Where the last Attach kept the bytes of a damaged account file; empty
  // when it set nothing aside.
  const nsCString& set_aside_path() const { return set_aside_path_; }

  // Attaches the account file at |path| as it stands, for reading its rows:
  // nothing is created, migrated or set aside. False, leaving no account
  // file attached, when it is not a sound account file at the current
  // version. Used on a store of its own, made for the file.
  bool AttachForReading(const nsCString& path);

  // Finalizes every prepared statement and closes the account file, if one
  // is attached.
  void Detach();

  // The main file's directory, up to and including its last separator; empty
  // when the path has none.
  nsCString GetDbDir() const;
  // The main file's name without its directory and its last extension.
  nsCString GetDbBaseName() const;
  // The account file of |customer_id|: directory, base name, "_", the id in
  // decimal, ".db".
  nsCString MakeDbPath(int64_t customer_id) const;
  // Deletes the account file of |customer_id| and its journal, detaching it
  // first when it is the attached one. Returns true when neither remains (a
  // missing file is no error); false for a negative id or a failed removal.
  bool RemoveAccountDbFile(int64_t customer_id);
  // Moves the account file of |customer_id|, with its journal, aside (as
  // DbCreator::SetAside names it; set_aside_path() tells where), detaching
  // it first when it is the attached one: for a file that the main file
  // does not account for, which may still hold unsent changes. Returns
  // true when no file remains at the name (a missing file is no error);
  // false for a negative id, for something other than a file at the name,
  // or when the file could not be moved.
  bool SetAsideAccountDbFile(int64_t customer_id);

  // One more transaction level; the outermost begins the SQL transaction
  // with the write lock ("begin immediate", waiting the busy time-out).
  // False when the outermost level could not have the lock (still busy
  // after the wait, a read-only file): the level is open all the same, its
  // store failure is kept, and its end rolls it back, so a writer stops at
  // once rather than meet the refusal at each write. True at inner levels.
  bool Begin();
  // Begin for a level that writes only the connection's temporary tables
  // (a search's text lists): the outermost opens a deferred transaction,
  // which takes no lock of the file, so that reads go on beside another
  // writer and on a read-only file.
  void BeginTemporary();
  // One level less; leaving the outermost commits and then, when the account
  // file holds no proposals any more, clears the current account's proposals
  // mark in the main file (also when ClearAdvisories ran in the level). Returns false, changing
  // nothing, when no level is open (after writing "Error: all outstanding
  // transactions already closed."), and false when the commit failed, in
  // which case the transaction was rolled back. A store failure met since
  // the outermost Begin (the lock not had, a write the disk or the file
  // refused) rolls the transaction back instead of committing it, and the
  // result is false. |rebuild_view| rebuilds the registered account tree
  // (RebuildView(false)) after a successful commit.
  bool TryEnd(bool rebuild_view);

  // What the store said since ForgetRefusals (or since it was made), for
  // the caller to read after an operation returns (the same lines go to
  // standard error as they are written):
  // The first store failure, an SQLite result code (StoreErrorCode in
  // store/base/store_error.h turns it into the program's code): one that rolled
  // a transaction back or failed its commit, else one met since the last
  // transaction began; 0 when none.
  int32_t store_failure() const;
  // The change-state refusals' diagnostics, in order, as written; empty
  // when nothing was refused.
  const std::string& refusal() const { return refusal_; }
  // Forgets both, so that an operation that begins no level (nothing to
  // do) leaves none of an earlier one's to be read.
  void ForgetRefusals();
  // Makes the interval of these dates and stale flag the current account's
  // current one, in |record| (the store's record or a copy of the current
  // account's) and in the store's record: its row is found or inserted in
  // the account file (AccountItem::ChooseStatsInterval). The main file's
  // account row names it at once outside a level; inside one, as the
  // outermost level ends, before the account file's commit, so that a level
  // that fails anywhere before stores neither, and a main file that cannot
  // take the name rolls the level back. Should the account file's commit
  // fail after that, the main file is given back the interval of before;
  // an id it keeps all the same names no row, and the next attach drops it.
  // Returns the interval id; -1 when no row could be found or inserted, the
  // current interval staying as it was (the store failure is kept). Owning
  // thread.
  int32_t MakeStatsInterval(AccountItem* record, int32_t start_date, int32_t end_date,
                            int32_t end_time, bool goes_stale);

  // Rolls the SQL transaction back; only at depth 1. At depth 0 writes "Error:
  // all outstanding transactions already closed.", above 1 "Error: cannot
  // roll back nested transaction.", and changes nothing. Returns true when it
  // rolled back and SQLite reported success.
  bool Rollback();

  // ---- Change states and proposals ----------------------------------------
  // (store/database_changes.cc.) Every local change of an item is a change of
  // row state: an edit keeps the service's values in a base row beside the
  // edited annex row, a move keeps the old row and adds one under the new
  // parent, a delete marks the row. Proposals (rows in the PROPOSED states)
  // are reconciled with local changes only while the current account's
  // hasUpdates is UPDATES_PROPOSALS. Each operation is one transaction level,
  // ended (committed at the outermost level) whatever its outcome; nested
  // calls share one SQL transaction. |item| is a heap item whose local id
  // names its row; versions fetched here are owned and deleted here.
  // Refusals write the system's diagnostic to standard error and leave the
  // rows as they were. Only the thread that owns this Database may call them.

  // Inserts |item| as a NEW row (its proposed-new ancestors accepted first
  // while proposals are pending). The new local id, -1 when the insert
  // failed or |item| is null.
  int32_t ScheduleNew(RyxDbItem* item) override;
  // A keyword, website or text ad whose row is under the old place of its
  // ad group's move is done at its copy under the moved row (see
  // EditAtCopy below): ScheduleEdit, ScheduleDelete, Revert, Accept and
  // Reject leave |item| naming the copy's row.
  //
  // Applies the user's version |item| of its stored row. |done| says
  // whether the edit was applied whole (one that asks for no change is
  // too); false when |item|, its stored row or its base is missing, the
  // edit was refused (a diagnostic, the item's waiting proposal, a row the
  // service no longer holds), a statement of it failed, or its level's
  // commit did. |made_id| is the local id that now holds the edit where
  // one was made (the home id for an in-place edit or an edit back to the
  // service's values, the new row's id for a move), -1 where none was.
  struct EditResult {
    bool done = false;
    int32_t made_id = -1;
  };
  EditResult ScheduleEdit(RyxDbItem* item);
  // Marks |item| deleted (a NEW row goes). The item's local id, or -1 when
  // the row is gone or the delete was refused.
  int32_t ScheduleDelete(RyxDbItem* item);
  // Reverts |item|'s local change; the local id under which it remains, -1
  // when its row is gone. A change pair whose partner row is missing is left
  // as it is. A copy under a moved ad group gives up its own changes and
  // stays (its id); undoing the ad group's move, it goes (-1).
  int32_t Revert(RyxDbItem* item) override;
  // Merges the change pair |base| and |annex| back into one NORMAL row at the
  // home local id.
  void DoLinkedRevert(RyxDbItem* base, RyxDbItem* annex) override;
  // Accepts |item|'s proposal: a proposed new item becomes NEW; a proposal of
  // an existing item is applied as the user's edit or delete. The proposal
  // of an item another user removed on the service is refused (a
  // diagnostic) and stays for its reject.
  void Accept(RyxDbItem* item) override;
  // Rejects |item|'s proposal; with |merge| folds the local change into the
  // proposal instead where the two agree. The local id under which the item
  // remains; -1 when a proposed new item was deleted. A copy under a moved
  // ad group rejects the proposal of the row it was copied from (no merge).
  int32_t Reject(RyxDbItem* item, bool merge) override;
  // The review of one item, as the user does it: Accept or Reject of
  // |item| (its stored row), then the tree's proposal marks counted again
  // from the rows, all in one transaction level. Reject's result; AcceptOne
  // leaves |item| as Accept does. RejectOne does nothing while no proposals
  // are pending, as Reject.
  void AcceptOne(RyxDbItem* item);
  int32_t RejectOne(RyxDbItem* item, bool merge);
  // Sets every campaign's and ad group's count of the proposals under it
  // from the proposal rows a grid lists (kProposalsUnderAdGroups and
  // kProposalsUnderCampaigns, less the rows kProposalRows finds unlisted),
  // writing only the marks that change: with no proposal row, every mark
  // goes back to 0. Also what a refresh that dropped proposals runs.
  // Inside the caller's level; a failed read or write is kept as the store
  // failure, which rolls the level back.
  void RecountProposalMarks();
  // Accepts every pending proposal of the current account, kind by kind;
  // the outermost end of the level clears its proposals mark after the
  // commit, when no proposal is left. Nothing while no proposals are
  // pending.
  void AcceptProposals();
  // Forgets every proposal and superseded server version of the current
  // account. The record's mark reads UPDATES_NONE at once; the main file's
  // is saved by the outermost end after the commit (a rollback or a failed
  // commit puts the record's mark back).
  void ClearAdvisories();

  // Rewrites the row of |item|'s local id with |item|, which may name
  // another parent than the stored row: what the row counts in its parents
  // (each of its code rows in the ad group and campaign code counts, its
  // change and update counters in the stored state, and for an ad group all
  // that is counted below it) leaves the old parents and joins the new ones;
  // keywords leave a duplicate clique that the new place does not share;
  // the old parent is noted for the commit-time checks as well; then
  // RyxDbItem::Update writes the row and counts its state change
  // against the new parent. The row's own code rows stay keyed by its local
  // id. The move of a local item, the exchange of a change pair's rows, the
  // refresh and the import's reparenting all rewrite rows this way.
  // Returns Update's result; -1, writing nothing, when |item| is null or its
  // row cannot be read. Runs inside the caller's transaction (it begins no
  // level of its own), on the thread that owns this Database.
  int RewriteRowUnderParent(RyxDbItem* item);
  // Moves every child row of ad group row |from| (keywords, websites,
  // creatives, of any state) under |parent|, naming its local and service
  // id, each rewritten as RewriteRowUnderParent does. Nothing for another
  // kind. False when a child could not be read or rewritten (those before
  // it are moved). Inside the caller's transaction, on the owning thread.
  bool AdoptChildren(const RyxDbItem* parent, int32_t from);

 private:
  // ScheduleEdit's work inside its level, |stored| being the row as stored:
  // the proposal step, then the step of the stored row's state. As
  // ScheduleEdit, but a failed statement is ScheduleEdit's to find.
  EditResult EditInLevel(RyxDbItem* item, RyxDbItem* stored);
  // While proposals are pending: supersedes the proposal of |stored| or
  // folds the edit into it. False when the edit is refused.
  bool ReconcileEditWithProposal(RyxDbItem* item, RyxDbItem* stored);
  // The edit of a NORMAL row: an in-place pair or a move. The local id that
  // holds the edit, -1 for no change or a failed insert.
  int32_t EditNormalRow(RyxDbItem* item, RyxDbItem* stored);
  // The edit of an annex (IS_EDIT, MOVED_TO, MOVED_TO_IS_EDIT): back to the
  // service's values, the same kind of change, or a relink between in-place
  // and moved. The home id when the change was undone, else -1.
  int32_t EditChangePair(RyxDbItem* item, RyxDbItem* stored);
  // Whether the current account's imported proposals wait for review.
  bool ProposalsPending() const;
  // Takes the rows hung under proposal row |proposal| of |holder| (the
  // row that holds the item now) as it is dropped: proposed new rows and
  // their children go; other items' moves into it, proposed or accepted,
  // and new items accepted there stay, under |holder|. Inside the
  // caller's level.
  void TakeHungRows(RyxDbItem* proposal, const RyxDbItem* holder);
  // Rewrites hung row |row| under |holder|: a new row equal to one there
  // already goes, a move aimed back at its own place is undone.
  void ReaimHungRow(RyxDbItem* row, const RyxDbItem* holder);
  // RecountProposalMarks for one table: |proposals_sql| gives the parents,
  // table and local id of each proposal row, of which those in |unlisted|
  // count nowhere, |marked_sql| the table's marked rows and their marks,
  // |set_sql| writes one (?1 the row, ?2 the mark).
  void SetProposalMarks(const char* proposals_sql,
                        const std::set<std::pair<int, int32_t>>& unlisted, const char* marked_sql,
                        const char* set_sql);
  // Links each proposal row that no item's link reaches (the pair it waited
  // on went with an upload) to the stored row of the item it names by
  // service id, when that row waits for no proposal of its own, so that
  // accepting every proposal reaches it. Inside the caller's level.
  void RelinkStrayProposals();
  // Accepts, one by one, the items of kind |Item| that |ids| lists as
  // carrying a proposal.
  template <class Item>
  void AcceptSomeProposals(int (Statements::*ids)(int32_t, std::vector<int32_t>*));
  // The relinking of a change pair between in-place and moved: states from
  // ChangeStates, the two rows exchange their local ids so the home id holds
  // IS_EDIT's row or MOVED_FROM's, both rewritten.
  void Relink(RyxDbItem* base, RyxDbItem* item, RyxDbItem* stored, State base_state,
              State item_state, int32_t advisory_id);
  // Under the campaign scope, the keywords of ad group |stored|, rewritten
  // into another campaign, leave their duplicate cliques.
  void LeaveCliquesOfMovedAdGroup(const RyxDbItem* stored);
  // Reverts |item| and leaves it naming its home row, refilled, even when the
  // revert removed the moved row it named. False when no row remains.
  bool RevertToHome(RyxDbItem* item);
  // After an accepted move of ad group row |from| to row |moved|: the
  // children this copy added there go under |moved|; each other child is
  // linked to the file's new copy of it under |moved| as its origin (a
  // child this copy edited hands its edit to that copy, in the fields the
  // copy leaves as the service has them, and is reverted in the old place,
  // which the upload deletes), and the copy of a child this copy deleted
  // or moved out of the ad group goes. A child with no such copy stays as
  // it is. Nothing for another kind. False when a row could not be read or
  // rewritten. Inside the caller's level.
  bool CarryOwnChildren(int32_t from, const RyxDbItem* moved);
  // CarryOwnChildren for the children of kind |Child|.
  template <class Child>
  bool CarryOwnChildrenOfKind(int32_t from, const RyxDbItem* moved);

  // A keyword, website or text ad copied under a moved ad group and the
  // row it was copied from (store/items/moved_child_links.h) are one item: what
  // reaches the old row is done at the copy. Each runs inside the caller's
  // level or one of its own.
  //
  // ScheduleEdit of |item| whose stored row |stored| has a copy: |item|
  // takes the copy's row with the fields the user set (and a new parent)
  // over the copy's values, and |stored| becomes the copy. False, changing
  // nothing, when the row has no copy.
  bool EditAtCopy(RyxDbItem* item, std::unique_ptr<RyxDbItem>* stored);
  // Refills |item| from its row's copy; false when it has none.
  bool FollowToCopy(RyxDbItem* item);
  // Accepts the proposal of the row |item| or its copy was copied from at
  // the copy. False, doing nothing, when neither is such a pair with a
  // proposal; true after applying it, |item| naming the row that holds the
  // item then.
  bool AcceptAtCopy(RyxDbItem* item);
  // Removes the NEW row of |item| with its children; -1.
  int32_t DropNewRow(RyxDbItem* item);
  // The revert of copy |copy| of row |origin_id|: back to the origin's
  // values, staying under the moved row. The copy's local id.
  int32_t RevertCopy(RyxDbItem* copy, int32_t origin_id);
  // The copy |copy| of row |origin_id| goes as its ad group's move is
  // undone; what changed on it becomes the origin's edit. -1.
  int32_t HandBackToOrigin(RyxDbItem* copy, int32_t origin_id);

  // Writes |text| to standard error and keeps it in refusal_.
  void Refuse(const char* text);

  // Carries another file's changes with its own moved children.
  friend class SetAsideChanges;
  // Hands the connections to the store's own sources
  // (store/internal/raw_connections.h).
  friend class RawConnections;

  // Whether accepting a proposed new item first accepts its proposed
  // ancestors; off while AcceptProposals walks every kind in order.
  bool accept_ancestors_ = true;
  // Whether dropping a proposal leaves the rows hung under the proposal's
  // row (the children a proposed move brings); on while Accept drops the
  // proposal it then applies, whose children the moved row adopts.
  bool keep_hung_children_ = false;
  // Whether the children reverted are those of an ad group whose move is
  // being undone: their copies hand their changes back before they go.
  bool unmoving_children_ = false;
  // Whether a move copies the moved item's children under its new row;
  // off while a proposed move, which brings its own, is accepted.
  bool copy_moved_children_ = true;
  // The diagnostics of the refusals since ForgetRefusals.
  std::string refusal_;
  // The store failure that rolled back or failed a transaction since
  // ForgetRefusals, 0 when none.
  int32_t store_failure_ = 0;

 public:
  // ---- End of change states and proposals ----------------------------------

  // ---- Accounts and passwords ------------------------------------------
  // User-interface thread only for the passwords; the account operations on
  // the thread of this store.

  // Makes the account of login |login_id| current, attaching its file. The
  // same account again (another login of it included) keeps the attached
  // file and the interval dates in memory, and attaches the file when an
  // earlier attach failed. Another account: the old file's
  // duplicate-finder tables are emptied and it is detached; then the new
  // account's file is attached and its interval read. A negative id, or one
  // without a row, leaves no account current and no file attached. Returns
  // false when the account's file could not be opened or created: the
  // account is current without a file (choosing it again retries), or when
  // the store failed to read the login's account (the previous account
  // stays current); true otherwise, also for an account not downloaded
  // yet, which has none.
  bool SetCurrentAccount(int32_t login_id);
  // Deletes login |login_id| and, when it was the account's last, the
  // account row, its upload state and its file. Deleting the current login
  // leaves no account current. Returns whether the account was deleted;
  // false also for a login without a row.
  bool DeleteAccount(int32_t login_id);
  // Returns the store to a fresh installation: every account file removed,
  // the main file recreated empty, no account current. Passwords held in
  // memory stay. Returns false when the main file could not be recreated
  // (then main_file_open() is false).
  bool ForgetAllData();

  // Passwords entered since start-up, in memory only and never written to a
  // file. The key of an account is its manager login's e-mail when that is
  // not empty, else its own e-mail, so accounts reached through one manager
  // login share one entry. An empty |password| forgets the key's entry.
  void AddPassword(const std::string& account_email, const std::string& lun_email,
                   const std::string& password);
  // The key's password, or an empty string.
  std::string GetPassword(const std::string& account_email, const std::string& lun_email) const;
  // Outside internal mode: true when a password is held for |account|. In
  // internal mode: whether the process has signed in. False for null.
  bool IsAccountAuthenticated(const AccountItem* account) const;
  // Gives |header| the account's credentials: its e-mail, its manager
  // e-mail and the password held for them (empty when none).
  void SetupHeader(const AccountItem& account, RyxSoapHeader* header) const;

  // Saves |item|'s new comment (the item carries it) in one transaction
  // level. While imported proposals wait, a proposed new item is accepted
  // first, and a proposal equal to the item is rejected, else it takes the
  // comment too. Null does nothing. Thread of this store.
  void UpdateComment(RyxDbItem* item);

  // ---- Duplicate keywords (store/database_duplicates.cc) ------------------
  // Replaces the finder by one with these options, made for the current
  // account, and runs it in one transaction level (committed without
  // rebuilding the account tree): |scope| is a FindDuplicates::DuplicateScope
  // (0 account, 1 campaign, 2 ad group; other values count as 0);
  // |word_order_matters| false compares texts as sets of words;
  // |by_match_type| keeps match types apart; |negatives_apart| keeps
  // negative keywords apart from positive ones. The finder stays, so that
  // later keyword writes of this store keep its cliques current. Returns 0,
  // or the SQLite result of the store failure that rolled the search back
  // (a busy, read-only or full file), which leaves the clique tables as
  // they were. Thread of this Database only.
  int FindDuplicateKeywords(int scope, bool word_order_matters, bool by_match_type,
                            bool negatives_apart);
  // The finder of the last search, null before any and after the current
  // account changed; owned by this store.
  FindDuplicates* duplicate_finder() const override { return duplicate_finder_; }
  // ---- End of duplicate keywords -------------------------------------------

  // ---- Downloads, uploads and statistics (store/database_handover.cc) -----
  // User-interface thread only. Managers come from the factories of the
  // installed download hooks (store/download_hooks.h); without them a
  // download ends at once as not available. A manager is deleted only after
  // its threads ended.

  // Starts a full download of |account| (the current account when null);
  // |refresh| reconciles an account downloaded before. |account| may be one
  // not stored yet, known by its e-mails. Resets the progress block and
  // replaces the previous manager; with no manager to make, the block ends
  // at once as not available and the result is true. Returns false,
  // starting nothing and leaving the running download alone, while a full
  // download's threads still run, when there is no account to download
  // (no current one, or a given one without an e-mail), or for a refresh
  // of an account without a complete download (lastDownload 0).
  bool Populate(const AccountItem* account, bool refresh);
  // Starts a change download of the current account: status 1, result -1,
  // flags clear (with no manager to make, at once status 5 with the
  // not-available result). False, starting nothing, while a change
  // download's thread still runs, no account is current or the current one
  // was never downloaded.
  bool GetUpdates();
  // Asks the running download of the kind to stop: the stop request or
  // DOWNLOAD_CANCELLED (only over DOWNLOAD_RUNNING) under the manager's
  // lock, then the manager's calls in flight are cancelled. Nothing when no
  // download of that kind was started.
  void StopDownload(bool change_download);
  // The block the download threads write, for reading without the lock.
  const DownloadProgress* CheckProgress() const { return &download_progress_; }
  int32_t CheckGetUpdatesProgress() const { return update_progress_.status(); }
  // After the end shows: attaches the current account's file again (at
  // depth 0 it is reopened, so a file the download replaced is read; inside
  // an open level only attached), reads the current account's row again
  // (the run wrote its last download time) and returns the run's result (-1
  // for none). A run that succeeded but whose account file cannot be
  // attached again returns the store's code of that failure
  // (attach_error(), else ErrorCodes::kStoreFailure): the data is stored,
  // but the account cannot be read. |updates_found| receives the flag when the change download was
  // not stopped, or the full download is DOWNLOAD_DONE; otherwise, and when
  // null, it is left alone.
  int32_t CompleteDownload(bool change_download, bool* updates_found);
  // Whether a manager of the kind has a thread running.
  bool DownloadRunning(bool change_download) const;

  // The account's live operation, or one resumed from or begun on its saved
  // state (store/upload_operation_hooks.h); null when |wanted| (an UploadOp)
  // names the other kind than the live or saved one, when |wanted| is 0 and
  // nothing is saved, when the saved state cannot be read, or when no upload
  // work installed its hooks. |*failure|, where given, gets SQLite's result
  // when the saved state could not be read, else 0: a state the store
  // failed to read is no operation of the other kind.
  UploadJob* GetUploadOperation(int32_t account_local_id, int64_t customer_id, int16_t wanted,
                                int* failure = nullptr);
  // Keeps |operation| as the account's live one; an entry already held
  // stays.
  void RegisterUploadOperation(int32_t account_local_id, UploadJob* operation);
  // Forgets the account's live operation without deleting it.
  void RevokeUploadOperation(int32_t account_local_id);
  // The live operation of the account, or null.
  UploadJob* upload_operation(int32_t account_local_id) const;
  // Installs the upload work's factory of operations for every store; null
  // removes it.
  static void SetUploadOperationHooks(const UploadOperationHooks* hooks);
  // Installs the download work's factories for every store; null removes
  // them. Before any download starts.
  static void SetDownloadHooks(const DownloadHooks* hooks);

  // A new grid filled for |request| (which receives "account_id",
  // "has_updates" and, with an interval, "stats_interval"); older grids'
  // statistics controllers are cancelled, and a new one is started for the
  // rows that lack statistics when the account is signed in and the request
  // names its "tab_type". Defined with the views (views/prepare_multi_column_view.cc).
  // Null when |request| is null.
  MultiColumnView* PrepareMultiColumnView(nsIWritablePropertyBag2* request);
  // Writes, for at most one time slice, what the newest controller fetched;
  // a controller whose thread finished and whose queue is drained goes.
  // |more| (may be null) tells whether controllers remain. Returns whether
  // statistics were written.
  bool PushNewStats(bool* more);
  // Newest first.
  const std::deque<StatsJob*>& stats_controllers() const { return stats_controllers_; }
  // Puts |controller| first and starts its thread; a controller whose
  // thread cannot start is deleted. Returns whether it started.
  bool StartStatsController(StatsJob* controller);
  // ---- End of downloads, uploads and statistics ----------------------------

  // The account tree that commits rebuild, or null; not owned. The view
  // registers itself while a tree widget is attached. User-interface thread.
  void set_account_view(AccountTreeRebuilder* view) { account_view_ = view; }
  // Forgets |view| when it is the registered one; another registered view
  // stays. User-interface thread.
  void ClearAccountView(const AccountTreeRebuilder* view) {
    if (account_view_ == view) account_view_ = nullptr;
  }
  AccountTreeRebuilder* account_view() const { return account_view_; }

  // The current account; local id -1 while none is chosen.
  const AccountItem& account() const { return account_; }
  AccountItem* mutable_account() { return &account_; }

  // Whether a run may write: SQLITE_OK when the main file and the attached
  // account file are open for writing, SQLITE_READONLY when SQLite opened
  // either read-only (the file's mode, a read-only disk or folder: SQLite
  // then opens it read-only without a word), SQLITE_MISUSE without both
  // files. The outermost Begin asks, and so do writers that write outside
  // a level or send before they write. Owning thread.
  int CheckWritable() const;

  // Whether the main file is open: false when it could not be opened (the
  // store is still built then, see the constructor).
  bool main_file_open() const { return main_db_ != nullptr; }
  // The main file's schema version ("pragma user_version"), or -1, after
  // a line on standard error, when it is not open or cannot be read.
  int MainSchemaVersion() const;

  // The attached account file's page cache, for a writer that fills the
  // whole file in one transaction (DbCreator::kDownloadCacheSizeKib);
  // false without an account file or when SQLite refused.
  bool SetAccountCacheSizeKib(int kib);
  // The attached account file's criterion look-up indexes, dropped before
  // a load of a whole account and built again before its commit
  // (DbCreator::DropCriterionIndexes): Drop gives whether they went;
  // Create gives sql_result::kOk, or SQLite's cause (kMisuse without an
  // account file), after which the caller rolls back.
  bool DropCriterionIndexes();
  int CreateCriterionIndexes();

  Statements* statements() const { return statements_; }
  const nsCString& db_path() const { return db_path_; }
  const nsCString& attached_path() const { return attached_path_; }
  int32_t transaction_depth() const { return transaction_depth_; }

 private:
  // At the end of the outermost level, after the commit: imported
  // proposals that were all accepted or rejected, or advisories cleared in
  // the level, clear the account's mark, when no proposal row is left. A
  // mark the main file failed to take stays in the record too (the line
  // on standard error says why).
  void ClearSpentProposalsMark();
  // The level ends without a commit: a mark cleared in it is put back.
  void KeepMarkOfUncommittedLevel();
  // After the current account's file was attached: proposal rows under mark
  // UPDATES_NONE (left by a run killed between the two files' writes) make
  // it UPDATES_PROPOSALS again, saved when the main file takes it.
  void RestoreProposalsMark();

  // ClearAdvisories ran in the open level; the mark it found.
  bool mark_cleared_in_level_ = false;
  int16_t mark_before_clear_ = 0;

  // At the end of the outermost level, before the account file's commit:
  // the main file's account row names the interval the level made current.
  // SQLITE_OK, also when there is nothing to write; else the failure, for
  // which the level is rolled back.
  int NameIntervalOfLevel();
  // The level ends without a commit: the record's interval of before the
  // level is put back, and the main file's when it was named already (a
  // line on standard error when the file cannot take it).
  void KeepIntervalOfUncommittedLevel();
  // After the current account's file was attached: reads the current
  // interval's row. An interval the file does not hold for the account (a
  // level that named it in the main file and then failed its commit to the
  // account file, or a run killed between the two) is none, saved when the
  // main file takes it. A row that could not be read is not taken for a
  // missing one.
  void ReadCurrentInterval();

  // MakeStatsInterval ran in the open level; the record's interval when it
  // first did (null for none), and whether the main file names the new one.
  bool interval_made_in_level_ = false;
  bool interval_named_in_level_ = false;
  std::unique_ptr<StatsIntervalItem> interval_before_level_;
  // After Attach found the file of |customer_id| replaced or set aside: the
  // account rows no longer claim a download.
  void ForgetDownloadOf(int64_t customer_id);

  int attach_error_ = 0;
  nsCString set_aside_path_;
  // The last Attach dropped the account's download with its file.
  bool download_forgotten_ = false;

  sqlite3* account_db_;
  sqlite3* main_db_;
  Statements* statements_;
  nsCString db_path_;
  nsCString attached_path_;
  AccountItem account_;
  int32_t transaction_depth_;
  // Keyed by the manager login's e-mail, else the account's.
  std::map<std::string, std::string> passwords_;
  // The options of the last duplicate search, or null; owned.
  FindDuplicates* duplicate_finder_;

  // Finishes the account's live operation, if any, before its rows go.
  void FinishUploadOperation(int32_t account_local_id);
  // Tells every live operation that this store goes, and forgets them.
  void CloseUploadOperations();
  // Stops every download and statistics thread and waits for them.
  void StopAllThreads();
  // Stops both kinds of download and waits for their threads, which would
  // otherwise go on writing into files about to go.
  void StopAndWaitForDownloads();

  DownloadProgress download_progress_;
  UpdateProgress update_progress_;
  DownloadJob* download_manager_;
  DownloadJob* update_manager_;
  // Not owned: an operation outlives its registration.
  std::map<int32_t, UploadJob*> upload_operations_;
  // Owned, newest first.
  std::deque<StatsJob*> stats_controllers_;
  AccountTreeRebuilder* account_view_ = nullptr;
  // The statistics threads, waited for before a controller is freed at the
  // end; owned.
  ManagerThreads* stats_threads_;
};

#endif  // STORE_DATABASE_H_
