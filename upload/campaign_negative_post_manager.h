// Posting of the negative keywords and websites of whole campaigns. The
// service keeps them as one list per campaign, so they go campaign by
// campaign: the local changes are applied to the rows and to a ledger of
// the campaign's new list, what the service holds already is merged in
// (getCampaignNegativeCriteria), and the whole list is sent
// (setCampaignNegativeCriteria). A refused item keeps its finding and the
// campaign is sent again without it; a repetition that would send the
// refused list again ends the campaign instead, its items failed.
//
// A negative moved to another campaign goes as a move of an ad group's
// criterion does: its copy is added to the new campaign's list first, and
// only then is it taken off the old campaign's list, in the same run; the
// move is counted once, with that removal. A campaign processed before the
// new side of its move keeps the old copy and is processed again at the
// end for it.
//
// Upload thread only, over that thread's own Statements; the report is the
// only thing shared with another thread. Nothing here returns a failure:
// outcomes go to the report (counts, error code) and the rows. Each
// campaign's changes commit with its successful set call and roll back
// otherwise.
#ifndef UPLOAD_CAMPAIGN_NEGATIVE_POST_MANAGER_H_
#define UPLOAD_CAMPAIGN_NEGATIVE_POST_MANAGER_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/items/statements.h"

class AbstractCriterionItem;
class ns1__ApiException;
class RyxDbItem;
class RyxKeywordItem;
class RyxWebsiteItem;
class RyxSoapHeader;
class SuccessTracker;
class UploadReport;
class ViolationHandler;
namespace crits {
class Criterion;
class ns1__Criterion;
}  // namespace crits
template <class Proxy>
class ProxyWrapper;

class CampaignNegativePostManager {
 public:
  // The campaign's list in the making: the records to send, with the local
  // id of each (-1 for one that came from the service). The first decision
  // on a key stands: a key added or removed once is not added again.
  class ActionLedger {
   public:
    ActionLedger() = default;
    virtual ~ActionLedger() = default;
    ActionLedger(const ActionLedger&) = delete;
    ActionLedger& operator=(const ActionLedger&) = delete;

    // Records |item| (a criterion of the ledger's kind) as added, building
    // its record, or as removed.
    virtual void Add(const AbstractCriterionItem* item, bool add) = 0;

    const std::vector<crits::ns1__Criterion*>& records() const { return records_; }
    const std::vector<int32_t>& local_ids() const { return local_ids_; }
    // The keys of the added records, in order: what the list says.
    const std::vector<std::string>& added_keys() const { return added_order_; }

   protected:
    // Applies the rule to |key|; true when the item is to be appended.
    bool Decide(const std::string& key, bool add);
    void Append(crits::ns1__Criterion* record, int32_t local_id);

    std::vector<crits::ns1__Criterion*> records_;
    std::vector<int32_t> local_ids_;

   private:
    std::set<std::string> added_;
    std::set<std::string> removed_;
    std::vector<std::string> added_order_;
  };

  // Keys: (text, match type).
  class KeywordLedger : public ActionLedger {
   public:
    ~KeywordLedger() override;
    void Add(const AbstractCriterionItem* item, bool add) override;
  };

  // Keys: the URL.
  class WebsiteLedger : public ActionLedger {
   public:
    ~WebsiteLedger() override;
    void Add(const AbstractCriterionItem* item, bool add) override;
  };

  // None is owned; all outlive the manager.
  CampaignNegativePostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report);

  // The whole pass over every campaign with changed negatives. Does nothing
  // when the report is cancelled or already holds an error; a stop code
  // becomes the report's error and ends the pass.
  void PostChanges();

 private:
  using Campaigns = std::set<std::pair<int32_t, int32_t>>;  // (local id, service id)

  // Enters the campaigns of the candidate rows of |entry| into |campaigns|,
  // and a moved row's old campaign too; a changed negative of a campaign
  // not on the service (its add failed) is entered into |not_added|
  // instead.
  void RunDownAffectedCampaigns(Statements::Entry entry, AbstractCriterionItem* item,
                                Campaigns* campaigns, SuccessTracker* not_added);
  // The negatives of |not_added| each carry |handler|'s warning naming
  // their campaign and are counted failed. Inside the rundown's
  // transaction, which commits before any call.
  void NoteCampaignNotAdded(const ViolationHandler& handler, SuccessTracker* not_added);
  // Applies the change of the row |local_id| to the rows and to |ledger|,
  // entering it into |tracker| under |campaign_id| unless it was counted
  // already in |counted|. A moved-in copy whose old copy is still to go
  // enters |waiting|: a success does not count it, the removal does.
  void AnalyzeActionableItem(AbstractCriterionItem* item, int32_t local_id, int32_t campaign_id,
                             const std::set<int32_t>& counted, SuccessTracker* tracker,
                             ActionLedger* ledger, std::set<int32_t>* waiting);
  // Whether this attempt sends the change of the actionable row |local_id|:
  // not the old copy of a move whose new copy is not on the service yet
  // (|deferred| is then set), and with |old_copies_only| nothing but the
  // old copies of moves whose new copies are.
  bool SendsNow(AbstractCriterionItem* item, int32_t local_id, bool old_copies_only,
                bool* deferred);
  // Posts one campaign, attempt after attempt, as SendsNow picks its rows;
  // false when the pass ends.
  bool PostCampaign(int32_t local_id, int32_t service_id, const ViolationHandler& keywords,
                    const ViolationHandler& websites, bool old_copies_only, bool* deferred);

  // The steps of one attempt at a campaign; defined with the manager.
  struct Progress;
  struct Attempt;
  enum class AttemptOutcome { kCampaignDone, kPassEnds, kSendAgain };

  // Reads the campaign's actionable keyword and website rows that this
  // attempt sends (SendsNow), in id order; false when there are none.
  bool ReadActionableRows(int32_t local_id, bool old_copies_only, RyxKeywordItem* keyword,
                          RyxWebsiteItem* website, std::vector<int32_t>* keyword_ids,
                          std::vector<int32_t>* website_ids, bool* deferred);
  // Reads what the service holds, merges it into the attempt's list, sends
  // the list and sorts out a refusal.
  AttemptOutcome SendAttempt(int32_t service_id, const ViolationHandler& keywords,
                             const ViolationHandler& websites, Progress* progress,
                             Attempt* attempt);
  // Adds the campaign's list on the service to the attempt's ledgers;
  // returns the call's result.
  int MergeServiceList(int32_t service_id, ProxyWrapper<crits::Criterion>* proxy, Attempt* attempt);
  // Sends the attempt's list as the campaign's whole list; returns the
  // call's result.
  int SendList(int32_t service_id, ProxyWrapper<crits::Criterion>* proxy, Attempt* attempt);
  // Writes the findings of a refused list to the rows; kSendAgain when the
  // campaign is to be sent again without the refused items.
  AttemptOutcome SortOutViolations(const ns1__ApiException* fault, const ViolationHandler& keywords,
                                   const ViolationHandler& websites, Progress* progress,
                                   Attempt* attempt);
  // Counts what the trackers still hold, failed or not, and commits.
  AttemptOutcome FinishAttempt(Attempt* attempt, bool failed);

  // Whether |item|, a negative of its campaign, is an add or an edit that
  // is held back because the campaign is deleted
  // (Statements::HeldBackUnderDeletedParent), answered once per campaign
  // and run. A
  // store failure stops the run with the store's code and answers true.
  bool HeldBack(const AbstractCriterionItem* item);

  Statements* statements_;
  RyxSoapHeader* header_;
  UploadReport* report_;
  // HeldBack's answers by campaign local id.
  Statements::DeletedParents deleted_campaigns_;
};

#endif  // UPLOAD_CAMPAIGN_NEGATIVE_POST_MANAGER_H_
