// Item rows of campaigns and ad groups, and the row operations that do not
// depend on the item kind: Deltas links, remote parents, reparenting,
// contained ids and base counts.
#include <sqlite3.h>

#include "store/items/ad_group_columns.h"
#include "store/items/campaign_columns.h"
#include "store/items/item_columns.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/internal/item_row_binding.h"
#include "store/sql/statement.h"

// The item's local id picks the row, so it must be set beforehand. On false, no column has been
// read into the item.
bool Statements::FillCampaign(RyxCampaignItem* item) {
  if (!item) return false;
  // Has to outlive ReadColumns, which reads the columns straight from the statement while it
  // stands on the row.
  Statement row;
  if (!StepFill(kFillCampaign, item->local_id(), &row)) return false;
  item_columns::ReadColumns(campaign_columns::kCampaignColumns, row.raw(), 0, item);
  // Cleared after the read, so that a freshly filled item shows no fields as touched.
  item->set_field_mask(0);
  return true;
}

bool Statements::FillAdGroup(RyxAdGroupItem* item) {
  if (!item) return false;
  Statement row;
  if (!StepFill(kFillAdGroup, item->local_id(), &row)) return false;
  item_columns::ReadColumns(ad_group_columns::kAdGroupColumns, row.raw(), 0, item);
  item->set_field_mask(0);
  return true;
}

// Reads the state alone and leaves the item's other fields and its field mask as they are. A
// missing row leaves the old state in place.
bool Statements::FillState(Entry entry, RyxDbItem* item) {
  if (!item) return false;
  int32_t state = BindOneReturnIntHelper(entry, item->local_id());
  // -1 is the look-up's value for no answer, so no real state may ever be given that number.
  if (state == -1) return false;
  item->set_state(static_cast<State>(state));
  return true;
}

bool Statements::FillCampaignState(RyxCampaignItem* item) {
  return FillState(kFillCampaignState, item);
}

bool Statements::FillAdGroupState(RyxAdGroupItem* item) {
  return FillState(kFillAdGroupState, item);
}

// The update's columns; the insert's add the targeting.
int Statements::BindAllCampaignParams(Entry entry, RyxCampaignItem* item) {
  // The statement must be prepared before its slot in stmts_ is read; a slot still null afterwards
  // means there is nothing to bind to.
  PrepEntry(entry);
  sqlite3_stmt* stmt = stmts_[entry];
  // Nothing is bound in this case. StepRowWrite makes the same two checks again, so the write does
  // not run either.
  if (!stmt || !item) return 1;
  return item_columns::BindColumns(campaign_columns::kCampaignColumns, stmt, 1, *item, true);
}

int Statements::BindAllCampaignParamsInsert(Entry entry, RyxCampaignItem* item) {
  PrepEntry(entry);
  sqlite3_stmt* stmt = stmts_[entry];
  if (!stmt || !item) return 1;
  // The final false asks for the full insert list. Update and insert therefore number their
  // parameters differently, and a binder must only be used with its own kind of entry.
  return item_columns::BindColumns(campaign_columns::kCampaignColumns, stmt, 1, *item, false);
}

// One binder serves both writes and tells them apart by the entry: anything other than
// kInsertAdGroup is bound as an update. A second insert entry would need to be added to this test.
int Statements::BindAllAdGroupParams(Entry entry, RyxAdGroupItem* item) {
  PrepEntry(entry);
  sqlite3_stmt* stmt = stmts_[entry];
  if (!stmt || !item) return 1;
  return item_columns::BindColumns(ad_group_columns::kAdGroupColumns, stmt, 1, *item,
                                   entry != kInsertAdGroup);
}

// The second half of a row write. The values already sit on the entry's shared statement, so
// nothing else may use or reset that entry between the binding and this call. Only an update uses
// |next_index|.
bool Statements::StepRowWrite(Entry entry, RyxDbItem* item, int next_index, bool update) {
  sqlite3_stmt* stmt = entry >= 0 && entry < kRegularEntryCount ? stmts_[entry] : nullptr;
  if (!stmt || !item) return false;
  bool done = false;
  {
    // Borrows the entry as the bind operation left it; reset when it goes.
    Statement run(this, entry);
    // The row's id follows the columns: if they took parameters 1 to 20, |next_index| must be 21.
    // An insert has no id to bind, as SQLite assigns it.
    if (update) run.BindInt(next_index, item->local_id());
    run.Step();
    // Taken before the reset below, while the outcome of the step still stands.
    done = run.done();
    // The texts were bound in place: nothing of the item stays behind.
    run.Reset(true);
  }
  // Runs after a failed write too, so the mask does not tell whether the row was stored; the
  // return value does.
  item->set_field_mask(0);
  return done;
}

// Runs the bound insert and gives the new row's local id, or -1 if the write did not complete.
int32_t Statements::FinishInsert(Entry entry, RyxDbItem* item, int next_index) {
  if (!StepRowWrite(entry, item, next_index, false)) return -1;
  // The connection the entry's text names; items live in the account file.
  sqlite3* db = entry_sql[entry][0] == '*' ? main_db_ : account_db_;
  // Read straight after the insert, since another insert on the same connection would replace the
  // value. SQLite's 64-bit rowid is narrowed to the 32-bit local id used throughout.
  return db ? static_cast<int32_t>(sqlite3_last_insert_rowid(db)) : -1;
}

int32_t Statements::InsertCampaign(RyxCampaignItem* item) {
  // Insert and update are handed different binders for campaigns; passing the update's here would
  // leave the targeting unbound.
  return InsertHelper(kInsertCampaign, item, &Statements::BindAllCampaignParamsInsert);
}

int32_t Statements::InsertAdGroup(RyxAdGroupItem* item) {
  // The same binder as UpdateAdGroup; the entry makes it choose the insert's columns.
  return InsertHelper(kInsertAdGroup, item, &Statements::BindAllAdGroupParams);
}

bool Statements::UpdateCampaign(RyxCampaignItem* item) {
  return UpdateHelper(kUpdateCampaign, item, &Statements::BindAllCampaignParams);
}

bool Statements::UpdateAdGroup(RyxAdGroupItem* item) {
  return UpdateHelper(kUpdateAdGroup, item, &Statements::BindAllAdGroupParams);
}

// Writes just the state, leaving the other columns and the item's field mask alone. An id that
// matches no row is not an SQLite error, so the result can be SQLITE_OK with nothing changed;
// RowsChanged called right after tells the difference.
int Statements::UpdateState(Entry entry, RyxDbItem* item) {
  Statement update(this, entry);
  if (!update.is_valid() || !item) return SQLITE_MISUSE;
  // The new value is parameter 1 and the id parameter 2. The step runs only once both are bound,
  // because SQLite treats an unbound parameter as NULL.
  if (update.BindInt(1, item->state()) == SQLITE_OK &&
      update.BindInt(2, item->local_id()) == SQLITE_OK) {
    update.Step();
  }
  return update.Reset();
}

int Statements::UpdateComment(Entry entry, RyxDbItem* item) {
  Statement update(this, entry);
  if (!update.is_valid() || !item) return SQLITE_MISUSE;
  // Same parameter order as UpdateState, with the comment text in place of the state.
  if (update.BindText(1, item->comment()) == SQLITE_OK &&
      update.BindInt(2, item->local_id()) == SQLITE_OK) {
    update.Step();
  }
  return update.Reset();
}

int Statements::UpdateCampaignState(RyxCampaignItem* item) {
  return UpdateState(kUpdateCampaignState, item);
}

int Statements::UpdateAdGroupState(RyxAdGroupItem* item) {
  return UpdateState(kUpdateAdGroupState, item);
}

int Statements::UpdateCampaignComment(RyxCampaignItem* item) {
  return UpdateComment(kUpdateCampaignComment, item);
}

int Statements::UpdateAdGroupComment(RyxAdGroupItem* item) {
  return UpdateComment(kUpdateAdGroupComment, item);
}

// Targeting has its own write because the regular campaign update leaves that column out; after
// changing it, UpdateCampaign alone does not store it.
int Statements::UpdateCampaignTargeting(const RyxCampaignItem* item) {
  if (!item) return SQLITE_MISUSE;
  return BindTwoHelper(kUpdateCampaignTargeting, item->targeting(), item->local_id());
}

int Statements::DeleteCampaign(int32_t local_id) {
  return BindOneHelper(kDeleteCampaign, local_id);
}

int Statements::DeleteAdGroup(int32_t local_id) { return BindOneHelper(kDeleteAdGroup, local_id); }

int32_t Statements::IdFromRemoteCampaign(int32_t campaign_id) {
  return BindOneReturnIntHelper(kIdFromRemoteCampaign, campaign_id);
}

int32_t Statements::IdFromRemoteAdGroup(int32_t ad_group_id) {
  return BindOneReturnIntHelper(kIdFromRemoteAdGroup, ad_group_id);
}

int32_t Statements::IdFromCampaignAttributes(const RyxCampaignItem* item) {
  // A nameless campaign is turned away before any query, so it never matches another one by its
  // empty name.
  if (!item || item->name().empty()) return -1;
  item_rows::Query query(this, kIdFromCampaignAttributes);
  return query.Text(item->name()).FirstInt();
}

int32_t Statements::IdFromAdGroupAttributes(const RyxAdGroupItem* item) {
  // An ad group is looked for by name within its campaign, so without a local campaign id there is
  // no place to search and the answer is -1.
  if (!item || item->local_campaign_id() < 0 || item->name().empty()) return -1;
  item_rows::Query query(this, kIdFromAdGroupAttributes);
  return query.Int(item->local_campaign_id()).Text(item->name()).FirstInt();
}

// Differs from the look-up above in taking |after| as a further value and in not rejecting an
// empty name.
int32_t Statements::IdFromNewCampaignAttributes(const RyxCampaignItem* item, int32_t after) {
  if (!item) return -1;
  item_rows::Query query(this, kIdFromNewCampaignAttributes);
  return query.Text(item->name()).Int(after).FirstInt();
}

int32_t Statements::IdFromNewAdGroupAttributes(const RyxAdGroupItem* item, int32_t after) {
  // The parent campaign is still required here, though an empty name is let through.
  if (!item || item->local_campaign_id() < 0) return -1;
  item_rows::Query query(this, kIdFromNewAdGroupAttributes);
  return query.Int(item->local_campaign_id()).Text(item->name()).Int(after).FirstInt();
}

// The getters down to GetAdvisoryIdCreative read one link each, with a separate entry for every
// pairing of link and item kind. -1 means no link, the same value AddDeltaHelper takes for one, so
// a result can be passed on unchanged.
int32_t Statements::GetBaseIdCampaign(int32_t id) {
  return BindOneReturnIntHelper(kGetBaseIdCampaign, id);
}
int32_t Statements::GetBaseIdAdGroup(int32_t id) {
  return BindOneReturnIntHelper(kGetBaseIdAdGroup, id);
}
int32_t Statements::GetBaseIdKeyword(int32_t id) {
  return BindOneReturnIntHelper(kGetBaseIdKeyword, id);
}
int32_t Statements::GetBaseIdWebsite(int32_t id) {
  return BindOneReturnIntHelper(kGetBaseIdWebsite, id);
}
int32_t Statements::GetBaseIdCreative(int32_t id) {
  return BindOneReturnIntHelper(kGetBaseIdCreative, id);
}
int32_t Statements::GetAnnexIdCampaign(int32_t id) {
  return BindOneReturnIntHelper(kGetAnnexIdCampaign, id);
}
int32_t Statements::GetAnnexIdAdGroup(int32_t id) {
  return BindOneReturnIntHelper(kGetAnnexIdAdGroup, id);
}
int32_t Statements::GetAnnexIdKeyword(int32_t id) {
  return BindOneReturnIntHelper(kGetAnnexIdKeyword, id);
}
int32_t Statements::GetAnnexIdWebsite(int32_t id) {
  return BindOneReturnIntHelper(kGetAnnexIdWebsite, id);
}
int32_t Statements::GetAnnexIdCreative(int32_t id) {
  return BindOneReturnIntHelper(kGetAnnexIdCreative, id);
}
int32_t Statements::GetAdvisoryIdCampaign(int32_t id) {
  return BindOneReturnIntHelper(kGetAdvisoryIdCampaign, id);
}
int32_t Statements::GetAdvisoryIdAdGroup(int32_t id) {
  return BindOneReturnIntHelper(kGetAdvisoryIdAdGroup, id);
}
int32_t Statements::GetAdvisoryIdKeyword(int32_t id) {
  return BindOneReturnIntHelper(kGetAdvisoryIdKeyword, id);
}
int32_t Statements::GetAdvisoryIdWebsite(int32_t id) {
  return BindOneReturnIntHelper(kGetAdvisoryIdWebsite, id);
}
int32_t Statements::GetAdvisoryIdCreative(int32_t id) {
  return BindOneReturnIntHelper(kGetAdvisoryIdCreative, id);
}

// Answers true whenever it cannot be sure. False therefore means exactly one thing: the query ran
// and returned 0, so a caller may rely on it to skip look-ups for that kind.
bool Statements::AnyDeltaRowOfKind(const RyxDbItem* item) {
  const char* sql = nullptr;
  // A dynamic_cast of a null pointer gives null, so a null item falls through all the branches and
  // leaves |sql| unset, as an unlisted kind does.
  if (dynamic_cast<const RyxKeywordItem*>(item)) {
    sql = kAnyKeywordDelta;
  } else if (dynamic_cast<const RyxWebsiteItem*>(item)) {
    sql = kAnyWebsiteDelta;
  } else if (dynamic_cast<const RyxCreativeItem*>(item)) {
    sql = kAnyCreativeDelta;
  } else if (dynamic_cast<const RyxAdGroupItem*>(item)) {
    sql = kAnyAdGroupDelta;
  } else if (dynamic_cast<const RyxCampaignItem*>(item)) {
    sql = kAnyCampaignDelta;
  }
  sqlite3_stmt* stmt = FixedStatement(sql);
  if (!stmt) return true;
  // The column is read only if a row came back; a step without one counts as true.
  const bool any = Step(stmt) != SQLITE_ROW || sqlite3_column_int(stmt, 0) != 0;
  // An unfinished read would keep its hold on the database, so the statement is reset before
  // returning.
  sqlite3_reset(stmt);
  return any;
}

// Keeps one row per base by updating the row found for it and inserting only if there is none. For
// base 5, annex -1, advisory 8: if row 31 already links base 5, the update binds 5, -1, 8, 31;
// otherwise the insert binds 5, -1, 8.
int Statements::AddDeltaHelper(Entry get_id, Entry update, Entry insert, int32_t base_id,
                               int32_t annex_id, int32_t advisory_id) {
  // Without a base there is nothing to look up by, so the call goes on to the insert.
  int32_t delta_id = base_id != -1 ? BindOneReturnIntHelper(get_id, base_id) : -1;
  if (delta_id != -1) {
    // All three links are bound, -1 included, so a caller that means to keep an existing link must
    // pass it again.
    return BindIntsHelper(update, 4, base_id, annex_id, advisory_id, delta_id);
  }
  // A row that links nothing would only stand in the way of later look-ups.
  if (annex_id == -1 && advisory_id == -1) return -1;
  return BindIntsHelper(insert, 3, base_id, annex_id, advisory_id);
}

int Statements::AddDeltaCampaign(int32_t base, int32_t annex, int32_t advisory) {
  // The entries go in as look-up, update, insert. They share one type, so the compiler will not
  // notice a swap; the same holds for the other four kinds.
  return AddDeltaHelper(kGetDeltaIdCampaign, kUpdateDeltaCampaign, kInsertCampaignDelta, base,
                        annex, advisory);
}
int Statements::AddDeltaAdGroup(int32_t base, int32_t annex, int32_t advisory) {
  return AddDeltaHelper(kGetDeltaIdAdGroup, kUpdateDeltaAdGroup, kInsertAdGroupDelta, base, annex,
                        advisory);
}
int Statements::AddDeltaKeyword(int32_t base, int32_t annex, int32_t advisory) {
  return AddDeltaHelper(kGetDeltaIdKeyword, kUpdateDeltaKeyword, kInsertKeywordDelta, base, annex,
                        advisory);
}
int Statements::AddDeltaWebsite(int32_t base, int32_t annex, int32_t advisory) {
  return AddDeltaHelper(kGetDeltaIdWebsite, kUpdateDeltaWebsite, kInsertWebsiteDelta, base, annex,
                        advisory);
}
int Statements::AddDeltaCreative(int32_t base, int32_t annex, int32_t advisory) {
  return AddDeltaHelper(kGetDeltaIdCreative, kUpdateDeltaCreative, kInsertCreativeDelta, base,
                        annex, advisory);
}

int Statements::RemoveDeltaCampaign(int32_t b, int32_t a) {
  // The result tells whether the statement ran, not whether a row was removed; RowsChanged right
  // after the call gives that.
  return BindIntsHelper(kRemoveDeltaCampaign, 2, b, a);
}
int Statements::RemoveDeltaAdGroup(int32_t b, int32_t a) {
  return BindIntsHelper(kRemoveDeltaAdGroup, 2, b, a);
}
int Statements::RemoveDeltaKeyword(int32_t b, int32_t a) {
  return BindIntsHelper(kRemoveDeltaKeyword, 2, b, a);
}
int Statements::RemoveDeltaWebsite(int32_t b, int32_t a) {
  return BindIntsHelper(kRemoveDeltaWebsite, 2, b, a);
}
int Statements::RemoveDeltaCreative(int32_t b, int32_t a) {
  return BindIntsHelper(kRemoveDeltaCreative, 2, b, a);
}

// In this family the remote id is parameter 1 and the local id parameter 2. Both are plain
// int32_t, so swapped arguments compile without a warning.
int Statements::SetRemoteParentsAdGroup(int32_t remote, int32_t local) {
  return BindIntsHelper(kSetRemoteParentsAdGroup, 2, remote, local);
}
int Statements::SetRemoteParentsCampaignNegative(int32_t remote, int32_t local) {
  return BindIntsHelper(kSetRemoteParentsCampaignNegative, 2, remote, local);
}
int Statements::SetRemoteParentsCampaignNegativeWebsite(int32_t remote, int32_t local) {
  return BindIntsHelper(kSetRemoteParentsCampaignNegativeWebsite, 2, remote, local);
}
int Statements::SetRemoteParentsKeyword(int32_t remote, int32_t local) {
  return BindIntsHelper(kSetRemoteParentsKeyword, 2, remote, local);
}
int Statements::SetRemoteParentsWebsite(int32_t remote, int32_t local) {
  return BindIntsHelper(kSetRemoteParentsWebsite, 2, remote, local);
}
int Statements::SetRemoteParentsCreative(int32_t remote, int32_t local) {
  return BindIntsHelper(kSetRemoteParentsCreative, 2, remote, local);
}

// Moves the three kinds of row that hang directly from a campaign. Keywords, websites and
// creatives belong to ad groups and need no change here. A new kind of campaign child would need
// its own step.
int Statements::ReparentChildrenCampaign(int32_t old_id, int32_t new_id) {
  // The binding order is the reverse of the arguments: for old 3 and new 8, 8 is bound first and 3
  // second.
  BindTwoHelper(kReparentAdGroups, new_id, old_id);
  BindTwoHelper(kReparentCampaignNegatives, new_id, old_id);
  return BindTwoHelper(kReparentCampaignNegativeWebsites, new_id, old_id);
}

// The ad group counterpart, with the same reversed binding; its three kinds of child are each
// moved by their own statement.
int Statements::ReparentChildrenAdGroup(int32_t old_id, int32_t new_id) {
  BindTwoHelper(kReparentKeywords, new_id, old_id);
  BindTwoHelper(kReparentWebsites, new_id, old_id);
  return BindTwoHelper(kReparentCreatives, new_id, old_id);
}

// |all| picks between two separate statements rather than being bound as a value, so a change to
// one listing does not reach the other.
int Statements::GetContainedIdsAdGroup(int32_t parent, std::vector<int32_t>* out, bool all) {
  return BindOneVectorHelper(all ? kGetAllContainedIdsAdGroup : kGetContainedIdsAdGroup, parent,
                             out);
}
int Statements::GetContainedIdsCampaignNegative(int32_t parent, std::vector<int32_t>* out,
                                                bool all) {
  // Both choices take the same single parameter, the parent id, which lets one call serve either.
  return BindOneVectorHelper(
      all ? kGetAllContainedIdsCampaignNegative : kGetContainedIdsCampaignNegative, parent, out);
}
int Statements::GetContainedIdsCampaignNegativeWebsite(int32_t parent, std::vector<int32_t>* out,
                                                       bool all) {
  return BindOneVectorHelper(
      all ? kGetAllContainedIdsCampaignNegativeWebsite : kGetContainedIdsCampaignNegativeWebsite,
      parent, out);
}
int Statements::GetContainedIdsKeyword(int32_t parent, std::vector<int32_t>* out, bool all) {
  return BindOneVectorHelper(all ? kGetAllContainedIdsKeyword : kGetContainedIdsKeyword, parent,
                             out);
}
int Statements::GetContainedIdsWebsite(int32_t parent, std::vector<int32_t>* out, bool all) {
  return BindOneVectorHelper(all ? kGetAllContainedIdsWebsite : kGetContainedIdsWebsite, parent,
                             out);
}
int Statements::GetContainedIdsCreative(int32_t parent, std::vector<int32_t>* out, bool all,
                                        bool include_deleted) {
  // With |all| set, |include_deleted| is ignored, as this statement takes only the parent.
  if (all) return BindOneVectorHelper(kGetAllContainedIdsCreative, parent, out);
  // Creatives alone bind the choice about deleted rows, as 1 or 0 in the second parameter.
  return BindTwoVectorHelper(kGetContainedIdsCreative, parent, include_deleted ? 1 : 0, out);
}

// In the counts below 0 is a real answer; -1 is the helper's value for no answer and must not be
// added into a total.
int32_t Statements::CountBaseCampaigns(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseCampaigns, a);
}
int32_t Statements::CountBaseAdGroups(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseAdGroups, a);
}
int32_t Statements::CountBaseCampaignKeywords(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseCampaignKeywords, a);
}
int32_t Statements::CountBaseCampaignWebsites(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseCampaignWebsites, a);
}
int32_t Statements::CountBaseKeywords(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseKeywords, a);
}
int32_t Statements::CountBaseNegativeKeywords(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseNegativeKeywords, a);
}
int32_t Statements::CountBaseWebsites(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseWebsites, a);
}
int32_t Statements::CountBaseCreatives(int32_t a) {
  return BindOneReturnIntHelper(kCountBaseCreatives, a);
}
// The lists below match the counts above kind for kind. Here the return value is a result code,
// not the number of ids, which arrive through |out|.
int Statements::GetBaseCampaignsList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseCampaignsList, a, out);
}
int Statements::GetBaseAdGroupsList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseAdGroupsList, a, out);
}
int Statements::GetBaseCampaignKeywordsList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseCampaignKeywordsList, a, out);
}
int Statements::GetBaseCampaignWebsitesList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseCampaignWebsitesList, a, out);
}
int Statements::GetBaseKeywordsList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseKeywordsList, a, out);
}
int Statements::GetBaseNegativeKeywordsList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseNegativeKeywordsList, a, out);
}
int Statements::GetBaseWebsitesList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseWebsitesList, a, out);
}
int Statements::GetBaseCreativesList(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetBaseCreativesList, a, out);
}

// Turns a write's result into the number of rows it touched, for keeping totals. SQLite counts
// only rows changed directly, not those changed by triggers.
int Statements::RowsChanged(int reset_result) const {
  // A failed statement leaves the connection's previous count standing. Without this test, a busy
  // error after an insert of one row would count that row a second time.
  if (reset_result != SQLITE_OK || !account_db_) return 0;
  return sqlite3_changes(account_db_);
}
