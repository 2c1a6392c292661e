// The creative rows of Statements.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "store/item_row_binding.h"
#include "store/ryx_creative_item.h"
#include "store/statements.h"

using item_rows::BindText;
using item_rows::ColumnText;

// The insert has one parameter fewer than the update: its bind of the
// exemption request is refused, so the column keeps its default.
int Statements::BindAllCreativeParams(Entry entry, RyxCreativeItem* item) {
  // Binds parameters 1 to 12 in the order of the columns FillCreative reads, so parameter n holds
  // what column n - 1 gives back; an added column has to go into both. The return is the next free
  // index, 13, or 1 when there is no statement or no item and nothing was bound.
  PrepEntry(entry);
  sqlite3_stmt* stmt = statement(entry);
  if (!stmt || !item) return 1;
  int index = 1;
  sqlite3_bind_int(stmt, index++, item->creative_id());
  sqlite3_bind_int(stmt, index++, item->local_ad_group_id());
  sqlite3_bind_int(stmt, index++, item->ad_group_id());
  sqlite3_bind_int(stmt, index++, item->status());
  sqlite3_bind_int(stmt, index++, item->disapproved() ? 1 : 0);
  BindText(stmt, index++, item->headline());
  BindText(stmt, index++, item->description1());
  BindText(stmt, index++, item->description2());
  BindText(stmt, index++, item->display_url());
  BindText(stmt, index++, item->destination_url());
  sqlite3_bind_int(stmt, index++, item->state());
  // SQLite answers SQLITE_RANGE for an index the statement lacks and keeps the earlier binds, so
  // the insert can still run with the first eleven.
  BindText(stmt, index++, item->exemption_request());
  return index;
}

// The caller sets the local id first, since it picks the row. False for a null item, a missing
// statement, a refused bind or no row, and the item's fields are then as they were.
bool Statements::FillCreative(RyxCreativeItem* item) {
  if (!item) return false;
  PrepEntry(kFillCreative);
  sqlite3_stmt* stmt = statement(kFillCreative);
  if (!stmt) return false;
  bool found = false;
  if (sqlite3_bind_int(stmt, 1, item->local_id()) == SQLITE_OK && Step(stmt) == SQLITE_ROW) {
    found = true;
    item->set_creative_id(sqlite3_column_int(stmt, 0));
    item->set_local_ad_group_id(sqlite3_column_int(stmt, 1));
    item->set_ad_group_id(sqlite3_column_int(stmt, 2));
    item->set_status(sqlite3_column_int(stmt, 3));
    item->set_disapproved(sqlite3_column_int(stmt, 4) != 0);
    item->set_headline(ColumnText(stmt, 5));
    item->set_description1(ColumnText(stmt, 6));
    item->set_description2(ColumnText(stmt, 7));
    item->set_display_url(ColumnText(stmt, 8));
    item->set_destination_url(ColumnText(stmt, 9));
    item->set_state(static_cast<State>(sqlite3_column_int(stmt, 10)));
    item->set_exemption_request(ColumnText(stmt, 11));
    // The comment has no parameter in BindAllCreativeParams; it is written through
    // UpdateCreativeComment instead.
    item->set_comment(ColumnText(stmt, 12));
    // Cleared after the setters, so no mark they may leave in the mask outlives the load.
    item->set_field_mask(0);
  }
  // Ends the read on both paths; a statement left on a row would keep its read transaction open.
  sqlite3_reset(stmt);
  return found;
}

bool Statements::FillCreativeState(RyxCreativeItem* item) {
  return FillState(kFillCreativeState, item);
}

int32_t Statements::InsertCreative(RyxCreativeItem* item) {
  // One binder serves insert and update alike; the last argument, false here and true in
  // UpdateCreative, tells the helper which one it runs.
  return InsertUpdateHelper(kInsertCreative, item, &Statements::BindAllCreativeParams, false);
}

int32_t Statements::UpdateCreative(RyxCreativeItem* item) {
  return InsertUpdateHelper(kUpdateCreative, item, &Statements::BindAllCreativeParams, true);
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
  // An item without a local ad group gives -1 with no query run; an id of 0 passes.
  if (!item || item->local_ad_group_id() < 0) return -1;
  item_rows::Query query(this, kIdFromCreativeAttributes);
  query.Int(item->local_ad_group_id()).Text(item->headline()).Text(item->description1());
  query.Text(item->description2()).Text(item->display_url()).Text(item->destination_url());
  return query.FirstInt();
}

int32_t Statements::IdFromNewCreativeAttributes(const RyxCreativeItem* item, int32_t after) {
  if (!item || item->local_ad_group_id() < 0) return -1;
  item_rows::Query query(this, kIdFromNewCreativeAttributes);
  query.Int(item->local_ad_group_id()).Text(item->headline()).Text(item->description1());
  query.Text(item->description2()).Text(item->display_url()).Text(item->destination_url());
  // |after| is the seventh and last parameter; the six before it are bound in the order of
  // IdFromCreativeAttributes.
  return query.Int(after).FirstInt();
}

int Statements::AddErrorCodeCreative(RyxCreativeItem* item, int code) {
  return AddErrorCodeCreative(item, code, std::string());
}

int Statements::AddErrorCodeCreative(RyxCreativeItem* item, int code, const std::string& detail) {
  if (!item) return 0;
  // A creative has no campaign-level form here, so the flag is false and the campaign id -1; the
  // keyword and website versions pass their own.
  return AddChildErrorCode(kInsertCreativeErrWarn, item->local_id(), false,
                           item->local_ad_group_id(), -1, code, detail);
}

int Statements::RemoveErrorCodeCreative(RyxCreativeItem* item, int code) {
  if (!item) return 0;
  return RemoveChildErrorCode(kRemoveErrorCodeCreative, item->local_id(), false,
                              item->local_ad_group_id(), -1, code);
}

void Statements::ClearAllErrorsCreative(RyxCreativeItem* item) {
  if (!item) return;
  std::vector<int32_t> codes;
  // The codes are gathered before the first removal, so no removal changes the set while it is
  // being read.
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
  // Two zero counts change nothing and skip the database; a null item counts as success too.
  if (!item || (change == 0 && update == 0)) return SQLITE_OK;
  return UpdateChangeCountUnderAdGroup(item->local_ad_group_id(), change, update);
}
