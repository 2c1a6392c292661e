/*
 * Sends queued campaigns to the service in batches and brings the answers back to the rows.
 * Queueing puts a record into a batch and the row's local id into a vector beside it; the Do calls
 * lend the batch to a request and pass the ids on with the result. ListServiceItems and
 * TakeServiceMatch form a second path: the first gathers campaigns on the service that no row
 * holds, the second gives them out by name, one per call. Both paths share one proxy, so matches
 * must be taken before another call goes through it.
 */
#include "upload/campaign_post_manager.h"

#include "store/base/date_utils.h"
#include "store/items/downloaded_items.h"
#include "store/sql/fixed_statements.h"
#include "upload/campaign_violation_line_translator.h"

namespace {

constexpr int kAttempts = 3;

}  // namespace

CampaignPostManager::CampaignPostManager(Statements* statements, RyxSoapHeader* header,
                                         UploadReport* report)
    : NonDeletingPostManager(statements, header, report,
                             new ViolationHandler(new CampaignViolationLineTranslator())) {
  proxy_.set_max_attempts(kAttempts);
}

CampaignPostManager::~CampaignPostManager() {
  // The batches hold raw pointers, so their records are freed here. A base destructor could not do
  // it: by then the batches are gone and virtual calls no longer reach these overrides.
  ClearUpdates();
  ClearInserts();
}

void CampaignPostManager::InsertHelper(RyxDbItem* item, const cs::ns1__Campaign* record) {
  auto* campaign = static_cast<RyxCampaignItem*>(item);
  // A null record is treated like one without startDay: both give 0.
  campaign->set_start_date(record && record->startDay ? DateUtils::FromSoapDate(*record->startDay)
                                                      : 0);
}

void CampaignPostManager::QueueUpdate(RyxDbItem* item, FieldMask mask) {
  auto* campaign = static_cast<RyxCampaignItem*>(item);
  QueueHelperWithMask(campaign, &update_batch_, &RyxCampaignItem::ToSoapCampaign, mask);
  // Pushed in step with the record, so that one index means the same campaign in both vectors.
  update_ids_.push_back(campaign->local_id());
}

void CampaignPostManager::ClearUpdates() {
  ClearHelper(&update_batch_, &RyxCampaignItem::DeleteSoapCampaign);
  update_ids_.clear();
}

int CampaignPostManager::DoUpdates(FailedSet* failed) {
  failed->clear();
  if (update_batch_.empty()) return ErrorCodes::kSuccess;
  cs::_ns1__updateCampaignList request;
  request.campaigns = &update_batch_;
  cs::_ns1__updateCampaignListResponse response;
  int result =
      proxy_.Call(*header(), &cs::Campaign::__ns1__updateCampaignList, &request, &response);
  // The request only borrowed the batch; the records stay with this object until ClearUpdates.
  request.campaigns = nullptr;
  return ProcessNetapiResult(result, proxy_.soap, update_ids_, failed);
}

void CampaignPostManager::QueueInsert(RyxDbItem* item) {
  auto* campaign = static_cast<RyxCampaignItem*>(item);
  QueueHelper(campaign, &insert_batch_, &RyxCampaignItem::ToSoapCampaign);
  insert_ids_.push_back(campaign->local_id());
}

void CampaignPostManager::ClearInserts() {
  ClearHelper(&insert_batch_, &RyxCampaignItem::DeleteSoapCampaign);
  insert_ids_.clear();
}

int CampaignPostManager::DoInserts(int32_t parent, FailedSet* failed) {
  failed->clear();
  if (insert_batch_.empty()) return ErrorCodes::kSuccess;
  cs::_ns1__addCampaignList request;
  request.campaigns = &insert_batch_;
  cs::_ns1__addCampaignListResponse response;
  // An add whose answer was lost may have been applied: not sent again.
  proxy_.set_max_attempts(1);
  int result = proxy_.Call(*header(), &cs::Campaign::__ns1__addCampaignList, &request, &response);
  // Restored before the result is looked at, so that no early return leaves later updates and
  // listings with a single attempt.
  proxy_.set_max_attempts(kAttempts);
  request.campaigns = nullptr;
  result = ProcessNetapiResult(result, proxy_.soap, insert_ids_, failed, true);
  // After a failure the response list is not read and no row gets a service id here.
  if (result != ErrorCodes::kSuccess) return result;
  return UpdateIds<cs::ns1__Campaign>(parent, insert_ids_, response.addCampaignListReturn,
                                      &InsertHelper);
}

RyxDbItem* CampaignPostManager::MakeDeletedCopy(const RyxDbItem* item) const {
  auto* copy = new RyxCampaignItem(*static_cast<const RyxCampaignItem*>(item));
  copy->set_status(RyxCampaignItem::kStatusDeleted);
  return copy;
}

int CampaignPostManager::ListServiceItems(int32_t /*parent*/) {
  // The old entries point into the proxy's context, which the call below renews. If that call
  // fails, the map stays empty.
  service_items_.clear();
  cs::_ns1__getAllBrovantCampaigns request;
  request.dummy = 0;
  cs::_ns1__getAllBrovantCampaignsResponse response;
  int result =
      proxy_.Call(*header(), &cs::Campaign::__ns1__getAllBrovantCampaigns, &request, &response);
  if (result != ErrorCodes::kSuccess) return result;
  // No list at all is an empty listing.
  if (!response.getAllBrovantCampaignsReturn) return ErrorCodes::kSuccess;
  for (const cs::ns1__Campaign* record : *response.getAllBrovantCampaignsReturn) {
    if (!record || record->id <= 0 || !record->name) continue;
    // A record without a status passes as not deleted.
    if (record->status && *record->status == cs::ns1__CampaignStatus__Deleted) continue;
    // Leaving out held campaigns keeps two rows from ending up with one service id.
    if (RowHolds(kCountCampaignsWithServiceId, record->id)) continue;
    // The service keeps campaign names apart within an account.
    service_items_.emplace(*record->name, record);
  }
  return ErrorCodes::kSuccess;
}

int64_t CampaignPostManager::TakeServiceMatch(RyxDbItem* item) {
  // Cleared first, so that a failed lookup cannot leave the previous match's version to be taken.
  service_version_.reset();
  auto* campaign = static_cast<RyxCampaignItem*>(item);
  auto found = service_items_.find(campaign->name());
  // -1 cannot be mistaken for a match, since the listing admits only ids above 0.
  if (found == service_items_.end()) return -1;
  const cs::ns1__Campaign* record = found->second;
  // Each record is given out once: with one listed "Spring" and two rows of that name, the first
  // row gets its id and the second gets -1. The record itself outlives the erase, as the map holds
  // only a pointer.
  service_items_.erase(found);
  if (campaign->start_date() == 0) InsertHelper(campaign, record);
  service_version_.reset(DownloadedItems::Campaign(*record));
  // Whether a campaign targets keywords or websites is the store's reading
  // of its ad groups, which the record does not carry: the item's stays.
  service_version_->set_targeting(campaign->targeting());
  return record->id;
}
