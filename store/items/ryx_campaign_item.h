// A campaign: one row of the Campaigns table, parent of ad groups and of
// campaign negative keywords and websites. Besides the stored-item
// operations of RyxDbItem it converts to and from the campaign service's
// message, keeps the language and country targets as comma-separated text
// and checks a campaign locally.
//
// Failures and threads as for RyxDbItem: look-ups give null or false, writes
// return the Statements result; one thread at a time; local validation runs
// on the user-interface thread only.
#ifndef STORE_RYX_CAMPAIGN_ITEM_H_
#define STORE_RYX_CAMPAIGN_ITEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/items/ryx_db_item.h"
#include "store/items/ryx_item_kind.h"

namespace cs {
class ns1__Campaign;
}

class RyxCampaignItem : public RyxItemKind<RyxCampaignItem, RyxDbItem> {
 public:
  // The kind's row operations, from which RyxItemKind fills the shared
  // slots.
  static const ItemRowOps<RyxCampaignItem> kRowOps;

  // Field bits.
  static constexpr FieldMask kNameBit = 0x1;
  static constexpr FieldMask kDailyBudgetBit = 0x2;
  static constexpr FieldMask kStartDateBit = 0x4;
  static constexpr FieldMask kEndDateBit = 0x8;
  static constexpr FieldMask kOptInContentBit = 0x10;
  static constexpr FieldMask kOptInSearchBit = 0x20;
  static constexpr FieldMask kStatusBit = 0x40;
  static constexpr FieldMask kLanguagesBit = 0x80;
  static constexpr FieldMask kCountriesBit = 0x100;  // also complexGeoTarget
  static constexpr FieldMask kEnableContentBidsBit = 0x200;

  // Statuses (the service's campaign status).
  static constexpr int32_t kStatusActive = 0;
  static constexpr int32_t kStatusPending = 1;
  static constexpr int32_t kStatusEnded = 2;
  static constexpr int32_t kStatusPaused = 3;
  static constexpr int32_t kStatusDeleted = 4;
  static constexpr int32_t kStatusSuspended = 5;
  static constexpr int32_t kStatusScratchpad = 50;

  // Network choices (the service's network type).
  static constexpr int32_t kNetworkOwnSearch = 0;
  static constexpr int32_t kNetworkSearch = 1;
  static constexpr int32_t kNetworkContent = 2;  // as optInSearch: no search

  // The end date of a campaign that has none of its own: far enough ahead
  // that a new campaign neither reads back as ended nor fails the end-date
  // check. Callers that need a "no end date" value use this one.
  static constexpr int32_t kNoEndDate = 20371231;

  // Validation codes this kind writes or removes.
  static constexpr int kCodeNameRejected = 1011;
  static constexpr int kCodeBudgetNotPositive = 1002;
  static constexpr int kCodeBudgetRejected = 1003;
  static constexpr int kCodeStartDatePassed = 1004;
  static constexpr int kCodeEndDatePassed = 1005;
  static constexpr int kCodeStatusRejected = 1010;
  static constexpr int kCodeStartDateRejected = 1012;
  static constexpr int kCodeEndDateRejected = 1013;
  static constexpr int kCodeNameEmpty = 1014;
  static constexpr int kCodeNoNetwork = 1016;
  static constexpr int kCodeTargetsChina = 1017;
  static constexpr int kCodeBudgetDecreasedWithContentBids = 1018;
  static constexpr int kCodeStartAfterEnd = 1019;
  static constexpr int kCodeStartedDateChanged = 1020;
  static constexpr int kCodeGeoTargetingRejected = 1021;
  // A name, languages or countries holding a character the service's XML
  // cannot carry: such a campaign cannot be sent.
  static constexpr int kCodeTextNotSendable = 1030;
  // The service refused the whole call that carried the campaign, naming
  // none of its items: a warning, gone once the campaign is sent or edited.
  static constexpr int kCodeCallRefused = 1031;

  RyxCampaignItem();
  ~RyxCampaignItem() override;

  RyxCampaignItem(const RyxCampaignItem&) = default;
  RyxCampaignItem& operator=(const RyxCampaignItem&) = default;

  // ---- RyxDbItem ----------------------------------------------------------
  int64_t NonLocalId() const override { return campaign_id_; }
  void SetNonLocalId(int64_t id) override { campaign_id_ = static_cast<int32_t>(id); }
  int32_t LocalParentId() const override { return 0; }
  void SetLocalParentId(int32_t /*id*/) override {}
  int32_t NonLocalParentId() const override { return 0; }
  void SetNonLocalParentId(int32_t /*id*/) override {}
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
  void NoteUpdates(Statements* statements, UpdateTracker* tracker) override;
  void AcceptAncestors(ItemChangeRules* db, Statements* statements) override;
  void DecrementContainsUpdate(Statements* statements) override;
  int32_t InsertImpl(Statements* statements) override;
  int UpdateImpl(Statements* statements) override;
  int UpdateStateImpl(Statements* statements, State state) override;
  int DeleteImpl(Statements* statements) override;
  void SetUpPostProcessing(Statements* statements) override;
  void DoLocalValidation(Statements* statements) override;
  // The campaign's negatives and ad groups, and the ad groups' children,
  // that hold nothing of the user's; an ad group goes once nothing stays
  // under it. The campaign's own row stays.
  bool DropLeftoversOfDelete(Statements* statements) override;
  // A download stores nothing under such a campaign.
  bool DeletedOnService() const override { return state() == NORMAL && status_ == kStatusDeleted; }
  void FlagUnsendableText(Statements* statements) override;
  // Whether the name, languages or countries cannot be sent.
  bool HoldsUnsendableText() const;

  // ---- Own operations -----------------------------------------------------

  // A new message owned by the caller, freed with DeleteSoapCampaign. The
  // all-ones mask stands for an add; any other mask for an update.
  cs::ns1__Campaign* ToSoapCampaign(FieldMask mask) const;
  // Frees a message made by ToSoapCampaign; null does nothing.
  static void DeleteSoapCampaign(cs::ns1__Campaign* campaign);
  // Takes languages, countries, the complex-geo flag and the network
  // choices from a service message; sets no mask bit.
  void SetTargetingFromSOAP(const cs::ns1__Campaign* campaign);

  // A new list of the comma-separated pieces of |text|, null for empty text.
  static std::vector<std::string>* Split(const std::string& text);
  // The pieces sorted by bytes and joined with ','; empty for null.
  static std::string Join(const std::vector<std::string>* pieces);

  // Lists compare by their pieces, in any order.
  bool HasSameTargeting(const RyxCampaignItem& other) const;
  // Ended or Deleted.
  bool StatusSimilarToDeleted() const;

  bool TargetsChina() const;
  // Whether separate content bids will be on once the upload is done;
  // |unposted| (may be null) says whether this version will stay unposted.
  bool AfterPostContentBiddingEnabled(Statements* statements, const bool* unposted) const;

  // ---- Fields -------------------------------------------------------------
  int32_t campaign_id() const { return campaign_id_; }
  void set_campaign_id(int32_t id) { campaign_id_ = id; }
  const std::string& name() const { return name_; }
  void set_name(const std::string& name) {
    name_ = name;
    AddToFieldMask(kNameBit);
  }
  int64_t daily_budget() const { return daily_budget_; }
  void set_daily_budget(int64_t budget) {
    daily_budget_ = budget;
    AddToFieldMask(kDailyBudgetBit);
  }
  int32_t start_date() const { return start_date_; }
  void set_start_date(int32_t date) {
    start_date_ = date;
    AddToFieldMask(kStartDateBit);
  }
  int32_t end_date() const { return end_date_; }
  void set_end_date(int32_t date) {
    end_date_ = date;
    AddToFieldMask(kEndDateBit);
  }
  int32_t opt_in_search() const { return opt_in_search_; }
  void set_opt_in_search(int32_t choice) {
    opt_in_search_ = choice;
    AddToFieldMask(kOptInSearchBit);
  }
  bool opt_in_content() const { return opt_in_content_; }
  void set_opt_in_content(bool on) {
    opt_in_content_ = on;
    AddToFieldMask(kOptInContentBit);
  }
  bool enable_content_bids() const { return enable_content_bids_; }
  void set_enable_content_bids(bool on) {
    enable_content_bids_ = on;
    AddToFieldMask(kEnableContentBidsBit);
  }
  int32_t status() const { return status_; }
  void set_status(int32_t status) {
    status_ = status;
    AddToFieldMask(kStatusBit);
  }
  const std::string& languages() const { return languages_; }
  void set_languages(const std::string& text) {
    languages_ = text;
    AddToFieldMask(kLanguagesBit);
  }
  const std::string& countries() const { return countries_; }
  // Leaves complexGeoTarget as it is.
  void set_countries(const std::string& text) {
    countries_ = text;
    AddToFieldMask(kCountriesBit);
  }
  bool complex_geo_target() const { return complex_geo_target_; }
  // No bit: the flag is read from the service, never edited.
  void set_complex_geo_target(bool complex) { complex_geo_target_ = complex; }
  int32_t targeting() const { return targeting_; }
  // No bit: targeting is written only by insert and UpdateCampaignTargeting.
  void set_targeting(int32_t targeting) { targeting_ = targeting; }

 private:
  // The validity class of the stored row (IsValidCampaign), -1 when unknown.
  int32_t StoredValidity(Statements* statements) const;

  int32_t campaign_id_;
  std::string name_;
  int64_t daily_budget_;
  int32_t start_date_;
  int32_t end_date_;
  int32_t opt_in_search_;
  bool opt_in_content_;
  bool enable_content_bids_;
  int32_t status_;
  std::string languages_;
  std::string countries_;
  bool complex_geo_target_;
  int32_t targeting_;
};

#endif  // STORE_RYX_CAMPAIGN_ITEM_H_
