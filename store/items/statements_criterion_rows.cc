// The keyword, website and campaign negative rows of Statements.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "store/items/criterion_columns.h"
#include "store/items/item_columns.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/internal/item_row_binding.h"

// Stores, reads and matches keywords and websites, whether they belong to an ad group or, as
// campaign negatives, to a campaign. Inserts and full updates share one binder per type, which
// tells the two apart by the entry it is given, while fills read the same column tables back into
// an item. The look-ups give a local id or -1. Bulk reads step a fixed statement and hand back
// SQLite's last step code, so a caller has to compare it with SQLITE_DONE. Error codes and change
// counts are passed on with the parent, chosen by whether the item is a campaign negative.
int Statements::BindAllKeywordParams(Entry entry, RyxKeywordItem* item) {
  PrepEntry(entry);
  sqlite3_stmt* stmt = statement(entry);
  if (!stmt || !item) return 1;
  return item_columns::BindColumns(criterion_columns::kKeywordColumns, stmt, 1, *item,
                                   entry != kInsertKeyword);
}

// Works as the keyword binder does, with the website column table; the last argument is false only
// for kInsertWebsite.
int Statements::BindAllWebsiteParams(Entry entry, RyxWebsiteItem* item) {
  PrepEntry(entry);
  sqlite3_stmt* stmt = statement(entry);
  if (!stmt || !item) return 1;
  return item_columns::BindColumns(criterion_columns::kWebsiteColumns, stmt, 1, *item,
                                   entry != kInsertWebsite);
}

namespace {

// The keyword table's columns from result column 0 into |item|, its field
// mask cleared; the index of the column after them.
int ReadKeywordColumns(sqlite3_stmt* stmt, RyxKeywordItem* item) {
  int next = item_columns::ReadColumns(criterion_columns::kKeywordColumns, stmt, 0, item);
  item->set_field_mask(0);
  return next;
}

// The result columns of a keyword's service ids, which the base rows check
// for values the item cannot hold.
constexpr int kKeywordIdColumn =
    item_columns::ReadIndex(criterion_columns::kKeywordColumns, "keywordId");
constexpr int kAdGroupIdColumn =
    item_columns::ReadIndex(criterion_columns::kKeywordColumns, "adGroupId");
// A renamed id column stops the build here instead of sending a negative index to the column reads
// below.
static_assert(kKeywordIdColumn >= 0 && kAdGroupIdColumn >= 0, "the keyword table has its ids");

// A local id column as the id look-ups give it: -1 for NULL.
int32_t IdColumn(sqlite3_stmt* stmt, int index) {
  // The type is asked first because sqlite3_column_int turns NULL into 0, which would pass for a
  // real local id.
  return sqlite3_column_type(stmt, index) == SQLITE_NULL ? -1 : sqlite3_column_int(stmt, index);
}

}  // namespace

bool Statements::FillKeyword(RyxKeywordItem* item) {
  if (!item) return false;
  Statement fill;
  if (!StepFill(kFillKeyword, item->local_id(), &fill)) return false;
  ReadKeywordColumns(fill.raw(), item);
  return true;
}

// Picks one of two query texts by how densely the ad group's rows lie, then gives |row| a new item
// per result row. Returns SQLITE_DONE when the rows ran out, SQLITE_MISUSE when a statement could
// not be had, or the step's error, which may come after some rows were already handed over.
int Statements::ForEachBaseKeywordOfAdGroup(int32_t local_ad_group_id, bool negative,
                                            const KeywordRowSink& row) {
  // Substituted once; the text's address keys the prepared statement.
  static const std::string by_index =
      DoSubstitution(criterion_columns::kBaseKeywordsOfAdGroupSql.c_str());
  static const std::string in_span =
      DoSubstitution(criterion_columns::kBaseKeywordsOfAdGroupInSpanSql.c_str());
  // These values stand for an empty span. With no keywords, high - low + 1 is 0 and 2 * count is
  // 0, so the span text is chosen and its range 0 to -1 matches no row.
  int64_t low = 0, high = -1, count = 0;
  {
    sqlite3_stmt* span = FixedStatement(kKeywordIdSpanOfAdGroup);
    if (!span) return SQLITE_MISUSE;
    // The inner block ends this read, and resets its statement, before the keyword rows are
    // stepped.
    item_rows::ScopedReset reset_span(span);
    sqlite3_bind_int(span, 1, local_ad_group_id);
    // A NULL in column 0 means there is no span; read as an integer it would become 0 and look
    // like a bound.
    if (Step(span) == SQLITE_ROW && sqlite3_column_type(span, 0) != SQLITE_NULL) {
      low = sqlite3_column_int64(span, 0);
      high = sqlite3_column_int64(span, 1);
      count = sqlite3_column_int64(span, 2);
    }
  }
  // The table is read in order only where the ad group's rows fill most of
  // their span; elsewhere each row is sought from the index.
  const bool together = high - low + 1 <= 2 * count;
  // Five rows with ids 101 to 110 give 10 <= 10, so the span text is used; four rows give 10 <= 8,
  // which is false, and the index text is used.
  sqlite3_stmt* stmt = FixedStatement(together ? in_span.c_str() : by_index.c_str());
  if (!stmt) return SQLITE_MISUSE;
  item_rows::ScopedReset reset(stmt);
  sqlite3_bind_int(stmt, 1, local_ad_group_id);
  sqlite3_bind_int(stmt, 2, negative ? 1 : 0);
  // The bounds are parameters of the span text only, so they are bound just for that choice.
  if (together) {
    sqlite3_bind_int64(stmt, 3, low);
    sqlite3_bind_int64(stmt, 4, high);
  }
  int step;
  while ((step = Step(stmt)) == SQLITE_ROW) {
    // The sink takes ownership of the item, so one item cannot be reused from row to row.
    auto keyword = std::make_unique<RyxKeywordItem>();
    const int local_id = ReadKeywordColumns(stmt, keyword.get());
    // The local id is not among the keyword table's columns; it comes right after them, at the
    // index ReadKeywordColumns returned.
    keyword->set_local_id(sqlite3_column_int(stmt, local_id));
    // False when either id is not stored as an integer, or when the ad group id changed on its way
    // into the item. In a 32-bit field, for example, 4294967301 would come back as 5 and the
    // comparison would fail.
    const bool exact = sqlite3_column_type(stmt, kKeywordIdColumn) == SQLITE_INTEGER &&
                       sqlite3_column_type(stmt, kAdGroupIdColumn) == SQLITE_INTEGER &&
                       sqlite3_column_int64(stmt, kAdGroupIdColumn) == keyword->ad_group_id();
    row(std::move(keyword), exact);
  }
  return step;
}

int Statements::RepeatedKeywordServiceIds(std::vector<std::pair<int64_t, int32_t>>* pairs) {
  // Cleared before the statement is fetched, so a failed call does not leave an earlier result in
  // |pairs|.
  pairs->clear();
  sqlite3_stmt* stmt = FixedStatement(kKeywordServiceIdsInOrder);
  if (!stmt) return SQLITE_MISUSE;
  item_rows::ScopedReset reset(stmt);
  // No row read has a service id of -1 (the statement reads those above 0).
  std::pair<int64_t, int32_t> previous{-1, -1};
  int step;
  while ((step = Step(stmt)) == SQLITE_ROW) {
    // A NULL local id becomes -1, so two rows with the same service id and NULL compare as equal
    // and are reported as a repeat.
    std::pair<int64_t, int32_t> current{sqlite3_column_int64(stmt, 0), IdColumn(stmt, 1)};
    // The rows come in order, so a repeat follows its first row.
    if (current == previous && (pairs->empty() || pairs->back() != current)) {
      // Each repeated pair is listed once. For (7,1), (7,1), (7,1), (8,1) the second row adds
      // (7,1), the third finds it at the back of the list, and (8,1) differs from the row before
      // it.
      pairs->push_back(current);
    }
    previous = current;
  }
  return step;
}

int Statements::ForEachKeywordDelta(const std::function<void(const KeywordDelta&)>& delta) {
  sqlite3_stmt* stmt = FixedStatement(kAllKeywordDeltas);
  if (!stmt) return SQLITE_MISUSE;
  item_rows::ScopedReset reset(stmt);
  int step;
  while ((step = Step(stmt)) == SQLITE_ROW) {
    KeywordDelta row;
    row.base_id = IdColumn(stmt, 0);
    row.annex_id = IdColumn(stmt, 1);
    // A -1 here can be a NULL or a stored -1; advisory_null, set next, tells them apart.
    row.advisory_id = IdColumn(stmt, 2);
    // A coalesce over the advisory look-ups passes over NULL only.
    row.advisory_null = sqlite3_column_type(stmt, 2) == SQLITE_NULL;
    // The row lives for this one pass of the loop, so a callback has to copy what it wants to
    // keep.
    delta(row);
  }
  return step;
}

bool Statements::FillWebsite(RyxWebsiteItem* item) {
  if (!item) return false;
  Statement fill;
  if (!StepFill(kFillWebsite, item->local_id(), &fill)) return false;
  item_columns::ReadColumns(criterion_columns::kWebsiteColumns, fill.raw(), 0, item);
  item->set_field_mask(0);
  return true;
}

bool Statements::FillKeywordState(RyxKeywordItem* item) {
  return FillState(kFillKeywordState, item);
}

bool Statements::FillWebsiteState(RyxWebsiteItem* item) {
  return FillState(kFillWebsiteState, item);
}

int32_t Statements::InsertKeyword(RyxKeywordItem* item) {
  return InsertHelper(kInsertKeyword, item, &Statements::BindAllKeywordParams);
}

int32_t Statements::InsertWebsite(RyxWebsiteItem* item) {
  return InsertHelper(kInsertWebsite, item, &Statements::BindAllWebsiteParams);
}

bool Statements::UpdateKeyword(RyxKeywordItem* item) {
  return UpdateHelper(kUpdateKeyword, item, &Statements::BindAllKeywordParams);
}

// Writes four fields without going through the column table, so the other columns are not bound
// here. The parameter numbers are fixed by hand and have to stay in step with the statement's
// text.
bool Statements::UpdateKeywordServiceFields(RyxKeywordItem* item) {
  if (!item) return false;
  PrepEntry(kUpdateKeywordServiceFields);
  sqlite3_stmt* stmt = statement(kUpdateKeywordServiceFields);
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, item->criterion_id());
  sqlite3_bind_int(stmt, 2, item->status());
  sqlite3_bind_int(stmt, 3, item->state());
  sqlite3_bind_int64(stmt, 4, item->min_cpc());
  // Parameters 1 to 4 are taken above, so 5 is the next one; a field added to the list moves it.
  return StepRowWrite(kUpdateKeywordServiceFields, item, 5, true);
}

bool Statements::UpdateWebsite(RyxWebsiteItem* item) {
  return UpdateHelper(kUpdateWebsite, item, &Statements::BindAllWebsiteParams);
}

int Statements::UpdateKeywordState(RyxKeywordItem* item) {
  return UpdateState(kUpdateKeywordState, item);
}

int Statements::UpdateWebsiteState(RyxWebsiteItem* item) {
  return UpdateState(kUpdateWebsiteState, item);
}

int Statements::UpdateKeywordComment(RyxKeywordItem* item) {
  return UpdateComment(kUpdateKeywordComment, item);
}

int Statements::UpdateWebsiteComment(RyxWebsiteItem* item) {
  return UpdateComment(kUpdateWebsiteComment, item);
}

int Statements::DeleteKeyword(int32_t local_id) { return BindOneHelper(kDeleteKeyword, local_id); }

int Statements::DeleteWebsite(int32_t local_id) { return BindOneHelper(kDeleteWebsite, local_id); }

int32_t Statements::IdFromRemoteKeyword(int32_t ad_group_id, int64_t keyword_id) {
  // The keyword id is looked up together with its ad group id, not alone.
  return item_rows::IdFromRemoteCriterion(this, kIdFromRemoteKeyword, ad_group_id, keyword_id);
}

int32_t Statements::IdFromRemoteWebsite(int32_t ad_group_id, int64_t website_id) {
  return item_rows::IdFromRemoteCriterion(this, kIdFromRemoteWebsite, ad_group_id, website_id);
}

int32_t Statements::IdFromKeywordAttributes(const RyxKeywordItem* item) {
  // An empty text or a missing ad group gives -1 at once, so blank keywords are not matched with
  // each other.
  if (!item || item->local_ad_group_id() < 0 || item->text().empty()) return -1;
  item_rows::Query query(this, kIdFromKeywordAttributes);
  query.Int(item->local_ad_group_id()).Text(item->text()).Int(item->match_type());
  query.Int(item->negative() ? 1 : 0);
  return query.FirstInt();
}

int32_t Statements::IdFromWebsiteAttributes(const RyxWebsiteItem* item) {
  if (!item || item->local_ad_group_id() < 0 || item->url().empty()) return -1;
  item_rows::Query query(this, kIdFromWebsiteAttributes);
  query.Int(item->local_ad_group_id()).Text(item->url()).Int(item->negative() ? 1 : 0);
  return query.FirstInt();
}

int32_t Statements::IdFromCampaignNegativeAttributes(const RyxKeywordItem* item) {
  // Here the parent is the campaign, so an item without a local campaign id gives -1 even if it
  // names an ad group.
  if (!item || item->local_campaign_id() < 0 || item->text().empty()) return -1;
  item_rows::Query query(this, kIdFromCampaignNegativeAttributes);
  // Unlike the ad group look-up, this one binds no negative flag.
  query.Int(item->local_campaign_id()).Text(item->text()).Int(item->match_type());
  return query.FirstInt();
}

int32_t Statements::IdFromCampaignNegativeWebsiteAttributes(const RyxWebsiteItem* item) {
  if (!item || item->local_campaign_id() < 0 || item->url().empty()) return -1;
  item_rows::Query query(this, kIdFromCampaignNegativeWebsiteAttributes);
  query.Int(item->local_campaign_id()).Text(item->url());
  return query.FirstInt();
}

// A criterion's parent is its ad group or, for a campaign negative (no ad
// group), its campaign; an ad group's criterion may name its campaign too.
int32_t Statements::IdFromNewKeywordAttributes(const RyxKeywordItem* item, int32_t after) {
  if (!item) return -1;
  item_rows::Query query(this, kIdFromNewKeywordAttributes);
  // Exactly one parent slot is filled from the item and the other gets -1. A campaign negative in
  // campaign 4 binds -1, 4; a keyword in ad group 9 binds 9, -1, even when it names a campaign as
  // well.
  query.Int(item->is_campaign_negative() ? -1 : item->local_ad_group_id());
  query.Int(item->is_campaign_negative() ? item->local_campaign_id() : -1).Text(item->text());
  query.Int(item->match_type()).Int(item->negative() ? 1 : 0).Int(after);
  return query.FirstInt();
}

int32_t Statements::IdFromNewWebsiteAttributes(const RyxWebsiteItem* item, int32_t after) {
  if (!item) return -1;
  item_rows::Query query(this, kIdFromNewWebsiteAttributes);
  // The parent slots are filled as for keywords; a website has no match type to bind after its
  // url.
  query.Int(item->is_campaign_negative() ? -1 : item->local_ad_group_id());
  query.Int(item->is_campaign_negative() ? item->local_campaign_id() : -1).Text(item->url());
  query.Int(item->negative() ? 1 : 0).Int(after);
  return query.FirstInt();
}

int32_t Statements::GetMatchingBaseKeyword(const RyxKeywordItem* item) {
  if (!item) return -1;
  item_rows::Query query(this, kGetMatchingBaseKeyword);
  // The negative flag is not bound, so it plays no part in the match; the item's own local id is
  // bound last.
  query.Int(item->local_ad_group_id()).Text(item->text()).Int(item->match_type());
  query.Int(item->local_id());
  return query.FirstInt();
}

int32_t Statements::GetMatchingBaseWebsite(const RyxWebsiteItem* item) {
  if (!item) return -1;
  item_rows::Query query(this, kGetMatchingBaseWebsite);
  query.Int(item->local_ad_group_id()).Text(item->url()).Int(item->local_id());
  return query.FirstInt();
}

int Statements::AddErrorCodeKeyword(RyxKeywordItem* item, int code) {
  return AddErrorCodeKeyword(item, code, std::string());
}

int Statements::AddErrorCodeKeyword(RyxKeywordItem* item, int code, const std::string& detail) {
  if (!item) return 0;
  // Both parent ids go along with the flag, since a keyword may sit under an ad group or a
  // campaign.
  return AddChildErrorCode(kInsertKeywordErrWarn, item->local_id(), item->is_campaign_negative(),
                           item->local_ad_group_id(), item->local_campaign_id(), code, detail);
}

int Statements::AddErrorCodeWebsite(RyxWebsiteItem* item, int code) {
  return AddErrorCodeWebsite(item, code, std::string());
}

int Statements::AddErrorCodeWebsite(RyxWebsiteItem* item, int code, const std::string& detail) {
  if (!item) return 0;
  return AddChildErrorCode(kInsertWebsiteErrWarn, item->local_id(), item->is_campaign_negative(),
                           item->local_ad_group_id(), item->local_campaign_id(), code, detail);
}

int Statements::RemoveErrorCodeKeyword(RyxKeywordItem* item, int code) {
  if (!item) return 0;
  // Takes the same parent arguments as the adding call, so a code is removed under the parent it
  // was added to.
  return RemoveChildErrorCode(kRemoveErrorCodeKeyword, item->local_id(),
                              item->is_campaign_negative(), item->local_ad_group_id(),
                              item->local_campaign_id(), code);
}

int Statements::RemoveErrorCodeWebsite(RyxWebsiteItem* item, int code) {
  if (!item) return 0;
  return RemoveChildErrorCode(kRemoveErrorCodeWebsite, item->local_id(),
                              item->is_campaign_negative(), item->local_ad_group_id(),
                              item->local_campaign_id(), code);
}

void Statements::ClearAllErrorsKeyword(RyxKeywordItem* item) {
  if (!item) return;
  std::vector<int32_t> codes;
  // The codes are copied out first, then removed one at a time through RemoveErrorCodeKeyword,
  // which passes the parent on with each.
  BindOneVectorHelper(kGetValidationCodesKeyword, item->local_id(), &codes);
  for (int32_t code : codes) RemoveErrorCodeKeyword(item, code);
}

void Statements::ClearAllErrorsWebsite(RyxWebsiteItem* item) {
  if (!item) return;
  std::vector<int32_t> codes;
  BindOneVectorHelper(kGetValidationCodesWebsite, item->local_id(), &codes);
  for (int32_t code : codes) RemoveErrorCodeWebsite(item, code);
}

void Statements::ClearAnnexOnlyErrorsKeyword(RyxKeywordItem* item) {
  if (!item) return;
  std::vector<int32_t> codes;
  // Differs from ClearAllErrorsKeyword only in the list of codes it reads; other codes on the item
  // stay.
  BindOneVectorHelper(kGetAnnexOnlyCodesKeyword, item->local_id(), &codes);
  for (int32_t code : codes) RemoveErrorCodeKeyword(item, code);
}

void Statements::ClearAnnexOnlyErrorsWebsite(RyxWebsiteItem* item) {
  if (!item) return;
  std::vector<int32_t> codes;
  BindOneVectorHelper(kGetAnnexOnlyCodesWebsite, item->local_id(), &codes);
  for (int32_t code : codes) RemoveErrorCodeWebsite(item, code);
}

int Statements::UpdateChangeCountCriterion(const AbstractCriterionItem* item, int change,
                                           int update) {
  if (!item || (change == 0 && update == 0)) return SQLITE_OK;
  // While holding is on, decreases are summed in memory instead of written. Three calls with -1
  // and 0 leave -3 and 0 held for that parent. If either number is positive, as with -1 and 1, the
  // whole call is written at once.
  if (held_count_levels_ > 0 && change <= 0 && update <= 0) {
    // Campaigns and ad groups have separate maps, so equal local ids do not mix. A parent not seen
    // before starts at 0, 0.
    std::pair<int, int>& held = item->is_campaign_negative()
                                    ? held_campaign_counts_[item->local_campaign_id()]
                                    : held_ad_group_counts_[item->local_ad_group_id()];
    held.first += change;
    held.second += update;
    // Success here means the counts were noted, not that a row was written.
    return SQLITE_OK;
  }
  if (item->is_campaign_negative())
    return UpdateChangeCountUnderCampaign(item->local_campaign_id(), change, update);
  return UpdateChangeCountUnderAdGroup(item->local_ad_group_id(), change, update);
}

// Looks for the criterion's counterpart in the opposite state: NEW seeks NO_LONGER_ON_SERVER and
// the reverse. Other states, an item without a local id, and one whose NonLocalId is not above 0
// give -1.
int32_t Statements::KeptEditTwin(const AbstractCriterionItem* criterion) {
  if (!criterion || criterion->local_id() < 0 || criterion->NonLocalId() <= 0) return -1;
  State wanted;
  if (criterion->state() == NEW) {
    wanted = NO_LONGER_ON_SERVER;
  } else if (criterion->state() == NO_LONGER_ON_SERVER) {
    wanted = NEW;
  } else {
    return -1;
  }
  // Whatever is not a keyword is looked up as a website.
  const bool keyword = dynamic_cast<const RyxKeywordItem*>(criterion) != nullptr;
  Statement twin(this, keyword ? kKeptEditTwinKeyword : kKeptEditTwinWebsite,
                 Statement::OnPrepareFailure::kQuiet);
  // A statement that cannot be prepared or bound gives -1, the same answer as finding no twin.
  if (!twin.is_valid() || twin.BindInt(1, criterion->local_id()) != SQLITE_OK ||
      twin.BindInt(2, wanted) != SQLITE_OK) {
    return -1;
  }
  const int32_t id = twin.Step() ? twin.ColumnInt(0) : -1;
  // The id is copied out before the reset, because a row's columns can no longer be read after it.
  twin.Reset();
  return id;
}

int32_t Statements::AddedAgainLineType(const RyxDbItem* item) {
  const auto* criterion = dynamic_cast<const AbstractCriterionItem*>(item);
  // A null item or another kind of item fails the cast and gives 0. The state is checked before
  // KeptEditTwin, so the query runs for NEW criteria only, and the twin found is one in state
  // NO_LONGER_ON_SERVER.
  if (!criterion || criterion->state() != NEW || KeptEditTwin(criterion) < 0) return 0;
  return dynamic_cast<const RyxKeywordItem*>(item) ? LINE_KEYWORD_ADDED_AGAIN
                                                   : LINE_WEBSITE_ADDED_AGAIN;
}
