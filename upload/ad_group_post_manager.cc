/*
 * Turns ad group rows into service records, sends them as one update batch or as one insert batch
 * per campaign, and passes the answers to the inherited result handling. Each batch is a pair of
 * parallel vectors, records and local ids, so that a position in an answer leads back to its row.
 * A separate path lists a campaign's ad groups on the service and matches them to rows by name,
 * which shows whether a row was already added.
 */
#include "upload/ad_group_post_manager.h"

#include "store/items/downloaded_items.h"
#include "store/sql/fixed_statements.h"
#include "upload/ad_group_violation_line_translator.h"

namespace {

constexpr int kAttempts = 3;

}  // namespace

AdGroupPostManager::AdGroupPostManager(Statements* statements, RyxSoapHeader* header,
                                       UploadReport* report)
    : NonDeletingPostManager(statements, header, report,
                             new ViolationHandler(new AdGroupViolationLineTranslator())) {
  proxy_.set_max_attempts(kAttempts);
}

// The batches hold raw records made by ToSoapAdGroup, so whatever is still queued is released
// here; a base destructor could no longer reach these overrides.
AdGroupPostManager::~AdGroupPostManager() {
  ClearUpdates();
  ClearInserts();
}

void AdGroupPostManager::QueueUpdate(RyxDbItem* item, FieldMask mask) {
  auto* ad_group = static_cast<RyxAdGroupItem*>(item);
  QueueHelperWithMask(ad_group, &update_batch_, &RyxAdGroupItem::ToSoapAdGroup, mask);
  update_ids_.push_back(ad_group->local_id());
}

void AdGroupPostManager::ClearUpdates() {
  ClearHelper(&update_batch_, &RyxAdGroupItem::DeleteSoapAdGroup);
  update_ids_.clear();
}

int AdGroupPostManager::DoUpdates(FailedSet* failed) {
  failed->clear();
  if (update_batch_.empty()) return ErrorCodes::kSuccess;
  ags::_ns1__updateAdGroupList request;
  request.changedData = &update_batch_;
  ags::_ns1__updateAdGroupListResponse response;
  int result = proxy_.Call(*header(), &ags::AdGroup::__ns1__updateAdGroupList, &request, &response);
  // The request only borrowed the member batch, so the pointer is taken back before the request is
  // destroyed.
  request.changedData = nullptr;
  return ProcessNetapiResult(result, proxy_.soap, update_ids_, failed);
}

void AdGroupPostManager::QueueInsert(RyxDbItem* item) {
  auto* ad_group = static_cast<RyxAdGroupItem*>(item);
  QueueHelper(ad_group, &insert_batch_, &RyxAdGroupItem::ToSoapAdGroup);
  insert_ids_.push_back(ad_group->local_id());
}

void AdGroupPostManager::ClearInserts() {
  ClearHelper(&insert_batch_, &RyxAdGroupItem::DeleteSoapAdGroup);
  insert_ids_.clear();
}

int AdGroupPostManager::DoInserts(int32_t parent, FailedSet* failed) {
  failed->clear();
  if (insert_batch_.empty()) return ErrorCodes::kSuccess;
  ags::_ns1__addAdGroupList request;
  request.campaignID = parent;
  request.newData = &insert_batch_;
  ags::_ns1__addAdGroupListResponse response;
  // An add whose answer was lost may have been applied: not sent again.
  proxy_.set_max_attempts(1);
  int result = proxy_.Call(*header(), &ags::AdGroup::__ns1__addAdGroupList, &request, &response);
  // Updates and listings share this proxy and may be tried three times, so the limit of one must
  // not outlast the add.
  proxy_.set_max_attempts(kAttempts);
  request.newData = nullptr;
  result = ProcessNetapiResult(result, proxy_.soap, insert_ids_, failed, true);
  if (result != ErrorCodes::kSuccess) return result;
  return UpdateIds<ags::ns1__AdGroup>(parent, insert_ids_, response.addAdGroupListReturn, nullptr);
}

// The copy is allocated here and handed over raw, so the caller must own it; the given row keeps
// its status.
RyxDbItem* AdGroupPostManager::MakeDeletedCopy(const RyxDbItem* item) const {
  auto* copy = new RyxAdGroupItem(*static_cast<const RyxAdGroupItem*>(item));
  copy->set_status(RyxAdGroupItem::kStatusDeleted);
  return copy;
}

int AdGroupPostManager::ListServiceItems(int32_t parent) {
  // Emptied before the call, since the call frees the records these pointers lead to. A failed
  // listing therefore leaves no matches.
  service_items_.clear();
  ags::_ns1__getAllAdGroups request;
  request.campaignID = parent;
  ags::_ns1__getAllAdGroupsResponse response;
  int result = proxy_.Call(*header(), &ags::AdGroup::__ns1__getAllAdGroups, &request, &response);
  if (result != ErrorCodes::kSuccess) return result;
  // No list at all is an empty listing.
  if (!response.getAllAdGroupsReturn) return ErrorCodes::kSuccess;
  for (const ags::ns1__AdGroup* record : *response.getAllAdGroupsReturn) {
    if (!record || record->id <= 0 || !record->name) continue;
    if (record->status && *record->status == ags::ns1__AdGroupStatus__Deleted) continue;
    // An id that a row already holds belongs to that row and must not be matched to another one.
    if (RowHolds(kCountAdGroupsWithServiceId, record->id)) continue;
    // The service keeps ad group names apart within a campaign.
    service_items_.emplace(*record->name, record);
  }
  return ErrorCodes::kSuccess;
}

// Returns the service id, or -1 without a match. The match is erased, so two rows of the same name
// cannot both take one service ad group.
int64_t AdGroupPostManager::TakeServiceMatch(RyxDbItem* item) {
  service_version_.reset();
  const auto* ad_group = static_cast<const RyxAdGroupItem*>(item);
  auto found = service_items_.find(ad_group->name());
  if (found == service_items_.end()) return -1;
  const ags::ns1__AdGroup* record = found->second;
  service_items_.erase(found);
  service_version_.reset(DownloadedItems::AdGroup(*record, ad_group->local_campaign_id()));
  return record->id;
}
