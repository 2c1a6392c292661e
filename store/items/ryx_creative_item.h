// The stored item of a creative, a text ad: one row of the Creatives table,
// child of an ad group. An edit of any text is uploaded as a replacement
// (the old creative removed, a new one added); only the status changes in
// place. A creative whose status is Disabled counts as deleted.
//
// Failures and threads: as RyxDbItem; DoLocalValidation acts only on the
// user-interface thread.
#ifndef STORE_RYX_CREATIVE_ITEM_H_
#define STORE_RYX_CREATIVE_ITEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/items/ryx_db_item.h"
#include "store/items/ryx_item_kind.h"

namespace crs {
class ns1__Creative;
}
class UrlValidator;

class RyxCreativeItem : public RyxItemKind<RyxCreativeItem, RyxDbItem> {
 public:
  // The kind's row operations, from which RyxItemKind fills the shared
  // slots.
  static const ItemRowOps<RyxCreativeItem> kRowOps;

  // The creative's status, stored in the column "deleted".
  enum Status : int32_t {
    STATUS_ENABLED = 0,
    STATUS_DISABLED = 1,  // the creative is deleted
    STATUS_PAUSED = 2,
  };

  // The validation codes a creative sets or clears itself.
  enum Code : int {
    CREATIVE_HEADLINE_EMPTY = 4000,
    CREATIVE_HEADLINE_TOO_LONG = 4001,
    CREATIVE_DESCRIPTION1_EMPTY = 4003,
    CREATIVE_DESCRIPTION1_TOO_LONG = 4004,
    CREATIVE_DESCRIPTION2_EMPTY = 4006,
    CREATIVE_DESCRIPTION2_TOO_LONG = 4007,
    CREATIVE_DISPLAY_URL_EMPTY = 4009,
    CREATIVE_DISPLAY_URL_TOO_LONG = 4010,
    CREATIVE_DISPLAY_URL_HAS_SCHEME = 4011,
    CREATIVE_DISPLAY_URL_INVALID = 4012,
    CREATIVE_DESTINATION_URL_EMPTY = 4015,
    CREATIVE_DESTINATION_URL_TOO_LONG = 4016,
    CREATIVE_DESTINATION_URL_INVALID = 4018,
    CREATIVE_HEADLINE_BAD_KEYWORD_INSERTION = 4026,
    CREATIVE_DESCRIPTION1_BAD_KEYWORD_INSERTION = 4027,
    CREATIVE_DESCRIPTION2_BAD_KEYWORD_INSERTION = 4028,
    CREATIVE_PASSED_PCF = 4029,
    CREATIVE_POLICY_VIOLATION = 4031,
    CREATIVE_DISPLAY_URL_BAD_KEYWORD_INSERTION = 4032,
    // A text, URL or exemption request that holds a character the
    // service's XML cannot carry: such an ad cannot be sent.
    CREATIVE_TEXT_NOT_SENDABLE = 4040,
    // The service refused the whole call that carried the ad, naming none
    // of its items; its error is the code's detail. A warning, gone once
    // the ad is sent or edited.
    CREATIVE_CALL_REFUSED = 4041,
    // Not sent: its ad group is not on the service, its add having
    // failed; the detail names the ad group. A warning: the next upload
    // sends the ad after its ad group.
    CREATIVE_PARENT_NOT_ADDED = 4042,
  };

  static constexpr FieldMask kHeadlineField = 0x1;
  static constexpr FieldMask kDescription1Field = 0x2;
  static constexpr FieldMask kDescription2Field = 0x4;
  static constexpr FieldMask kDisplayUrlField = 0x8;
  static constexpr FieldMask kDestinationUrlField = 0x10;
  static constexpr FieldMask kStatusField = 0x20;
  static constexpr FieldMask kExemptionRequestField = 0x40;
  static constexpr FieldMask kTextFields = kHeadlineField | kDescription1Field |
                                           kDescription2Field | kDisplayUrlField |
                                           kDestinationUrlField;
  // Every field bit of the kind.
  static constexpr FieldMask kAllCreativeFields =
      kTextFields | kStatusField | kExemptionRequestField;

  // Ids -1, Enabled, not disapproved, empty texts.
  RyxCreativeItem();
  ~RyxCreativeItem() override;

  // ---- Slots ---------------------------------------------------------------

  int64_t NonLocalId() const override { return creative_id_; }
  // Keeps the low 32 bits.
  void SetNonLocalId(int64_t id) override { creative_id_ = static_cast<int32_t>(id); }
  int32_t LocalParentId() const override { return local_ad_group_id_; }
  void SetLocalParentId(int32_t id) override { local_ad_group_id_ = id; }
  int32_t NonLocalParentId() const override { return ad_group_id_; }
  void SetNonLocalParentId(int32_t id) override { ad_group_id_ = id; }
  // State NORMAL and status Disabled, then Update.
  void LogicalDelete(Statements* statements) override;
  RyxDbItem* ItemFromRemoteId(Statements* statements) const override;
  // The local-side row of the same ad group with the same five texts.
  RyxDbItem* ItemFromAttributes(Statements* statements) const override;
  // A creative has no children.
  void SetChildrensRemoteParent(Statements* statements) override;
  void CopyChildren(ItemChangeRules* db, Statements* statements, RyxDbItem* source) override;
  FieldMask DifferingFieldsMask(const RyxDbItem* other) const override;
  // No differing field and the same disapproved flag.
  bool HasSameFields(const RyxDbItem* other) const override;
  // The five texts and the status by their bits; the disapproved flag
  // always; the exemption request never.
  void TransferFields(const RyxDbItem* source, FieldMask mask) override;
  // A proposed edit with the same five texts takes this disapproved flag.
  void NormalizeProposedEdit(RyxDbItem* proposed_edit) const override;
  // Only when the service ad group and all five texts are unchanged.
  bool CanUpdateInPlace(const RyxDbItem* edited) const override;
  int GetUploadReportLineType(const RyxDbItem* base) const override;
  // Status Disabled.
  bool IsDisguisedDelete() const override;
  void GetValidationDetails(Statements* statements, int code,
                            std::vector<std::string>* details) const override;
  // One more update on the ad group and on its campaign.
  void NoteUpdates(Statements* statements, UpdateTracker* tracker) override;
  // Accepts the ad group when it is a pending new proposal.
  void AcceptAncestors(ItemChangeRules* db, Statements* statements) override;
  // The exemption request is not stored by an insert.
  int32_t InsertImpl(Statements* statements) override;
  int UpdateImpl(Statements* statements) override;
  int UpdateStateImpl(Statements* statements, State state) override;
  int DeleteImpl(Statements* statements) override;
  void SetUpPostProcessing(Statements* statements) override;
  // A Disabled creative keeps its codes as they are.
  void DoLocalValidation(Statements* statements) override;
  // The text ad's own row, when it holds nothing of the user's and its ad
  // group's content is no longer downloaded.
  bool DropLeftoversOfDelete(Statements* statements) override;
  bool DeletedOnService() const override { return state() == NORMAL && status_ == STATUS_DISABLED; }
  void FlagUnsendableText(Statements* statements) override;
  // Whether any of the ad's texts and URLs cannot be sent.
  bool HoldsUnsendableText() const;

  // ---- Conversions ---------------------------------------------------------

  // A new message for the creative service with every field (the mask is
  // not consulted). Owned by the caller; free it with DeleteSoapCreative.
  crs::ns1__Creative* ToSoapCreative(FieldMask mask) const;
  // Frees exactly what ToSoapCreative allocated, then the message. Null is
  // ignored.
  static void DeleteSoapCreative(crs::ns1__Creative* message);

  // The codes this creative's local validation manages, in order.
  static const std::vector<int>& CheckedCodes();
  // The managed codes whose conditions hold for this creative now, URLs
  // tested with |validator|.
  std::vector<int> ComputeValidationCodes(const UrlValidator& validator) const;

  // ---- Fields --------------------------------------------------------------

  int32_t creative_id() const { return creative_id_; }
  void set_creative_id(int32_t id) { creative_id_ = id; }
  int32_t local_ad_group_id() const { return local_ad_group_id_; }
  void set_local_ad_group_id(int32_t id) { local_ad_group_id_ = id; }
  int32_t ad_group_id() const { return ad_group_id_; }
  void set_ad_group_id(int32_t id) { ad_group_id_ = id; }
  int32_t status() const { return status_; }
  void set_status(int32_t status);
  // Set by the service; read only, no bit.
  bool disapproved() const { return disapproved_; }
  void set_disapproved(bool disapproved) { disapproved_ = disapproved; }
  const std::string& headline() const { return headline_; }
  void set_headline(const std::string& text);
  const std::string& description1() const { return description1_; }
  void set_description1(const std::string& text);
  const std::string& description2() const { return description2_; }
  void set_description2(const std::string& text);
  const std::string& display_url() const { return display_url_; }
  void set_display_url(const std::string& url);
  const std::string& destination_url() const { return destination_url_; }
  void set_destination_url(const std::string& url);
  const std::string& exemption_request() const { return exemption_request_; }
  void set_exemption_request(const std::string& request);

 private:
  bool HasSameTexts(const RyxCreativeItem& other) const;
  void ApplyChangeCounts(Statements* statements, int32_t from, int32_t to);

  int32_t creative_id_;
  int32_t local_ad_group_id_;
  int32_t ad_group_id_;
  int32_t status_;
  bool disapproved_;
  std::string headline_;
  std::string description1_;
  std::string description2_;
  std::string display_url_;
  std::string destination_url_;
  std::string exemption_request_;
};

#endif  // STORE_RYX_CREATIVE_ITEM_H_
