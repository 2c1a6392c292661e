// Applies a sharing file to another copy of the account as proposals, after
// checking that both copies start from the same server state: every item
// the file names must be stored with the same server values, and a complete
// container must name every server-side item stored there. Copies out of
// step fail with 505 (the file is not newer) or 506 (it is newer).
//
// Threads: the user-interface thread, with its Database.
#ifndef EXCHANGE_SHARING_IMPORT_H_
#define EXCHANGE_SHARING_IMPORT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "exchange/import_transaction.h"
#include "exchange/new_row_matcher.h"
#include "exchange/ryx_import.h"
#include "store/items/update_tracker.h"

class SharingImport : public RyxImport {
 public:
  explicit SharingImport(Database* db);
  ~SharingImport() override;

  // 500 while a transaction of the store is open; else opens the import's.
  nsresult StartAccount(ImportOperation operation, AccountItem* account) override;
  nsresult StartContainer(Container container, bool incomplete) override;
  // 505/506 when the container left stored items unnamed; at the end of the
  // campaigns, 503 for a move with one half only.
  nsresult EndContainer(Container container) override;
  // 505/506 when the copies are out of step; 503 for a campaign move, a
  // move without its id, an item named twice; NS_ERROR_UNEXPECTED for a
  // state without meaning here.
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
  // As the archive import: commit when something was proposed.
  nsresult OnComplete(nsresult result) override;

 private:
  // Move id to the stored base row's local id (the "movefrom" half came
  // first) or to the proposal row and its mask (the "moveto" half did).
  typedef std::map<int32_t, std::pair<int32_t, FieldMask>> MoveMap;

  nsresult AccountsOutOfSync() const;
  nsresult OnDataComplete() const;
  template <class Item>
  nsresult ProcessDBItem(Item* item, FieldMask mask, Item* original, FieldMask original_mask,
                         int32_t parent_id, int32_t parent_service_id, Container container,
                         MoveMap* moves);

  // The steps of ProcessDBItem over its working data, each returning the
  // first failure it meets.
  template <class Item>
  struct Proposal;
  // Whether the added item of |p| is one this copy holds from the service
  // (ServiceRowByIdentity), not as deleted, and has no proposal for yet;
  // when it is, the item takes that row's service id. False also when the
  // store cannot read the row.
  template <class Item>
  bool TakeHeldFromService(Proposal<Item>* p);
  // Finds the stored base of an item that has one and checks the file's
  // server values against it, counting it in |container|.
  template <class Item>
  nsresult CheckBase(Container container, Proposal<Item>* p);
  // The proposal state by the file's operation, pairing a move's halves.
  template <class Item>
  nsresult ChooseProposalState(Proposal<Item>* p);
  template <class Item>
  nsresult TakeMoveFrom(Proposal<Item>* p);
  // The row the item stands for: the base's annex, unless that is a moved
  // copy, else the base.
  template <class Item>
  void ChooseReference(Proposal<Item>* p);
  // Completes the proposal from the base and the annex; finds that there
  // is nothing to propose after all.
  template <class Item>
  nsresult BlendWithStore(Proposal<Item>* p);
  // Writes the proposal row and its links.
  template <class Item>
  nsresult InsertProposal(Proposal<Item>* p);
  // Withdraws proposal row |row|, made by a "moveto" half that came before
  // its "movefrom", once the pair turns out to be this copy's own move
  // |annex|: the row goes, uncounted, and an ad group's children that the
  // file hung under it go to |annex|, except new ones |annex| holds already.
  template <class Item>
  nsresult WithdrawMoveProposal(int32_t row, const Item& annex);
  template <class Child>
  nsresult SettleChildren(int32_t row, const RyxAdGroupItem& annex);
  // The stored server-side row that |key| (the file's server values, its
  // parents set) stands for, or null. A campaign negative is its campaign's
  // server-side negative of the same content: the row of an edited one
  // holds the edit, and the hidden base the service's values.
  template <class Item>
  std::unique_ptr<Item> FindBase(const Item& key);
  // Takes back from the tracker what |item| noted there.
  void ForgetNotes(RyxDbItem* item);

  bool file_is_newer_ = false;
  UpdateTracker tracker_;
  ImportTransaction transaction_;
  NewRowMatcher new_rows_;
  int32_t account_id_ = -1;
  int32_t campaign_id_ = -1;
  int32_t campaign_service_id_ = -1;
  int32_t ad_group_id_ = -1;
  int32_t ad_group_service_id_ = -1;
  int32_t counts_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  MoveMap ad_group_moves_;
  MoveMap negative_keyword_moves_;
  MoveMap negative_website_moves_;
  MoveMap keyword_moves_;
  MoveMap website_moves_;
  MoveMap text_ad_moves_;
};

#endif  // EXCHANGE_SHARING_IMPORT_H_
