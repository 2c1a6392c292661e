/*
 * Sends queued deletes, updates and inserts of criteria to the service and brings the answers back
 * into the rows. Each operation queues items, makes one call for the batch and is then cleared;
 * local ids are queued in the same order as what is sent, so that results can be traced to rows.
 * Separately, ListServiceItems reads an ad group's live criteria, TakeServiceMatch uses them up
 * one by one as local items match, and ForgetServiceItems frees the memory they point into. All
 * calls share one proxy, and with it one context and one retry limit.
 */
#include "upload/criterion_post_manager.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "store/items/abstract_criterion_item.h"
#include "store/sql/fixed_statements.h"

namespace {

// Retry limit of the mutate and re-read calls.
constexpr int kAttempts = 3;

}  // namespace

// The destroy function is held as a plain pointer, so the destructor can still call it when the
// derived part of the object is already gone.
CriterionPostManager::CriterionPostManager(Statements* statements, RyxSoapHeader* header,
                                           UploadReport* report, ViolationHandler* handler,
                                           void (*destroy)(Record*))
    : RyxPostManager(statements, header, report, handler), destroy_(destroy) {
  proxy_.set_max_attempts(kAttempts);
}

// Frees records still queued. Listed records are not freed here one by one, as the proxy's context
// owns them.
CriterionPostManager::~CriterionPostManager() {
  ClearHelper(&update_batch_, destroy_);
  ClearHelper(&insert_batch_, destroy_);
}

void CriterionPostManager::QueueDelete(RyxDbItem* item) {
  delete_ids_.push_back(item->NonLocalId());
  delete_local_ids_.push_back(item->local_id());
}

void CriterionPostManager::ClearDeletes() {
  delete_ids_.clear();
  delete_local_ids_.clear();
}

// Here |parent| is the ad group's id as the service knows it, since it goes straight into the
// request.
int CriterionPostManager::DoDeletes(int32_t parent, FailedSet* failed) {
  failed->clear();
  if (delete_ids_.empty()) return ErrorCodes::kSuccess;
  crits::_ns1__removeCriteria request;
  request.adGroupId = parent;
  request.criterionIds = &delete_ids_;
  crits::_ns1__removeCriteriaResponse response;
  int result =
      proxy_.Call(*header(), &crits::Criterion::__ns1__removeCriteria, &request, &response);
  // The request only borrowed the member vector, which stays the manager's until ClearDeletes.
  request.criterionIds = nullptr;
  return ProcessNetapiResult(result, proxy_.soap, delete_local_ids_, failed);
}

// Files the item twice: as a record for the update call, and under its ad group for RereadUpdates,
// because getCriteria takes one ad group per request.
void CriterionPostManager::QueueUpdate(RyxDbItem* item, FieldMask mask) {
  auto* criterion = static_cast<AbstractCriterionItem*>(item);
  QueueHelperWithMask(criterion, &update_batch_, &AbstractCriterionItem::ToSoapCriterion, mask);
  LONG64 id = criterion->NonLocalId();
  update_ids_.push_back(id);
  update_local_ids_.push_back(criterion->local_id());
  SingleAdGroupUpdates& group = updates_by_ad_group_[criterion->NonLocalParentId()];
  group.criterion_ids.push_back(id);
  group.local_ids[id] = criterion->local_id();
}

// The groups must be emptied along with the batch, or the next re-read would ask for criteria of
// an earlier one.
void CriterionPostManager::ClearUpdates() {
  ClearHelper(&update_batch_, destroy_);
  update_ids_.clear();
  update_local_ids_.clear();
  updates_by_ad_group_.clear();
}

// One batch may span several ad groups. A failed update returns before the re-read and the commit.
int CriterionPostManager::DoUpdates(FailedSet* failed) {
  failed->clear();
  if (update_batch_.empty()) return ErrorCodes::kSuccess;
  crits::_ns1__updateCriteria request;
  request.Criteria = &update_batch_;
  crits::_ns1__updateCriteriaResponse response;
  int result =
      proxy_.Call(*header(), &crits::Criterion::__ns1__updateCriteria, &request, &response);
  request.Criteria = nullptr;
  result = ProcessNetapiResult(result, proxy_.soap, update_local_ids_, failed);
  if (result != ErrorCodes::kSuccess) return result;
  // Gives no result: a failed re-read does not turn an applied update into a failure.
  RereadUpdates();
  return Commit();
}

void CriterionPostManager::ForgetServiceItems() {
  service_items_.clear();
  untaken_ = 0;
  // Nothing that earlier calls read is pointed to any more: freed, so that
  // the listings of one run do not pile up in the context.
  if (proxy_.soap) {
    // Class instances go first, then the context's remaining data, which is the order gSOAP
    // requires. Any record pointer from an earlier call is invalid after this.
    soap_destroy(proxy_.soap);
    soap_end(proxy_.soap);
  }
}

// The old listing is dropped before the call, so after a failure the list is empty rather than
// stale.
int CriterionPostManager::ListServiceItems(int32_t parent) {
  ForgetServiceItems();
  crits::_ns1__getAllCriteria request;
  request.adGroupId = parent;
  crits::_ns1__getAllCriteriaResponse response;
  int result =
      proxy_.Call(*header(), &crits::Criterion::__ns1__getAllCriteria, &request, &response);
  if (result != ErrorCodes::kSuccess) return result;
  // No list at all is an empty listing.
  if (!response.getAllCriteriaReturn) return ErrorCodes::kSuccess;
  std::string key;
  for (const Record* record : *response.getAllCriteriaReturn) {
    // Ids must be positive, as TakeServiceMatch returns -1 for no match.
    if (!record || record->id <= 0) continue;
    // A deleted criterion is never taken for this copy's add; a Disabled
    // one still stands.
    if (record->status && *record->status == crits::ns1__CriterionStatus__Deleted) continue;
    // MatchKey also filters by kind: a record of another kind gets no entry.
    if (MatchKey(record, &key)) service_items_.push_back({std::hash<std::string>()(key), record});
  }
  // Stable: of equal items the first listed is taken first.
  std::stable_sort(service_items_.begin(), service_items_.end(),
                   [](const Listed& a, const Listed& b) { return a.hash < b.hash; });
  untaken_ = service_items_.size();
  return ErrorCodes::kSuccess;
}

// The search relies on the order by hash. With hashes 3, 7, 7, 9 and a key of hash 7 it starts at
// the second entry, looks at two and stops at 9. Taken entries keep their hash, so the order holds
// as records are used up.
const CriterionPostManager::Record* CriterionPostManager::TakeListed(const std::string& key) {
  const size_t hash = std::hash<std::string>()(key);
  auto it =
      std::lower_bound(service_items_.begin(), service_items_.end(), hash,
                       [](const Listed& listed, size_t value) { return listed.hash < value; });
  std::string listed_key;
  for (; it != service_items_.end() && it->hash == hash; ++it) {
    const Record* record = it->record;
    // Another key of the same hash is no match.
    if (!record || !MatchKey(record, &listed_key) || listed_key != key) continue;
    // Used up before the row check, so a criterion that a row holds is not looked at again. If two
    // listed criteria share the key and a row holds the first, both are used up and the second is
    // returned.
    it->record = nullptr;
    --untaken_;
    // A criterion a row holds is this copy's own, never another's add.
    if (!RowHolds(kCountCriteriaWithServiceId, record->id)) return record;
  }
  return nullptr;
}

int64_t CriterionPostManager::TakeServiceMatch(RyxDbItem* item) {
  auto* criterion = static_cast<AbstractCriterionItem*>(item);
  Record* wanted = criterion->ToSoapCriterion(kAllFieldsMask);
  std::string key;
  const bool keyed = wanted && MatchKey(wanted, &key);
  // The record was built only to derive the key, which is a copy, so it can be freed before the
  // search.
  if (wanted) destroy_(wanted);
  const Record* record = keyed ? TakeListed(key) : nullptr;
  if (!record) return -1;
  // Built from the service's record as a separate item; the campaign and ad group ids are then
  // carried over from the local item.
  service_version_.reset(
      AbstractCriterionItem::MakeFromSoap(record, EDITED, criterion->local_ad_group_id()));
  if (service_version_) {
    service_version_->set_local_campaign_id(criterion->local_campaign_id());
    service_version_->set_campaign_id(criterion->campaign_id());
    service_version_->set_ad_group_id(criterion->ad_group_id());
  }
  GetInsertHelperFunc()(item, record);
  return record->id;
}

void CriterionPostManager::RereadUpdates() {
  InsertHelperFunc helper = GetInsertHelperFunc();
  for (auto& group : updates_by_ad_group_) {
    crits::_ns1__getCriteria request;
    request.adGroupId = group.first;
    request.criterionIds = &group.second.criterion_ids;
    crits::_ns1__getCriteriaResponse response;
    int result = proxy_.Call(*header(), &crits::Criterion::__ns1__getCriteria, &request, &response);
    request.criterionIds = nullptr;
    // A failed re-read leaves the rows as the update wrote them.
    if (result != ErrorCodes::kSuccess || !response.getCriteriaReturn) continue;
    // One item serves the whole group, refilled from the store for each record.
    std::unique_ptr<AbstractCriterionItem> item(GetNewCriterionItem());
    for (const Record* record : *response.getCriteriaReturn) {
      if (!record) continue;
      // Matched by service id, not by position, so an answer that is shorter or in another order
      // still reaches the right rows.
      auto local = group.second.local_ids.find(record->id);
      if (local == group.second.local_ids.end()) {
        fputs(
            "In CriterionPostManager operations, the NetAPI somehow returned a keyword that "
            "we didn't ask for.\n",
            stderr);
        continue;
      }
      item->set_local_id(local->second);
      // Loaded before the helper runs, so that Update writes the stored values back for whatever
      // the helper leaves alone.
      if (!item->FillFromLocalId(statements())) continue;
      helper(item.get(), record);
      item->Update(statements());
    }
  }
}

void CriterionPostManager::QueueInsert(RyxDbItem* item) {
  auto* criterion = static_cast<AbstractCriterionItem*>(item);
  QueueHelper(criterion, &insert_batch_, &AbstractCriterionItem::ToSoapCriterion);
  insert_local_ids_.push_back(criterion->local_id());
}

void CriterionPostManager::ClearInserts() {
  ClearHelper(&insert_batch_, destroy_);
  insert_local_ids_.clear();
}

// The request itself names no ad group; |parent| is used only afterwards, when UpdateIds gives the
// new ids to the rows.
int CriterionPostManager::DoInserts(int32_t parent, FailedSet* failed) {
  failed->clear();
  if (insert_batch_.empty()) return ErrorCodes::kSuccess;
  crits::_ns1__addCriteria request;
  request.newCriteria = &insert_batch_;
  crits::_ns1__addCriteriaResponse response;
  // An add whose answer was lost may have been applied: it is not sent
  // again, or the service would hold the item twice. Throttling and an
  // expired ticket are still retried, as they are refused before anything
  // is applied.
  proxy_.set_max_attempts(1);
  int result = proxy_.Call(*header(), &crits::Criterion::__ns1__addCriteria, &request, &response);
  // Restored before any return, as deletes, updates and listings go through the same proxy.
  proxy_.set_max_attempts(kAttempts);
  request.newCriteria = nullptr;
  result = ProcessNetapiResult(result, proxy_.soap, insert_local_ids_, failed, true);
  if (result != ErrorCodes::kSuccess) return result;
  return UpdateIds<Record>(parent, insert_local_ids_, response.addCriteriaReturn,
                           GetInsertHelperFunc());
}
