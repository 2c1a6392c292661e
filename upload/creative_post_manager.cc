/*
 * Sends queued text ads to the service as adds or updates and matches rows against ads the service
 * holds already. Records and local ids are queued side by side, lent to a request, and freed by
 * the Clear calls. For matching, ListServiceItems indexes one ad group's ads under a key made of
 * their texts, and TakeServiceMatch builds the same key from a row and uses up the entry it finds.
 * Listing, updates and adds share one proxy, so matches have to be taken before its next call.
 */
#include "upload/creative_post_manager.h"

#include "store/items/downloaded_items.h"
#include "store/sql/fixed_statements.h"
#include "upload/creative_validate_manager.h"
#include "upload/creative_violation_line_translator.h"

namespace {

constexpr int kAttempts = 3;

}  // namespace

CreativePostManager::CreativePostManager(Statements* statements, RyxSoapHeader* header,
                                         UploadReport* report)
    : NonDeletingPostManager(statements, header, report,
                             new ViolationHandler(new CreativeViolationLineTranslator())) {
  proxy_.set_max_attempts(kAttempts);
  // The pre-check is given this manager's own tracker, so both work on the same counts.
  set_prevalidator(new CreativeValidateManager(statements, header, report, tracker()));
}

CreativePostManager::~CreativePostManager() {
  // Frees the records while the batches still exist; the vectors themselves would drop only the
  // pointers.
  ClearUpdates();
  ClearInserts();
}

void CreativePostManager::QueueUpdate(RyxDbItem* item, FieldMask /*mask*/) {
  // Text ads are always sent whole.
  auto* creative = static_cast<RyxCreativeItem*>(item);
  QueueHelper(creative, &update_batch_, &RyxCreativeItem::ToSoapCreative);
  // Keeps the ids in the order of the records, as ProcessNetapiResult is given only the ids.
  update_ids_.push_back(creative->local_id());
}

void CreativePostManager::ClearUpdates() {
  ClearHelper(&update_batch_, &RyxCreativeItem::DeleteSoapCreative);
  update_ids_.clear();
}

int CreativePostManager::DoUpdates(FailedSet* failed) {
  failed->clear();
  if (update_batch_.empty()) return ErrorCodes::kSuccess;
  crs::_ns1__updateCreatives request;
  request.creative = &update_batch_;
  crs::_ns1__updateCreativesResponse response;
  int result = proxy_.Call(*header(), &crs::Creative::__ns1__updateCreatives, &request, &response);
  // Ends the loan: the batch belongs to this object and is freed by ClearUpdates.
  request.creative = nullptr;
  return ProcessNetapiResult(result, proxy_.soap, update_ids_, failed);
}

void CreativePostManager::QueueInsert(RyxDbItem* item) {
  auto* creative = static_cast<RyxCreativeItem*>(item);
  QueueHelper(creative, &insert_batch_, &RyxCreativeItem::ToSoapCreative);
  insert_ids_.push_back(creative->local_id());
}

void CreativePostManager::ClearInserts() {
  ClearHelper(&insert_batch_, &RyxCreativeItem::DeleteSoapCreative);
  insert_ids_.clear();
}

int CreativePostManager::DoInserts(int32_t parent, FailedSet* failed) {
  failed->clear();
  if (insert_batch_.empty()) return ErrorCodes::kSuccess;
  crs::_ns1__addCreativeList request;
  request.creatives = &insert_batch_;
  crs::_ns1__addCreativeListResponse response;
  // An add whose answer was lost may have been applied: not sent again.
  proxy_.set_max_attempts(1);
  int result = proxy_.Call(*header(), &crs::Creative::__ns1__addCreativeList, &request, &response);
  // The proxy also serves updates and listings, which may be repeated; this comes before any
  // return so that they get their attempts back.
  proxy_.set_max_attempts(kAttempts);
  request.creatives = nullptr;
  result = ProcessNetapiResult(result, proxy_.soap, insert_ids_, failed, true);
  if (result != ErrorCodes::kSuccess) return result;
  // The null stands where a helper could copy further fields from the returned records; nothing
  // more is taken for a text ad.
  return UpdateIds<crs::ns1__Creative>(parent, insert_ids_, response.addCreativeListReturn,
                                       nullptr);
}

RyxDbItem* CreativePostManager::MakeDeletedCopy(const RyxDbItem* item) const {
  auto* copy = new RyxCreativeItem(*static_cast<const RyxCreativeItem*>(item));
  // Deletion travels as an ordinary update with this status. Only the copy is changed, and the
  // caller receives it as a raw pointer.
  copy->set_status(RyxCreativeItem::STATUS_DISABLED);
  return copy;
}

namespace {

std::string TextAdKey(const std::string& headline, const std::string& description1,
                      const std::string& description2, const std::string& display_url,
                      const std::string& destination_url) {
  // The separator keeps the field borders in the key. Without it, headline "ab" with description
  // "c" and headline "a" with description "bc" would both start "abc" and could match each other.
  return headline + '\x1f' + description1 + '\x1f' + description2 + '\x1f' + display_url + '\x1f' +
         destination_url;
}

}  // namespace

int CreativePostManager::ListServiceItems(int32_t parent) {
  service_items_.clear();
  crs::_ns1__getAllCreatives request;
  // The value goes to the service as it is, so |parent| has to be the ad group's service id, not
  // its local one.
  request.adGroupId = parent;
  crs::_ns1__getAllCreativesResponse response;
  int result = proxy_.Call(*header(), &crs::Creative::__ns1__getAllCreatives, &request, &response);
  if (result != ErrorCodes::kSuccess) return result;
  // No list at all is an empty listing.
  if (!response.getAllCreativesReturn) return ErrorCodes::kSuccess;
  for (const crs::ns1__Creative* record : *response.getAllCreativesReturn) {
    // Records with an image are not text ads and could not be told apart by the five texts.
    if (!record || record->id <= 0 || record->image) continue;
    if (record->status && *record->status == crs::ns1__AdStatus__Disabled) continue;
    // An ad that a row holds already must not be matched to a second row.
    if (RowHolds(kCountCreativesWithServiceId, record->id)) continue;
    // A missing headline or description enters the key as an empty text. Equal ads keep separate
    // entries, so two identical ads can serve two rows.
    service_items_.emplace(TextAdKey(record->headline ? *record->headline : "",
                                     record->description1 ? *record->description1 : "",
                                     record->description2 ? *record->description2 : "",
                                     record->displayUrl, record->destinationUrl),
                           record);
  }
  return ErrorCodes::kSuccess;
}

int64_t CreativePostManager::TakeServiceMatch(RyxDbItem* item) {
  // Without this, a row that finds no match would leave the former row's version in place.
  service_version_.reset();
  const auto* ad = static_cast<const RyxCreativeItem*>(item);
  // The argument order must be the one used in ListServiceItems. The comparison is exact, so a
  // difference in case alone is no match.
  auto found = service_items_.find(TextAdKey(ad->headline(), ad->description1(), ad->description2(),
                                             ad->display_url(), ad->destination_url()));
  if (found == service_items_.end()) return -1;
  const crs::ns1__Creative* record = found->second;
  service_items_.erase(found);
  // The local ad group comes from the row, since the service's record knows only its own ids.
  service_version_.reset(DownloadedItems::Creative(*record, ad->local_ad_group_id()));
  return record->id;
}

int CreativePostManager::ReplacementLineType(const RyxDbItem* item) const {
  // One replacement link is enough for the edited line type; an ad with none gives 0.
  return CountOf(kCountCreativeReplacementLinks, item->local_id()) > 0 ? LINE_CREATIVE_EDITED : 0;
}
