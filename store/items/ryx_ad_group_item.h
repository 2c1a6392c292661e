// An ad group: one row of the AdGroups table, child of a campaign and parent
// of keywords, websites and creatives. Besides the stored-item operations of
// RyxDbItem it converts to the ad group service's message, checks its bids
// against its campaign's kind, and recomputes its lacks-creatives code on
// every write.
//
// Failures and threads as for RyxDbItem.
#ifndef STORE_RYX_AD_GROUP_ITEM_H_
#define STORE_RYX_AD_GROUP_ITEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/items/ryx_db_item.h"
#include "store/items/ryx_item_kind.h"

namespace ags {
class ns1__AdGroup;
}

class RyxAdGroupItem : public RyxItemKind<RyxAdGroupItem, RyxDbItem> {
 public:
  // The kind's row operations, from which RyxItemKind fills the shared
  // slots.
  static const ItemRowOps<RyxAdGroupItem> kRowOps;

  // Field bits.
  static constexpr FieldMask kNameBit = 0x1;
  static constexpr FieldMask kMaxCpcBit = 0x2;
  static constexpr FieldMask kMaxCpmBit = 0x4;
  static constexpr FieldMask kStatusBit = 0x8;
  static constexpr FieldMask kMaxContentCpcBit = 0x10;

  // Statuses (the service's ad group status).
  static constexpr int32_t kStatusEnabled = 0;
  static constexpr int32_t kStatusPaused = 1;
  static constexpr int32_t kStatusDeleted = 2;

  // Validation codes this kind writes or removes.
  static constexpr int kCodeMaxCpcNotPositive = 2002;
  static constexpr int kCodeMaxCpcFault775 = 2003;
  static constexpr int kCodeMaxCpcFaultOther = 2004;
  static constexpr int kCodeLacksCreatives = 2009;
  static constexpr int kCodeNameRejected = 2010;
  static constexpr int kCodeNameEmpty = 2011;
  static constexpr int kCodeExistingLacksCreatives = 2012;
  static constexpr int kCodeContentCpcNegative = 2013;
  static constexpr int kCodeContentCpcWithoutContentBids = 2014;
  static constexpr int kCodeMaxCpmNotPositive = 2015;
  static constexpr int kCodeMaxCpmFault75 = 2016;
  static constexpr int kCodeMaxCpmFaultOther = 2017;
  // A name holding a character the service's XML cannot carry: such an ad
  // group cannot be sent.
  static constexpr int kCodeTextNotSendable = 2030;
  // The service refused the whole call that carried the ad group, naming
  // none of its items: a warning, gone once the ad group is sent or edited.
  static constexpr int kCodeCallRefused = 2031;
  // Not sent: its campaign is not on the service, its add having failed.
  // A warning: the next upload sends the ad group after its campaign.
  static constexpr int kCodeParentNotAdded = 2032;

  RyxAdGroupItem();
  ~RyxAdGroupItem() override;

  RyxAdGroupItem(const RyxAdGroupItem&) = default;
  RyxAdGroupItem& operator=(const RyxAdGroupItem&) = default;

  // ---- RyxDbItem ----------------------------------------------------------
  int64_t NonLocalId() const override { return ad_group_id_; }
  void SetNonLocalId(int64_t id) override { ad_group_id_ = static_cast<int32_t>(id); }
  int32_t LocalParentId() const override { return local_campaign_id_; }
  void SetLocalParentId(int32_t id) override { local_campaign_id_ = id; }
  int32_t NonLocalParentId() const override { return campaign_id_; }
  void SetNonLocalParentId(int32_t id) override { campaign_id_ = id; }
  void LogicalDelete(Statements* statements) override;
  RyxDbItem* ItemFromRemoteId(Statements* statements) const override;
  RyxDbItem* ItemFromAttributes(Statements* statements) const override;
  void SetChildrensRemoteParent(Statements* statements) override;
  void CopyChildren(ItemChangeRules* db, Statements* statements, RyxDbItem* source) override;
  void RevertChildren(ItemChangeRules* db, Statements* statements, bool reject) override;
  FieldMask DifferingFieldsMask(const RyxDbItem* other) const override;
  void TransferFields(const RyxDbItem* source, FieldMask mask) override;
  bool CanUpdateInPlace(const RyxDbItem* edited) const override;
  int GetUploadReportLineType(const RyxDbItem* base) const override;
  bool ExtraDownloadWork(Statements* statements, DownloadJob* manager) override;
  void NoteUpdates(Statements* statements, UpdateTracker* tracker) override;
  void AcceptAncestors(ItemChangeRules* db, Statements* statements) override;
  void DecrementContainsUpdate(Statements* statements) override;
  int32_t InsertImpl(Statements* statements) override;
  int UpdateImpl(Statements* statements) override;
  int UpdateStateImpl(Statements* statements, State state) override;
  int DeleteImpl(Statements* statements) override;
  void SetUpPostProcessing(Statements* statements) override;
  void DoLocalValidation(Statements* statements) override;
  // The ad group's keywords, websites and text ads that hold nothing of the
  // user's; then its own row too when its campaign is deleted on the
  // service, it holds nothing of the user's and nothing stays under it.
  bool DropLeftoversOfDelete(Statements* statements) override;
  bool DeletedOnService() const override { return state() == NORMAL && status_ == kStatusDeleted; }
  void FlagUnsendableText(Statements* statements) override;

  // ---- Own operations -----------------------------------------------------

  // A new message owned by the caller, freed with DeleteSoapAdGroup. With
  // the all-ones mask (an add) a zero content bid is left out; with any
  // other mask the content bid is sent, zero included, exactly when the mask
  // has its bit.
  ags::ns1__AdGroup* ToSoapAdGroup(FieldMask mask) const;
  // Frees a message made by ToSoapAdGroup; null does nothing.
  static void DeleteSoapAdGroup(ags::ns1__AdGroup* ad_group);

  // Whether this version changes the content bid: IS_EDIT against its base
  // (false without one); NEW, MOVED_TO and MOVED_TO_IS_EDIT when the bid is
  // not 0; false in every other state.
  bool IsMaxContentCpcEdit(Statements* statements) const;

  // Drops the keywords, websites and text ads of the ad group that hold
  // nothing of the user's (RyxDbItem::HoldsNoLocalWork); returns how many
  // children stay.
  int DropUnchangedChildren(Statements* statements);
  // Whether a download stores nothing under the ad group: it, or its
  // campaign, is NORMAL with the deleted status.
  bool ContentNotDownloaded(Statements* statements) const;

  // ---- Fields -------------------------------------------------------------
  int32_t ad_group_id() const { return ad_group_id_; }
  void set_ad_group_id(int32_t id) { ad_group_id_ = id; }
  int32_t local_campaign_id() const { return local_campaign_id_; }
  void set_local_campaign_id(int32_t id) { local_campaign_id_ = id; }
  int32_t campaign_id() const { return campaign_id_; }
  void set_campaign_id(int32_t id) { campaign_id_ = id; }
  int64_t max_cpc() const { return max_cpc_; }
  void set_max_cpc(int64_t bid) {
    max_cpc_ = bid;
    AddToFieldMask(kMaxCpcBit);
  }
  int64_t max_content_cpc() const { return max_content_cpc_; }
  void set_max_content_cpc(int64_t bid) {
    max_content_cpc_ = bid;
    AddToFieldMask(kMaxContentCpcBit);
  }
  int64_t max_cpm() const { return max_cpm_; }
  void set_max_cpm(int64_t bid) {
    max_cpm_ = bid;
    AddToFieldMask(kMaxCpmBit);
  }
  const std::string& name() const { return name_; }
  void set_name(const std::string& name) {
    name_ = name;
    AddToFieldMask(kNameBit);
  }
  int32_t status() const { return status_; }
  void set_status(int32_t status) {
    status_ = status;
    AddToFieldMask(kStatusBit);
  }

 private:
  // Change counts on the campaign from |from| to |to|.
  void ApplyChangeCounts(Statements* statements, int32_t from, int32_t to);

  int32_t ad_group_id_;
  int32_t local_campaign_id_;
  int32_t campaign_id_;
  int64_t max_cpc_;
  int64_t max_content_cpc_;
  int64_t max_cpm_;
  std::string name_;
  int32_t status_;
};

#endif  // STORE_RYX_AD_GROUP_ITEM_H_
