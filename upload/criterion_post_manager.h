// Posting of keywords and websites of ad groups: removeCriteria for
// deletions, addCriteria for new items, updateCriteria for in-place edits,
// each update batch followed by a re-read of its criteria (getCriteria per
// ad group), which copies the status the service gives into the rows.
//
// Upload thread only (see RyxPostManager).
#ifndef UPLOAD_CRITERION_POST_MANAGER_H_
#define UPLOAD_CRITERION_POST_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "critsCriterionProxy.h"
#include "service/proxy_wrapper.h"
#include "store/items/abstract_criterion_item.h"
#include "upload/ryx_post_manager.h"

class AbstractCriterionItem;

class CriterionPostManager : public RyxPostManager {
 public:
  using Record = crits::ns1__Criterion;
  using InsertHelperFunc = std::function<void(RyxDbItem*, const Record*)>;

  // The criteria of one ad group in the current update batch.
  struct SingleAdGroupUpdates {
    std::vector<LONG64> criterion_ids;
    std::map<LONG64, int32_t> local_ids;
  };

  // |destroy| frees the kind's records. See RyxPostManager for the rest.
  CriterionPostManager(Statements* statements, RyxSoapHeader* header, UploadReport* report,
                       ViolationHandler* handler, void (*destroy)(Record*));
  ~CriterionPostManager() override;

 protected:
  // Copies what the service decides of an added or updated criterion into
  // its item.
  virtual InsertHelperFunc GetInsertHelperFunc() const = 0;
  // A new, empty item of the kind, owned by the caller.
  virtual AbstractCriterionItem* GetNewCriterionItem() const = 0;

  void QueueDelete(RyxDbItem* item) override;
  void ClearDeletes() override;
  int DoDeletes(int32_t parent, FailedSet* failed) override;
  void QueueUpdate(RyxDbItem* item, FieldMask mask) override;
  void ClearUpdates() override;
  int DoUpdates(FailedSet* failed) override;
  void QueueInsert(RyxDbItem* item) override;
  void ClearInserts() override;
  int DoInserts(int32_t parent, FailedSet* failed) override;

  ProxyWrapper<crits::Criterion>* proxy() { return &proxy_; }

  // Writes into |key| what makes a criterion of the service the same item
  // as a local one of the kind (a local one is compared through the record
  // it would be sent as); false, with |key| empty, for a record of another
  // kind.
  virtual bool MatchKey(const Record* record, std::string* key) const = 0;

  // The live criteria of the ad group |parent| (getAllCriteria), by the
  // hash of their MatchKey; whether a row holds one is asked only of a
  // listed criterion that an item's key meets.
  int ListServiceItems(int32_t parent) override;
  // Frees the listing's records with everything else the proxy's calls read.
  void ForgetServiceItems() override;
  int64_t TakeServiceMatch(RyxDbItem* item) override;
  bool HoldsServiceItems() const override { return untaken_ > 0; }
  RyxDbItem* TakeServiceVersion() override { return service_version_.release(); }
  int32_t LocalCampaignOf(const RyxDbItem* item) const override {
    return CampaignOfAdGroup(item->LocalParentId());
  }
  int32_t LocalAdGroupOf(const RyxDbItem* item) const override { return item->LocalParentId(); }

 private:
  // One listed criterion under the hash of its MatchKey; its record is
  // null once taken, or once found held by a row.
  struct Listed {
    size_t hash;
    const Record* record;
  };

  // Reads the batch's criteria back, ad group by ad group.
  void RereadUpdates();
  // The first listed criterion, in listing order, whose MatchKey is |key|
  // and that no row holds, taken; null for none.
  const Record* TakeListed(const std::string& key);

  // What ListServiceItems read, ordered by hash and, within one hash, as
  // listed; the records live in the proxy's context until
  // ForgetServiceItems or the next listing.
  std::vector<Listed> service_items_;
  // How many of them are not taken yet.
  size_t untaken_ = 0;
  // The service's version of the last match, for TakeServiceVersion.
  std::unique_ptr<AbstractCriterionItem> service_version_;
  std::vector<LONG64> delete_ids_;
  std::vector<int32_t> delete_local_ids_;
  std::vector<Record*> update_batch_;
  std::vector<LONG64> update_ids_;
  std::vector<int32_t> update_local_ids_;
  std::map<int32_t, SingleAdGroupUpdates> updates_by_ad_group_;
  std::vector<Record*> insert_batch_;
  std::vector<int32_t> insert_local_ids_;
  void (*destroy_)(Record*);
  ProxyWrapper<crits::Criterion> proxy_;
};

#endif  // UPLOAD_CRITERION_POST_MANAGER_H_
