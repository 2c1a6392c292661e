// The stored item of a website (a site placement): one row of the Websites
// table, under an ad group or, as a campaign negative, under a campaign.
//
// Failures and threads: as RyxDbItem and AbstractCriterionItem.
#ifndef STORE_RYX_WEBSITE_ITEM_H_
#define STORE_RYX_WEBSITE_ITEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/items/criterion_kind.h"

class UrlValidator;

class RyxWebsiteItem : public CriterionKind<RyxWebsiteItem> {
 public:
  // The kind's row operations, from which RyxItemKind fills the shared
  // slots.
  static const ItemRowOps<RyxWebsiteItem> kRowOps;
  // The kind's look-ups and fields, from which CriterionKind fills the
  // criterion slots.
  static const CriterionTable<RyxWebsiteItem> kCriterionTable;

  // The validation codes a website sets or clears itself.
  enum Code : int {
    WEBSITE_PASSED_PCF = 5000,
    WEBSITE_PROBABLY_NOT_ON_SERVER = 5001,
    WEBSITE_URL_INVALID = 5002,
    WEBSITE_URL_TOO_LONG = 5003,
    WEBSITE_URL_EMPTY = 5004,
    WEBSITE_DESTINATION_URL_INVALID = 5007,
    WEBSITE_DESTINATION_URL_TOO_LONG = 5008,
    WEBSITE_MAX_CPM_NEGATIVE = 5011,
    // A URL, destination URL or exemption request that holds a character
    // the service's XML cannot carry: such an item cannot be sent.
    WEBSITE_TEXT_NOT_SENDABLE = 5020,
    // The service refused the whole call that carried the website, naming
    // none of its items; its error is the code's detail. A warning, gone
    // once the website is sent or edited.
    WEBSITE_CALL_REFUSED = 5021,
    // Not sent: its ad group is not on the service, its add having
    // failed; the detail names the ad group. A warning: the next upload
    // sends the website after its ad group.
    WEBSITE_PARENT_NOT_ADDED = 5022,
    // The same for a campaign negative, whose campaign is not on the
    // service; the detail names the campaign.
    CAMPAIGN_NEGATIVE_WEBSITE_PARENT_NOT_ADDED = 5023,
  };

  static constexpr FieldMask kMaxCpmField = 0x10;
  static constexpr FieldMask kUrlField = 0x20;
  // Every field bit of the kind.
  static constexpr FieldMask kAllWebsiteFields =
      kDestinationUrlField | kExemptionRequestField | kPausedField | kMaxCpmField | kUrlField;

  RyxWebsiteItem();
  ~RyxWebsiteItem() override;

  // ---- Slots ---------------------------------------------------------------

  // No differing field, and the same negative flag and status.
  bool HasSameFields(const RyxDbItem* other) const override;
  // Also always copies the status, which has no bit.
  void TransferFields(const RyxDbItem* source, FieldMask mask) override;
  // False for campaign negatives; else whether url and service ad group are
  // unchanged.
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
  // Whether the URL, destination URL or exemption request cannot be sent.
  bool HoldsUnsendableText() const;
  void ClearProbablyNot(Statements* statements) override;
  bool HasDefaultBid() const override { return max_cpm_ == 0; }
  crits::ns1__Criterion* ToSoapCriterion(FieldMask mask) const override;
  void NoteFoundHelper(Statements* statements) override;

  // ---- Conversions ---------------------------------------------------------

  // Frees a message made by ToSoapCriterion: exactly what it allocated,
  // then the message. Null is ignored.
  static void DeleteSoapWebsiteCriterion(crits::ns1__Criterion* message);

  // The codes this website's local validation manages, in order.
  static const std::vector<int>& CheckedCodes();
  // The managed codes whose conditions hold for this website now, URLs
  // tested with |validator|.
  std::vector<int> ComputeValidationCodes(const UrlValidator& validator) const;

  // ---- Fields --------------------------------------------------------------

  int64_t max_cpm() const { return max_cpm_; }
  void set_max_cpm(int64_t micros) { SetField(&max_cpm_, micros, kMaxCpmField); }
  const std::string& url() const { return url_; }
  void set_url(const std::string& url) { SetField(&url_, url, kUrlField); }

 private:
  int64_t max_cpm_;
  std::string url_;
};

#endif  // STORE_RYX_WEBSITE_ITEM_H_
