// The in-memory form of one row of an item table of the account file
// (Campaigns, AdGroups, Keywords, Websites, Creatives), and the base of every
// item kind: RyxCampaignItem, RyxAdGroupItem, RyxCreativeItem and
// AbstractCriterionItem with RyxKeywordItem and RyxWebsiteItem.
//
// Items are plain heap objects, owned by whoever created or fetched them and
// deleted through the virtual destructor. An item holds no database handle:
// every operation that touches the store takes the thread's Statements and,
// where it schedules further changes, the change rules of the thread's
// store (ItemChangeRules, which Database implements).
//
// Failures: look-ups report absence by a null item or false; writes return
// what the Statements operation returned (SQLite's reset result, or -1 for
// a failed insert) and report nothing further. Nothing throws.
//
// Threads: an item is used by one thread at a time and takes no lock; it may
// be handed to another thread by passing the pointer. DoLocalValidation does
// nothing off the user-interface thread.
#ifndef STORE_RYX_DB_ITEM_H_
#define STORE_RYX_DB_ITEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/rows/item_state.h"

class DownloadJob;
class ItemChangeRules;
class Statements;
class UpdateTracker;

// The set of fields changed on an item object: one bit per editable field of
// the item kind, from bit 0 upward. Bits 62 (comment) and 63 (icon) belong
// to the grid cells only; every item mask fits in the low 32 bits.
typedef uint64_t FieldMask;

// Stands for the whole item in the SOAP conversions (an add).
constexpr FieldMask kAllFieldsMask = ~static_cast<FieldMask>(0);
// Grid-only bits.
constexpr FieldMask kCommentFieldBit = static_cast<FieldMask>(1) << 62;
constexpr FieldMask kStateFieldBit = static_cast<FieldMask>(1) << 63;

class RyxDbItem {
 public:
  RyxDbItem();
  // Slots 0 and 1.
  virtual ~RyxDbItem();

  RyxDbItem(const RyxDbItem&) = default;
  RyxDbItem& operator=(const RyxDbItem&) = default;

  // ---- Virtual operations, in slot order ---------------------------------

  // 2-3: the service id (campaigns, ad groups and creatives widen their
  // 32-bit id and keep the low 32 bits when set); negative = not on the
  // service.
  virtual int64_t NonLocalId() const = 0;
  virtual void SetNonLocalId(int64_t id) = 0;
  // 4-7: the parent's local and service ids; campaigns return 0 and ignore
  // the setters.
  virtual int32_t LocalParentId() const = 0;
  virtual void SetLocalParentId(int32_t id) = 0;
  virtual int32_t NonLocalParentId() const = 0;
  virtual void SetNonLocalParentId(int32_t id) = 0;
  // 8: writes the comment to the row; the reset result.
  virtual int UpdateComment(Statements* statements) = 0;
  // 9: records that the service now holds the item deleted.
  virtual void LogicalDelete(Statements* statements) = 0;
  // 10: replaces every field with the row of local_id() and clears the
  // mask; false, changing nothing, when there is no such row.
  virtual bool FillFromLocalId(Statements* statements) = 0;
  // 11: reads only the state of the row; false when there is none.
  virtual bool FillStateFromLocalId(Statements* statements) = 0;
  // 12-17: new items owned by the caller, null when there is none: the row
  // of local_id(); the server-side row with this service id; the local-side
  // row with the same identifying attributes; the base, annex and advisory
  // partners named by the kind's Deltas table.
  virtual RyxDbItem* ItemFromLocalId(Statements* statements) const = 0;
  virtual RyxDbItem* ItemFromRemoteId(Statements* statements) const = 0;
  virtual RyxDbItem* ItemFromAttributes(Statements* statements) const = 0;
  virtual RyxDbItem* GetBaseItem(Statements* statements) const = 0;
  virtual RyxDbItem* GetAnnexItem(Statements* statements) const = 0;
  virtual RyxDbItem* GetAdvisoryItem(Statements* statements) const = 0;
  // 18: writes the kind's Deltas row for these local ids (-1 for none); the
  // reset result, -1 when nothing was written.
  virtual int AddOrUpdateDelta(Statements* statements, int32_t base_id, int32_t annex_id,
                               int32_t advisory_id) = 0;
  // 19: clears the annex of the Deltas row of |base_id| and |annex_id|.
  virtual int RemoveDelta(Statements* statements, int32_t base_id, int32_t annex_id) = 0;
  // 20: copies the service id into the remote-parent column of every child.
  virtual void SetChildrensRemoteParent(Statements* statements) = 0;
  // 21: re-creates the children of |source| that stand for a child now
  // (rows in the live states) under this item as new rows.
  virtual void CopyChildren(ItemChangeRules* db, Statements* statements, RyxDbItem* source) = 0;
  // 22: reverts (or rejects, merge flag false) every child row, whatever its
  // state. Base: nothing.
  virtual void RevertChildren(ItemChangeRules* db, Statements* statements, bool reject);
  // 23: the bits of the fields that differ from |other|, an item of the same
  // kind; every bit of the kind's fields when |other| is null or of another
  // kind.
  virtual FieldMask DifferingFieldsMask(const RyxDbItem* other) const = 0;
  // 24: whether the two are equal for refresh purposes. Base: no differing
  // field.
  virtual bool HasSameFields(const RyxDbItem* other) const;
  // 25: copies the fields in |mask| from |source| (same kind; nothing
  // otherwise) and ORs their bits into this mask.
  virtual void TransferFields(const RyxDbItem* source, FieldMask mask) = 0;
  // 26: adjusts an incoming edit against this stored version before they
  // are compared. Base: nothing.
  virtual void NormalizeProposedEdit(RyxDbItem* proposed_edit) const;
  // 27: called on the base version: whether |edited| can be sent as an
  // update of the service's item.
  virtual bool CanUpdateInPlace(const RyxDbItem* edited) const = 0;
  // 28: the upload report line type of this changed row; 0 = no line.
  virtual int GetUploadReportLineType(const RyxDbItem* base) const = 0;
  // 29: whether this version amounts to a deletion. Base: false.
  virtual bool IsDisguisedDelete() const;
  // 30: called by the download writer after storing the item; the result is
  // not used. Base: nothing, false.
  virtual bool ExtraDownloadWork(Statements* statements, DownloadJob* manager);
  // 31: appends the codes stored for the row.
  virtual void GetValidationCodes(Statements* statements, std::vector<int>* codes) const = 0;
  // 32: appends the detail texts stored with |code|. Base: nothing.
  virtual void GetValidationDetails(Statements* statements, int code,
                                    std::vector<std::string>* details) const;
  // 33: counts this incoming update in the tracker.
  virtual void NoteUpdates(Statements* statements, UpdateTracker* tracker) = 0;
  // 34: accepts every ancestor in state PROPOSED_NEW.
  virtual void AcceptAncestors(ItemChangeRules* db, Statements* statements) = 0;
  // 35: lowers the row's own containsUpdate by 1. Base: nothing.
  virtual void DecrementContainsUpdate(Statements* statements);
  // 36: inserts the row and stores the new local id in the item; returns it,
  // -1 when the insert failed.
  virtual int32_t InsertImpl(Statements* statements) = 0;
  // 37: rewrites the row from the item; 0 when the rewrite completed, -1
  // when it did not.
  virtual int UpdateImpl(Statements* statements) = 0;
  // 38: sets the state and writes it.
  virtual int UpdateStateImpl(Statements* statements, State state) = 0;
  // 39: deletes the row and all its codes; resets the mask.
  virtual int DeleteImpl(Statements* statements) = 0;
  // 40: notes the item in the statements' coordination checker.
  virtual void SetUpPostProcessing(Statements* statements) = 0;
  // 41: recomputes the kind's local validation codes (user-interface thread
  // only; elsewhere nothing).
  virtual void DoLocalValidation(Statements* statements) = 0;
  // 42: removes the codes that only apply to a local version.
  virtual void ClearAnnexOnlyErrors(Statements* statements) = 0;
  // 43: called once the service took this item's delete (after
  // LogicalDelete, the item's Deltas link gone): removes the rows that a
  // download would no longer store, as nothing is downloaded under a
  // deleted campaign or ad group: the rows under the item, and the item's
  // own row when its parent is deleted on the service, each only when it
  // holds nothing of the user's (HoldsNoLocalWork). A row that holds work
  // stays, and so does every row above it. Returns whether the item's own
  // row went. Base: nothing, false.
  virtual bool DropLeftoversOfDelete(Statements* statements);
  // 44: whether the service holds the item deleted and no unsent change of
  // this row says otherwise: NORMAL with the kind's deleted status
  // (campaigns and ad groups Deleted, text ads Disabled). Base: false.
  virtual bool DeletedOnService() const;
  // After the numbered slots: called by a download after storing the item
  // as the row of local_id(): when a text of the row cannot be sent
  // (IsSendableText), the row gets the local checks' code that says so, as
  // an edit of it would (a text from the service may hold what no setter
  // takes). Base: nothing.
  virtual void FlagUnsendableText(Statements* statements);
  // A new item of the same kind holding every value of this one, owned by
  // the caller.
  virtual RyxDbItem* Copy() const = 0;
  // UpdateImpl where |stored| (of the same kind and local id) is this row
  // as the file holds it now: read in the caller's transaction and written
  // by nothing since. A kind that compares an update with its stored row
  // takes |stored| instead of reading the row again. Base: UpdateImpl.
  virtual int UpdateOverImpl(Statements* statements, const RyxDbItem& stored);

  // ---- Non-virtual steps ---------------------------------------------------

  // SetUpPostProcessing for the live states, then InsertImpl; the new local
  // id, -1 on failure.
  int32_t Insert(Statements* statements);
  // SetUpPostProcessing; ClearAnnexOnlyErrors when NORMAL; UpdateImpl:
  // 0 when the row's rewrite completed, -1 when it did not.
  int Update(Statements* statements);
  // The same with UpdateOverImpl over |stored| (see there).
  int UpdateOver(Statements* statements, const RyxDbItem& stored);
  // Nothing (0) when |state| is the present state; else ClearAnnexOnlyErrors
  // when the new state is NORMAL, SetUpPostProcessing, UpdateStateImpl.
  int UpdateState(Statements* statements, State state);
  // SetUpPostProcessing for the live states, then DeleteImpl.
  int Delete(Statements* statements);
  // Separates this base from |other|, its annex: the Deltas link goes; this
  // row is logically deleted or becomes DELETED; |other| becomes NORMAL when
  // |keep_other|, else NEW with a Deltas row of its own (base -1).
  void Unlink(Statements* statements, RyxDbItem* other, bool logical_delete, bool keep_other);
  // Takes every field of |incoming| except those that differ both from
  // |base| and from |incoming| (the user's edits that the service also
  // changed). A null base takes every field. A null incoming does nothing.
  void PropagateChanges(const RyxDbItem* base, const RyxDbItem* incoming);
  // Gives an item built by a caller the local id of its stored row: refills
  // by local id when it has one, else looks the row up by service id and
  // then by attributes. False, leaving the item unchanged, when no row is
  // found.
  bool InferFromAttributes(Statements* statements);
  // Whether the row holds nothing of the user's: it is NORMAL or
  // NO_LONGER_ON_SERVER, linked to no other version but a refresh's record
  // of an earlier one (no edit, move or waiting proposal).
  bool HoldsNoLocalWork(Statements* statements) const;
  // Deletes the row together with the refresh's record of an earlier
  // version, if it has one; the reset result of the row's delete.
  int DropWithHistory(Statements* statements);

  // ---- Shared rules --------------------------------------------------------

  // The change-count deltas from |from| to |to|: +1 entering states 3-9, -1
  // leaving them; likewise for the states above 9.
  static int ChangeDelta(int32_t from, int32_t to);
  static int UpdateDelta(int32_t from, int32_t to);

  // ---- Fields --------------------------------------------------------------

  int32_t local_id() const { return local_id_; }
  void set_local_id(int32_t id) { local_id_ = id; }
  State state() const { return state_; }
  void set_state(State state) { state_ = state; }
  // The comment has no item field bit.
  const std::string& comment() const { return comment_; }
  void set_comment(const std::string& comment) { comment_ = comment; }
  FieldMask field_mask() const { return field_mask_; }
  void set_field_mask(FieldMask mask) { field_mask_ = mask; }
  void AddToFieldMask(FieldMask bits) { field_mask_ |= bits; }
  // The store's refusal diagnostics of the last change of this item that
  // its scriptable object handed to the store (Database::refusal), empty
  // when it refused nothing; not stored in any row.
  const std::string& refusal() const { return refusal_; }
  void set_refusal(const std::string& refusal) { refusal_ = refusal; }

 protected:
  // For each child local id, in order, whose row is in a live state (1, 3,
  // 5, 7, 9): fills |old_child| and |new_child| from it, gives |new_child|
  // this item as its parent and no service id of its own (-1), schedules it
  // as a new row through |db| and lets it copy |old_child|'s children in
  // turn. Rows in other states are not copied.
  void DoCopyChildrenWork(ItemChangeRules* db, Statements* statements,
                          const std::vector<int32_t>& child_ids, RyxDbItem* old_child,
                          RyxDbItem* new_child);

  // Fills and reverts (or rejects) each child in |child_ids| through |db|,
  // using |scratch| for the rows.
  void RevertChildList(ItemChangeRules* db, Statements* statements,
                       const std::vector<int32_t>& child_ids, RyxDbItem* scratch, bool reject);

  // Fills |scratch| from each row of |ids| and drops the row
  // (DropWithHistory) when it holds no local work and |emptied|, when
  // given, says that nothing stays under it. Returns how many of the rows
  // stay; a refresh's record of an earlier version is not counted, as it
  // goes or stays with its row.
  static int DropChildList(Statements* statements, const std::vector<int32_t>& ids,
                           RyxDbItem* scratch, bool (*emptied)(Statements*, RyxDbItem*));

  // Reconciles the stored codes of the row with |holding|, the codes whose
  // conditions hold now: each code of |managed|, in order, is added when it
  // holds and is not stored, removed when stored and not holding. Codes
  // outside |managed| are left alone.
  template <class AddFn, class RemoveFn>
  void ReconcileCodes(Statements* statements, const std::vector<int>& holding,
                      const std::vector<int>& managed, AddFn add, RemoveFn remove) const;

  // A new item of |Item| filled by |fill| from |local_id|; null for a
  // negative id or a missing row.
  template <class Item>
  static Item* GetItemById(Statements* statements, int32_t local_id,
                           bool (Statements::*fill)(Item*));

 private:
  int32_t local_id_;
  State state_;
  std::string comment_;
  FieldMask field_mask_;
  std::string refusal_;
};

template <class AddFn, class RemoveFn>
void RyxDbItem::ReconcileCodes(Statements* statements, const std::vector<int>& holding,
                               const std::vector<int>& managed, AddFn add, RemoveFn remove) const {
  std::vector<int> stored;
  GetValidationCodes(statements, &stored);
  for (int code : managed) {
    bool holds = false;
    for (int h : holding) holds = holds || h == code;
    bool is_stored = false;
    for (int s : stored) is_stored = is_stored || s == code;
    if (holds && !is_stored) add(code);
    if (!holds && is_stored) remove(code);
  }
}

template <class Item>
Item* RyxDbItem::GetItemById(Statements* statements, int32_t local_id,
                             bool (Statements::*fill)(Item*)) {
  if (local_id < 0 || !statements) return nullptr;
  Item* item = new Item();
  item->set_local_id(local_id);
  if ((statements->*fill)(item)) return item;
  delete item;
  return nullptr;
}

#endif  // STORE_RYX_DB_ITEM_H_
