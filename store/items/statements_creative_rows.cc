// The creative rows of Statements.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "store/items/creative_columns.h"
#include "store/items/item_columns.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/statements.h"
#include "store/sql/internal/item_row_binding.h"

// The insert leaves the exemption request to the column's default.
int Statements::BindAllCreativeParams(Entry entry, RyxCreativeItem* item) {
  PrepEntry(entry);
  sqlite3_stmt* stmt = statement(entry);
  // A missing statement or item gives 1, which differs from SQLITE_OK (0), so a caller cannot take
  // it for a finished bind.
  if (!stmt || !item) return 1;
  // SQLite numbers parameters from 1, so binding starts there. The last argument is false for the
  // insert alone; an update passes true.
  return item_columns::BindColumns(creative_columns::kCreativeColumns, stmt, 1, *item,
                                   entry != kInsertCreative);
}

bool Statements::FillCreative(RyxCreativeItem* item) {
  if (!item) return false;
  Statement fill;
  // The item is both key and target: its local id picks the row, and when no row is found it is
  // left as it was.
  if (!StepFill(kFillCreative, item->local_id(), &fill)) return false;
  item_columns::ReadColumns(creative_columns::kCreativeColumns, fill.raw(), 0, item);
  // Clearing the mask comes last, so that nothing set while the columns were read stays marked.
  item->set_field_mask(0);
  return true;
}

bool Statements::FillCreativeState(RyxCreativeItem* item) {
  return FillState(kFillCreativeState, item);
}

int32_t Statements::InsertCreative(RyxCreativeItem* item) {
  return InsertHelper(kInsertCreative, item, &Statements::BindAllCreativeParams);
}

bool Statements::UpdateCreative(RyxCreativeItem* item) {
  return UpdateHelper(kUpdateCreative, item, &Statements::BindAllCreativeParams);
}

int Statements::UpdateCreativeState(RyxCreativeItem* item) {
  return UpdateState(kUpdateCreativeState, item);
}

int Statements::UpdateCreativeComment(RyxCreativeItem* item) {
  return UpdateComment(kUpdateCreativeComment, item);
}

int Statements::DeleteCreative(int32_t local_id) {
  return BindOneHelper(kDeleteCreative, local_id);
}

int32_t Statements::IdFromRemoteCreative(int32_t creative_id) {
  return BindOneReturnIntHelper(kIdFromRemoteCreative, creative_id);
}

int32_t Statements::IdFromCreativeAttributes(const RyxCreativeItem* item) {
  // A negative ad group id means no parent, so the answer is -1 without a query; 0 still goes
  // through.
  if (!item || item->local_ad_group_id() < 0) return -1;
  item_rows::Query query(this, kIdFromCreativeAttributes);
  // These calls carry no parameter index, so their order has to follow the order of the
  // statement's parameters.
  query.Int(item->local_ad_group_id()).Text(item->headline()).Text(item->description1());
  query.Text(item->description2()).Text(item->display_url()).Text(item->destination_url());
  return query.FirstInt();
}

int32_t Statements::IdFromNewCreativeAttributes(const RyxCreativeItem* item, int32_t after) {
  if (!item || item->local_ad_group_id() < 0) return -1;
  item_rows::Query query(this, kIdFromNewCreativeAttributes);
  query.Int(item->local_ad_group_id()).Text(item->headline()).Text(item->description1());
  query.Text(item->description2()).Text(item->display_url()).Text(item->destination_url());
  // |after| is bound last, behind the same six values as in IdFromCreativeAttributes.
  return query.Int(after).FirstInt();
}

int Statements::AddErrorCodeCreative(RyxCreativeItem* item, int code) {
  return AddErrorCodeCreative(item, code, std::string());
}

int Statements::AddErrorCodeCreative(RyxCreativeItem* item, int code, const std::string& detail) {
  if (!item) return 0;
  // A creative hangs under an ad group only, hence false for campaign negative and -1 for the
  // campaign.
  return AddChildErrorCode(kInsertCreativeErrWarn, item->local_id(), false,
                           item->local_ad_group_id(), -1, code, detail);
}

int Statements::RemoveErrorCodeCreative(RyxCreativeItem* item, int code) {
  if (!item) return 0;
  // The parent arguments have to match those AddErrorCodeCreative passes, so that both calls work
  // on the same ad group.
  return RemoveChildErrorCode(kRemoveErrorCodeCreative, item->local_id(), false,
                              item->local_ad_group_id(), -1, code);
}

void Statements::ClearAllErrorsCreative(RyxCreativeItem* item) {
  if (!item) return;
  std::vector<int32_t> codes;
  // The codes are gathered before the first removal, so the list being walked does not change as
  // rows go. Removing them one by one sends each through RemoveChildErrorCode with its ad group.
  BindOneVectorHelper(kGetValidationCodesCreative, item->local_id(), &codes);
  for (int32_t code : codes) RemoveErrorCodeCreative(item, code);
}

void Statements::ClearAnnexOnlyErrorsCreative(RyxCreativeItem* item) {
  if (!item) return;
  std::vector<int32_t> codes;
  BindOneVectorHelper(kGetAnnexOnlyCodesCreative, item->local_id(), &codes);
  for (int32_t code : codes) RemoveErrorCodeCreative(item, code);
}

int Statements::UpdateChangeCountCreative(const RyxCreativeItem* item, int change, int update) {
  // Two zeros need no write and count as success, as does a null item. A change of 0 with an
  // update of 1 still goes on to the ad group.
  if (!item || (change == 0 && update == 0)) return SQLITE_OK;
  return UpdateChangeCountUnderAdGroup(item->local_ad_group_id(), change, update);
}
