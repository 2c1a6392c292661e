// Restores an archive as proposals: every item of the file that differs
// from the store becomes a proposed edit or a proposed new item, and every
// stored item missing from a complete container a proposed deletion. An
// item of the file without a service id that this copy holds under the
// same parent with the same identifying fields is that item. An item the
// file or this copy holds as deleted is never proposed as new, nor
// anything under it, and one this copy holds as deleted is never brought
// back by a file that holds it live. The
// whole import is one transaction, committed only when something was
// proposed.
//
// Threads: the user-interface thread, with its Database.
#ifndef EXCHANGE_ARCHIVE_IMPORT_H_
#define EXCHANGE_ARCHIVE_IMPORT_H_

#include <cstdint>
#include <memory>

#include "exchange/expected_rows.h"
#include "exchange/import_transaction.h"
#include "exchange/new_row_matcher.h"
#include "exchange/ryx_import.h"
#include "exchange/stored_keyword_rows.h"
#include "store/items/update_tracker.h"

class ArchiveImport : public RyxImport {
 public:
  explicit ArchiveImport(Database* db);
  ~ArchiveImport() override;

  // 500 while a transaction of the store is open: a rollback inside it
  // could not undo the import. Otherwise opens the import's transaction,
  // dropping earlier proposals when the account has updates pending.
  nsresult StartAccount(ImportOperation operation, AccountItem* account) override;
  nsresult StartContainer(Container container, bool incomplete) override;
  // Proposes the deletion of stored items the container did not mention.
  // NS_ERROR_UNEXPECTED for an unknown container.
  nsresult EndContainer(Container container) override;
  // 503 for an item that occurs twice, or a text ad that stands for a
  // deletion.
  nsresult OnCampaign(RyxCampaignItem* item, FieldMask mask, RyxCampaignItem* original,
                      FieldMask original_mask) override;
  nsresult OnAdGroup(RyxAdGroupItem* item, FieldMask mask, RyxAdGroupItem* original,
                     FieldMask original_mask) override;
  nsresult OnKeyword(RyxKeywordItem* item, FieldMask mask, RyxKeywordItem* original,
                     FieldMask original_mask) override;
  nsresult OnWebsite(RyxWebsiteItem* item, FieldMask mask, RyxWebsiteItem* original,
                     FieldMask original_mask) override;
  nsresult OnTextAd(RyxCreativeItem* item, FieldMask mask, RyxCreativeItem* original,
                    FieldMask original_mask) override;
  // Commits when |result| is a success and something was proposed, else
  // rolls the import back. 500 when the commit failed (it was then rolled
  // back), else success.
  nsresult OnComplete(nsresult result) override;

 private:
  // *|gone| says on entry whether the file or this copy holds the parent
  // as deleted, and on return whether the item itself is, or lies under
  // such a parent: a new item that is gone is passed over (counted in the
  // summary), and so are the new items under it.
  template <class Item>
  nsresult ProcessDBItem(Item* item, FieldMask mask, int32_t parent_id, int32_t parent_service_id,
                         Container container, ExpectedRows* expected, bool* gone);
  // The stored base row of |item| (ItemFromRemoteId). *|read_ahead| tells
  // whether it came from what its container read ahead, with its partners
  // in |partners|; only keywords of an ad group are read ahead.
  template <class Item>
  std::unique_ptr<Item> FindBase(const Item& item, StoredKeywordRows::Partners* partners,
                                 bool* read_ahead);
  std::unique_ptr<RyxKeywordItem> FindBase(const RyxKeywordItem& item,
                                           StoredKeywordRows::Partners* partners, bool* read_ahead);
  // The stored service row under the item's parent that has |item|'s
  // identifying fields and stands for no other item of the file yet: the
  // base row of an edit; null when there is none.
  template <class Item>
  std::unique_ptr<Item> FindByIdentity(const Item& item, Container container,
                                       const ExpectedRows& expected);
  // Whether the stored |row| has an advisory row (a proposal).
  template <class Item>
  bool HasAdvisory(const Item& row);
  // Links the proposal row |proposal| to the base |base_id| and its annex
  // (may be null) through |item| (AddOrUpdateDelta); a keyword's rows are
  // then no longer answered for from what was read ahead.
  template <class Item>
  void LinkProposal(Item* item, int32_t base_id, const Item* annex, int32_t proposal);
  template <class Item>
  void ProposeDeletes(Container container, ExpectedRows* expected);
  ExpectedRows* ExpectedSet(Container container);
  // Whether the parent of |container|'s items was passed over (it has no
  // row here).
  bool ParentPassedOver(Container container) const;

  int32_t account_id_ = -1;
  int32_t campaign_id_ = -1;
  int32_t campaign_service_id_ = -1;
  int32_t campaign_targeting_ = 0;  // the file's, of the current campaign
  int32_t ad_group_id_ = -1;
  int32_t ad_group_service_id_ = -1;
  // Whether the current campaign and ad group are gone (ProcessDBItem).
  bool campaign_gone_ = false;
  bool ad_group_gone_ = false;
  // Whether each container now read is complete (by container value).
  bool complete_[CONTAINER_WEBSITES + 1] = {};
  UpdateTracker tracker_;
  ImportTransaction transaction_;
  NewRowMatcher new_rows_;
  // The current keyword container's stored rows.
  StoredKeywordRows stored_keywords_;
  ExpectedRows campaigns_;
  ExpectedRows ad_groups_;
  ExpectedRows leaves_;
};

#endif  // EXCHANGE_ARCHIVE_IMPORT_H_
