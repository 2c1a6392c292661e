// The stored item of a criterion: a keyword (RyxKeywordItem) or a website,
// a site placement (RyxWebsiteItem). A criterion either belongs to an ad
// group (positive, or negative when its negative flag is set) or is a
// campaign negative: a negative keyword or site of a whole campaign, stored
// in the same tables with no ad group and with the campaign-negative flag
// set. The flag chooses which parent ids the parent accessors use.
//
// Failures: MakeFromSoap gives null for a null message; the rest as
// RyxDbItem. Threads: as RyxDbItem; DoLocalValidation acts only on the
// user-interface thread.
#ifndef STORE_ABSTRACT_CRITERION_ITEM_H_
#define STORE_ABSTRACT_CRITERION_ITEM_H_

#include <cstdint>
#include <string>

#include "store/items/ryx_db_item.h"

namespace crits {
class ns1__Criterion;
}
namespace cs {
class ns1__Criterion;
}

class AbstractCriterionItem : public RyxDbItem {
 public:
  // The service's review state of a criterion (not edited locally).
  enum Status : int32_t {
    STATUS_NORMAL = 0,
    STATUS_IN_TRIAL = 1,
    STATUS_ON_HOLD = 2,
    STATUS_DISABLED = 3,
    STATUS_DISAPPROVED = 4,
    STATUS_DELETED = 5,
  };

  // Field bits shared by both kinds.
  static constexpr FieldMask kDestinationUrlField = 0x1;
  static constexpr FieldMask kExemptionRequestField = 0x2;
  static constexpr FieldMask kPausedField = 0x4;

  ~AbstractCriterionItem() override;

  // ---- Slots of RyxDbItem common to both kinds ---------------------------

  int64_t NonLocalId() const override { return criterion_id_; }
  void SetNonLocalId(int64_t id) override { criterion_id_ = id; }
  // The campaign's ids for a campaign negative, else the ad group's.
  int32_t LocalParentId() const override;
  void SetLocalParentId(int32_t id) override;
  int32_t NonLocalParentId() const override;
  void SetNonLocalParentId(int32_t id) override;
  // A criterion that the service holds deleted is removed outright.
  void LogicalDelete(Statements* statements) override;
  // Criteria have no children.
  void SetChildrensRemoteParent(Statements* statements) override;
  void CopyChildren(ItemChangeRules* db, Statements* statements, RyxDbItem* source) override;
  // Marks the row found and drops its probably-not-on-server code, which
  // matters after a refresh marked rows not found. The result is always
  // false. A null manager does nothing.
  bool ExtraDownloadWork(Statements* statements, DownloadJob* manager) override;
  // A campaign negative counts on its campaign; any other criterion on its
  // ad group and that ad group's campaign.
  void NoteUpdates(Statements* statements, UpdateTracker* tracker) override;
  // Accepts the parent (campaign of a campaign negative, else ad group)
  // when it is a pending new proposal.
  void AcceptAncestors(ItemChangeRules* db, Statements* statements) override;
  // NORMAL with status Deleted: a Disabled criterion still stands.
  bool DeletedOnService() const override { return state() == NORMAL && status_ == STATUS_DELETED; }

  // ---- Slots of the criterion kinds ----------------------------------------

  // 43: removes the kind's probably-not-on-server code.
  virtual void ClearProbablyNot(Statements* statements) = 0;
  // 44: whether the bid is 0 (the ad group's default applies).
  virtual bool HasDefaultBid() const = 0;
  // 45: a new message for the criterion service, owned by the caller and
  // freed with the kind's DeleteSoap function. Never null. The mask is not
  // consulted: every field is sent.
  virtual crits::ns1__Criterion* ToSoapCriterion(FieldMask mask) const = 0;
  // 46: marks the row found: the base row when the item has one, else its
  // own.
  virtual void NoteFoundHelper(Statements* statements) = 0;

  // ---- Conversions --------------------------------------------------------

  // A new keyword or website from a message of the criterion service or of
  // the campaign service, in |state| under the ad group |local_ad_group_id|.
  // The kind is the message's own class; a message of the base class is a
  // keyword when its criterionType is "Keyword", else a website, and has
  // none of the kind's own values. Null for a null message.
  static AbstractCriterionItem* MakeFromSoap(const crits::ns1__Criterion* criterion, State state,
                                             int32_t local_ad_group_id);
  static AbstractCriterionItem* MakeFromSoap(const cs::ns1__Criterion* criterion, State state,
                                             int32_t local_ad_group_id);
  // A new campaign negative of the campaign |local_campaign_id| (service id
  // |campaign_id|): negative whatever the message says, with no destination
  // URL, exemption request, status or bid. Null for a null message.
  static AbstractCriterionItem* MakeCampaignNegativeFromSoap(const crits::ns1__Criterion* criterion,
                                                             State state, int32_t local_campaign_id,
                                                             int32_t campaign_id);

  // ---- Fields --------------------------------------------------------------

  int64_t criterion_id() const { return criterion_id_; }
  void set_criterion_id(int64_t id) { criterion_id_ = id; }
  bool is_campaign_negative() const { return campaign_negative_; }
  void set_campaign_negative(bool campaign_negative) { campaign_negative_ = campaign_negative; }
  int32_t local_ad_group_id() const { return local_ad_group_id_; }
  void set_local_ad_group_id(int32_t id) { local_ad_group_id_ = id; }
  int32_t ad_group_id() const { return ad_group_id_; }
  void set_ad_group_id(int32_t id) { ad_group_id_ = id; }
  int32_t local_campaign_id() const { return local_campaign_id_; }
  void set_local_campaign_id(int32_t id) { local_campaign_id_ = id; }
  int32_t campaign_id() const { return campaign_id_; }
  void set_campaign_id(int32_t id) { campaign_id_ = id; }
  const std::string& destination_url() const { return destination_url_; }
  void set_destination_url(const std::string& url);
  bool negative() const { return negative_; }
  void set_negative(bool negative) { negative_ = negative; }
  bool paused() const { return paused_; }
  void set_paused(bool paused);
  int32_t status() const { return status_; }
  void set_status(int32_t status) { status_ = status; }
  const std::string& exemption_request() const { return exemption_request_; }
  void set_exemption_request(const std::string& request);

 protected:
  AbstractCriterionItem();

  // The common part of building a criterion message into |message|: ids,
  // destination URL and exemption request unless negative, the negative and
  // paused flags.
  void CommonToSoap(crits::ns1__Criterion* message) const;
  // Frees what CommonToSoap allocated; the message itself stays.
  static void CommonDeleteSoap(crits::ns1__Criterion* message);

  // The change counts of a row going from |from| to |to| on its parents.
  void ApplyChangeCounts(Statements* statements, int32_t from, int32_t to);

  // The upload report line type of an IS_EDIT row from its difference
  // |mask| to the base, with the kind's bits and line types.
  struct LineTypes {
    FieldMask bid_bit;
    FieldMask identity_bits;  // text and match type, or url
    int32_t bid_changed;
    int32_t destination_url_changed;
    int32_t paused;
    int32_t resumed;
    int32_t identity_changed;
    int32_t edited;
    int32_t added;
    int32_t deleted;
  };
  int32_t LineTypeFor(const LineTypes& types, const RyxDbItem* base) const;

 private:
  template <class Bundle>
  static AbstractCriterionItem* MakeFromSoapImpl(const typename Bundle::Criterion* criterion,
                                                 State state, int32_t local_ad_group_id);

  int64_t criterion_id_;
  bool campaign_negative_;
  int32_t local_ad_group_id_;
  int32_t ad_group_id_;
  int32_t local_campaign_id_;
  int32_t campaign_id_;
  std::string destination_url_;
  bool negative_;
  bool paused_;
  int32_t status_;
  std::string exemption_request_;
};

#endif  // STORE_ABSTRACT_CRITERION_ITEM_H_
