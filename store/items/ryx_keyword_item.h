// The stored item of a keyword: one row of the Keywords table, under an ad
// group or, as a campaign negative, under a campaign.
//
// Failures and threads: as RyxDbItem and AbstractCriterionItem.
#ifndef STORE_RYX_KEYWORD_ITEM_H_
#define STORE_RYX_KEYWORD_ITEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/items/criterion_kind.h"

class UrlValidator;

class RyxKeywordItem : public CriterionKind<RyxKeywordItem> {
 public:
  // The kind's row operations, from which RyxItemKind fills the shared
  // slots.
  static const ItemRowOps<RyxKeywordItem> kRowOps;
  // The kind's look-ups and fields, from which CriterionKind fills the
  // criterion slots.
  static const CriterionTable<RyxKeywordItem> kCriterionTable;

  enum MatchType : int32_t {
    MATCH_BROAD = 0,
    MATCH_EXACT = 1,
    MATCH_PHRASE = 2,
  };

  // The validation codes a keyword sets or clears itself.
  enum Code : int {
    KEYWORD_TEXT_TOO_LONG = 3000,
    KEYWORD_TOO_MANY_WORDS = 3001,
    KEYWORD_TEXT_BAD_FIRST_CHARACTER = 3003,
    KEYWORD_TEXT_EMPTY = 3004,
    KEYWORD_MAX_CPC_NEGATIVE = 3007,
    KEYWORD_MAX_CPC_BELOW_MIN_CPC = 3009,
    KEYWORD_DESTINATION_URL_INVALID = 3012,
    KEYWORD_DESTINATION_URL_TOO_LONG = 3013,
    KEYWORD_PASSED_PCF = 3015,
    KEYWORD_PROBABLY_NOT_ON_SERVER = 3019,
    // A text, destination URL or exemption request that holds a character
    // the service's XML cannot carry (a control character, a byte that is
    // not UTF-8): such an item cannot be sent.
    KEYWORD_TEXT_NOT_SENDABLE = 3020,
    // The service refused the whole call that carried the keyword, naming
    // none of its items; its error is the code's detail. A warning, gone
    // once the keyword is sent or edited.
    KEYWORD_CALL_REFUSED = 3021,
    // Not sent: its ad group is not on the service, its add having
    // failed; the detail names the ad group. A warning: the next upload
    // sends the keyword after its ad group.
    KEYWORD_PARENT_NOT_ADDED = 3022,
    // The same for a campaign negative, whose campaign is not on the
    // service; the detail names the campaign.
    CAMPAIGN_NEGATIVE_PARENT_NOT_ADDED = 3023,
  };

  static constexpr FieldMask kTextField = 0x10;
  static constexpr FieldMask kMatchTypeField = 0x20;
  static constexpr FieldMask kMaxCpcField = 0x40;
  // Every field bit of the kind.
  static constexpr FieldMask kAllKeywordFields = kDestinationUrlField | kExemptionRequestField |
                                                 kPausedField | kTextField | kMatchTypeField |
                                                 kMaxCpcField;

  RyxKeywordItem();
  ~RyxKeywordItem() override;

  // ---- Slots ---------------------------------------------------------------

  // No differing field, and the same negative flag, status and minimum bid.
  bool HasSameFields(const RyxDbItem* other) const override;
  // Also always copies the status and the minimum bid, which have no bit.
  void TransferFields(const RyxDbItem* source, FieldMask mask) override;
  // False for campaign negatives; else whether text, match type and service
  // ad group are unchanged.
  bool CanUpdateInPlace(const RyxDbItem* edited) const override;
  int GetUploadReportLineType(const RyxDbItem* base) const override;
  void GetValidationDetails(Statements* statements, int code,
                            std::vector<std::string>* details) const override;
  int32_t InsertImpl(Statements* statements) override;
  int UpdateImpl(Statements* statements) override;
  int UpdateStateImpl(Statements* statements, State state) override;
  int DeleteImpl(Statements* statements) override;
  void SetUpPostProcessing(Statements* statements) override;
  void DoLocalValidation(Statements* statements) override;
  void FlagUnsendableText(Statements* statements) override;
  // Compares with |stored| where it is a keyword of this local id; else
  // as UpdateImpl.
  int UpdateOverImpl(Statements* statements, const RyxDbItem& stored) override;
  // Whether the text, destination URL or exemption request cannot be sent.
  bool HoldsUnsendableText() const;
  void ClearProbablyNot(Statements* statements) override;
  bool HasDefaultBid() const override { return max_cpc_ == 0; }
  crits::ns1__Criterion* ToSoapCriterion(FieldMask mask) const override;
  void NoteFoundHelper(Statements* statements) override;

  // ---- Conversions ---------------------------------------------------------

  // A new keyword message for a campaign negative: as ToSoapCriterion
  // without the bid. Owned by the caller; free it with
  // DeleteSoapKeywordCriterion.
  crits::ns1__Criterion* ToSoapCampaignNegative(FieldMask mask) const;
  // Frees a message made by ToSoapCriterion or ToSoapCampaignNegative:
  // exactly what they allocated, then the message. Null is ignored.
  static void DeleteSoapKeywordCriterion(crits::ns1__Criterion* message);

  // The codes this keyword's local validation manages, in order.
  static const std::vector<int>& CheckedCodes();
  // The managed codes whose conditions hold for this keyword now, URLs
  // tested with |validator|.
  std::vector<int> ComputeValidationCodes(const UrlValidator& validator) const;

  // ---- Fields --------------------------------------------------------------

  int64_t max_cpc() const { return max_cpc_; }
  void set_max_cpc(int64_t micros) { SetField(&max_cpc_, micros, kMaxCpcField); }
  int32_t match_type() const { return match_type_; }
  void set_match_type(int32_t match_type) { SetField(&match_type_, match_type, kMatchTypeField); }
  const std::string& text() const { return text_; }
  void set_text(const std::string& text) { SetField(&text_, text, kTextField); }
  // The service's minimum bid; read only, no bit.
  int64_t min_cpc() const { return min_cpc_; }
  void set_min_cpc(int64_t micros) { min_cpc_ = micros; }

 private:
  crits::ns1__Criterion* BuildMessage(bool with_bid) const;
  // The steps of an update: the local checks of a changed row, which
  // write its codes but not the row; then the row's write, compared with
  // |stored| (the row as the file holds it; null when there is none).
  void PrepareUpdate(Statements* statements);
  int WriteUpdate(Statements* statements, const RyxKeywordItem* stored);

  int64_t max_cpc_;
  int32_t match_type_;
  std::string text_;
  int64_t min_cpc_;
};

#endif  // STORE_RYX_KEYWORD_ITEM_H_
