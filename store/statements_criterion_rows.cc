// The keyword, website and campaign negative rows of Statements.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "store/fixed_statements.h"
#include "store/item_row_binding.h"
#include "store/ryx_keyword_item.h"
#include "store/ryx_website_item.h"
#include "store/statements.h"

using item_rows::BindText;
using item_rows::ColumnText;

namespace {

// The parent columns of a criterion: a campaign-level one has no ad group,
// any other no campaign.
int BindCriterionParents(sqlite3_stmt* stmt, int index, const AbstractCriterionItem* item) {
  // For example, a campaign-level item with local campaign 7 and campaign 70 binds -1, -1, 7, 70,
  // and one under local ad group 3 and ad group 30 binds 3, 30, -1, -1. The caller goes on from
  // the returned index, four past the one it gave.
  bool campaign_level = item->is_campaign_negative();
  sqlite3_bind_int(stmt, index++, campaign_level ? -1 : item->local_ad_group_id());
  sqlite3_bind_int(stmt, index++, campaign_level ? -1 : item->ad_group_id());
  sqlite3_bind_int(stmt, index++, campaign_level ? item->local_campaign_id() : -1);
  sqlite3_bind_int(stmt, index++, campaign_level ? item->campaign_id() : -1);
  return index;
}

// Columns 1-4 of a fill: the parent ids, and the campaign-level flag from
// the localCampaignId column.
void ReadCriterionParents(sqlite3_stmt* stmt, AbstractCriterionItem* item) {
  item->set_local_ad_group_id(sqlite3_column_int(stmt, 1));
  item->set_ad_group_id(sqlite3_column_int(stmt, 2));
  item->set_local_campaign_id(sqlite3_column_int(stmt, 3));
  item->set_campaign_id(sqlite3_column_int(stmt, 4));
  // The reverse of BindCriterionParents, which writes -1 here for a criterion that is not
  // campaign-level; any other value sets the flag.
  item->set_campaign_negative(sqlite3_column_int(stmt, 3) != -1);
}

}  // namespace

// Binds parameters 1 to 15 and returns 16, or returns 1 with nothing bound when the statement or
// item is missing. Parameter n carries what ReadKeywordColumns takes from column n - 1, so the two
// orders have to change together. The comment column has no parameter here.
int Statements::BindAllKeywordParams(Entry entry, RyxKeywordItem* item) {
  PrepEntry(entry);
  sqlite3_stmt* stmt = statement(entry);
  if (!stmt || !item) return 1;
  int index = 1;
  // Criterion ids go in as 64 bits, unlike the ad group and campaign ids after them;
  // sqlite3_bind_int would cut off the upper half.
  sqlite3_bind_int64(stmt, index++, item->criterion_id());
  // Takes parameters 2 to 5; the helper advances its own copy of the index, so the result must be
  // stored back.
  index = BindCriterionParents(stmt, index, item);
  BindText(stmt, index++, item->destination_url());
  sqlite3_bind_int64(stmt, index++, item->max_cpc());
  sqlite3_bind_int(stmt, index++, item->match_type());
  sqlite3_bind_int(stmt, index++, item->negative() ? 1 : 0);
  sqlite3_bind_int(stmt, index++, item->paused() ? 1 : 0);
  sqlite3_bind_int(stmt, index++, item->status());
  BindText(stmt, index++, item->text());
  sqlite3_bind_int(stmt, index++, item->state());
  BindText(stmt, index++, item->exemption_request());
  sqlite3_bind_int64(stmt, index++, item->min_cpc());
  return index;
}

// Thirteen parameters against the keyword's fifteen, as there is no match type and no min_cpc:
// from the negative flag on, each sits one place lower than in BindAllKeywordParams. Returns 14,
// or 1 with nothing bound. FillWebsite reads the same order, counted from column 0.
int Statements::BindAllWebsiteParams(Entry entry, RyxWebsiteItem* item) {
  PrepEntry(entry);
  sqlite3_stmt* stmt = statement(entry);
  if (!stmt || !item) return 1;
  int index = 1;
  sqlite3_bind_int64(stmt, index++, item->criterion_id());
  index = BindCriterionParents(stmt, index, item);
  BindText(stmt, index++, item->destination_url());
  sqlite3_bind_int64(stmt, index++, item->max_cpm());
  sqlite3_bind_int(stmt, index++, item->negative() ? 1 : 0);
  sqlite3_bind_int(stmt, index++, item->paused() ? 1 : 0);
  sqlite3_bind_int(stmt, index++, item->status());
  BindText(stmt, index++, item->url());
  sqlite3_bind_int(stmt, index++, item->state());
  BindText(stmt, index++, item->exemption_request());
  return index;
}

namespace {

// Columns 0-15 of a keyword fill (kFillKeyword's order) into |item|, its
// field mask cleared.
void ReadKeywordColumns(sqlite3_stmt* stmt, RyxKeywordItem* item) {
  // FillKeyword and ForEachBaseKeywordOfAdGroup share this, so the statements of both have to give
  // these sixteen columns first and in this order. The local id is not among them: the one caller
  // knows it already, the other reads it from column 16.
  item->set_criterion_id(sqlite3_column_int64(stmt, 0));
  ReadCriterionParents(stmt, item);
  item->set_destination_url(ColumnText(stmt, 5));
  item->set_max_cpc(sqlite3_column_int64(stmt, 6));
  item->set_match_type(sqlite3_column_int(stmt, 7));
  item->set_negative(sqlite3_column_int(stmt, 8) != 0);
  item->set_paused(sqlite3_column_int(stmt, 9) != 0);
  item->set_status(sqlite3_column_int(stmt, 10));
  item->set_text(ColumnText(stmt, 11));
  item->set_state(static_cast<State>(sqlite3_column_int(stmt, 12)));
  item->set_exemption_request(ColumnText(stmt, 13));
  item->set_min_cpc(sqlite3_column_int64(stmt, 14));
  item->set_comment(ColumnText(stmt, 15));
  item->set_field_mask(0);
}

// A local id column as the id look-ups give it: -1 for NULL.
int32_t IdColumn(sqlite3_stmt* stmt, int index) {
  // sqlite3_column_int turns NULL into 0, which could pass for an id, so the type is asked first.
  return sqlite3_column_type(stmt, index) == SQLITE_NULL ? -1 : sqlite3_column_int(stmt, index);
}

}  // namespace

bool Statements::FillKeyword(RyxKeywordItem* item) {
  if (!item) return false;
  PrepEntry(kFillKeyword);
  sqlite3_stmt* stmt = statement(kFillKeyword);
  if (!stmt) return false;
  bool found = false;
  if (sqlite3_bind_int(stmt, 1, item->local_id()) == SQLITE_OK && Step(stmt) == SQLITE_ROW) {
    found = true;
    ReadKeywordColumns(stmt, item);
  }
  sqlite3_reset(stmt);
  return found;
}

// Runs two statements: the first gives the span of the ad group's keyword ids and their count, the
// second the rows. Each row becomes a new item handed to |row|. Returns the step code that ended
// the loop, so a failure midway is reported after the earlier rows were handed out, or
// SQLITE_MISUSE when a statement cannot be had.
int Statements::ForEachBaseKeywordOfAdGroup(int32_t local_ad_group_id, bool negative,
                                            const KeywordRowSink& row) {
  // Substituted once; the text's address keys the prepared statement.
  static const std::string by_index = DoSubstitution(kBaseKeywordsOfAdGroup);
  static const std::string in_span = DoSubstitution(kBaseKeywordsOfAdGroupInSpan);
  sqlite3_stmt* span = FixedStatement(kKeywordIdSpanOfAdGroup);
  if (!span) return SQLITE_MISUSE;
  sqlite3_bind_int(span, 1, local_ad_group_id);
  // These values stand for an ad group without rows, whose first span column is NULL: 0 to -1 is a
  // span of length 0.
  int64_t low = 0, high = -1, count = 0;
  if (Step(span) == SQLITE_ROW && sqlite3_column_type(span, 0) != SQLITE_NULL) {
    low = sqlite3_column_int64(span, 0);
    high = sqlite3_column_int64(span, 1);
    count = sqlite3_column_int64(span, 2);
  }
  sqlite3_reset(span);
  // The table is read in order only where the ad group's rows fill most of
  // their span; elsewhere each row is sought from the index.
  const bool together = high - low + 1 <= 2 * count;
  // With ids 100 to 149 and 30 rows, 50 <= 60 picks the span text; with 20 rows, 50 <= 40 fails
  // and picks the index text. With no rows, 0 <= 0 picks the span text over the empty span.
  sqlite3_stmt* stmt = FixedStatement(together ? in_span.c_str() : by_index.c_str());
  if (!stmt) return SQLITE_MISUSE;
  sqlite3_bind_int(stmt, 1, local_ad_group_id);
  sqlite3_bind_int(stmt, 2, negative ? 1 : 0);
  if (together) {
    sqlite3_bind_int64(stmt, 3, low);
    sqlite3_bind_int64(stmt, 4, high);
  }
  int step;
  while ((step = Step(stmt)) == SQLITE_ROW) {
    // A fresh item for each row, since ownership moves to the sink, which may keep it.
    auto keyword = std::make_unique<RyxKeywordItem>();
    ReadKeywordColumns(stmt, keyword.get());
    keyword->set_local_id(sqlite3_column_int(stmt, 16));
    // Tells the sink whether the row's ids are stored as integers that the item holds unchanged.
    // The ad group id was read as 32 bits, so a stored 4294967301 became 5 and fails the 64-bit
    // comparison; NULL or text in either column gives false as well.
    const bool exact = sqlite3_column_type(stmt, 0) == SQLITE_INTEGER &&
                       sqlite3_column_type(stmt, 2) == SQLITE_INTEGER &&
                       sqlite3_column_int64(stmt, 2) == keyword->ad_group_id();
    row(std::move(keyword), exact);
  }
  sqlite3_reset(stmt);
  return step;
}

// Finds the pairs that occur in more than one row and lists each once. Rows (5,1), (5,1), (5,1),
// (5,2) leave just (5,1): the second row is pushed, the third equals the last pair pushed and is
// passed over. The list is emptied first, so it is empty also when SQLITE_MISUSE comes back.
int Statements::RepeatedKeywordServiceIds(std::vector<std::pair<int64_t, int32_t>>* pairs) {
  pairs->clear();
  sqlite3_stmt* stmt = FixedStatement(kKeywordServiceIdsInOrder);
  if (!stmt) return SQLITE_MISUSE;
  // No row read has a service id of -1 (the statement reads those above 0).
  std::pair<int64_t, int32_t> previous{-1, -1};
  int step;
  while ((step = Step(stmt)) == SQLITE_ROW) {
    std::pair<int64_t, int32_t> current{sqlite3_column_int64(stmt, 0), IdColumn(stmt, 1)};
    // The rows come in order, so a repeat follows its first row.
    if (current == previous && (pairs->empty() || pairs->back() != current)) {
      pairs->push_back(current);
    }
    previous = current;
  }
  sqlite3_reset(stmt);
  return step;
}

// Hands one KeywordDelta per row to |delta| while the statement is still open on that row. The
// struct lives only for that call, so a callback that needs it longer has to copy it. Returns the
// code of the last step, or SQLITE_MISUSE without a statement.
int Statements::ForEachKeywordDelta(const std::function<void(const KeywordDelta&)>& delta) {
  sqlite3_stmt* stmt = FixedStatement(kAllKeywordDeltas);
  if (!stmt) return SQLITE_MISUSE;
  int step;
  while ((step = Step(stmt)) == SQLITE_ROW) {
    KeywordDelta row;
    row.base_id = IdColumn(stmt, 0);
    row.annex_id = IdColumn(stmt, 1);
    // NULL and a stored -1 both come out as -1 here; advisory_null tells them apart.
    row.advisory_id = IdColumn(stmt, 2);
    // A coalesce over the advisory look-ups passes over NULL only.
    row.advisory_null = sqlite3_column_type(stmt, 2) == SQLITE_NULL;
    delta(row);
  }
  sqlite3_reset(stmt);
  return step;
}

// Follows the order of BindAllWebsiteParams, counted from 0, with the comment added as column 13.
// As in FillKeyword, the caller sets the local id first, and a false return leaves the item
// unchanged.
bool Statements::FillWebsite(RyxWebsiteItem* item) {
  if (!item) return false;
  PrepEntry(kFillWebsite);
  sqlite3_stmt* stmt = statement(kFillWebsite);
  if (!stmt) return false;
  bool found = false;
  if (sqlite3_bind_int(stmt, 1, item->local_id()) == SQLITE_OK && Step(stmt) == SQLITE_ROW) {
    found = true;
    item->set_criterion_id(sqlite3_column_int64(stmt, 0));
    ReadCriterionParents(stmt, item);
    item->set_destination_url(ColumnText(stmt, 5));
    item->set_max_cpm(sqlite3_column_int64(stmt, 6));
    item->set_negative(sqlite3_column_int(stmt, 7) != 0);
    item->set_paused(sqlite3_column_int(stmt, 8) != 0);
    item->set_status(sqlite3_column_int(stmt, 9));
    item->set_url(ColumnText(stmt, 10));
    item->set_state(static_cast<State>(sqlite3_column_int(stmt, 11)));
    item->set_exemption_request(ColumnText(stmt, 12));
    item->set_comment(ColumnText(stmt, 13));
    item->set_field_mask(0);
  }
  sqlite3_reset(stmt);
  return found;
}

bool Statements::FillKeywordState(RyxKeywordItem* item) {
  return FillState(kFillKeywordState, item);
}

bool Statements::FillWebsiteState(RyxWebsiteItem* item) {
  return FillState(kFillWebsiteState, item);
}

int32_t Statements::InsertKeyword(RyxKeywordItem* item) {
  // The pointer to the binder lets one helper run both kinds; false marks the insert, and true the
  // update in UpdateKeyword.
  return InsertUpdateHelper(kInsertKeyword, item, &Statements::BindAllKeywordParams, false);
}

int32_t Statements::InsertWebsite(RyxWebsiteItem* item) {
  return InsertUpdateHelper(kInsertWebsite, item, &Statements::BindAllWebsiteParams, false);
}

int32_t Statements::UpdateKeyword(RyxKeywordItem* item) {
  return InsertUpdateHelper(kUpdateKeyword, item, &Statements::BindAllKeywordParams, true);
}

int32_t Statements::UpdateWebsite(RyxWebsiteItem* item) {
  return InsertUpdateHelper(kUpdateWebsite, item, &Statements::BindAllWebsiteParams, true);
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
  return item_rows::IdFromRemoteCriterion(this, kIdFromRemoteKeyword, ad_group_id, keyword_id);
}

int32_t Statements::IdFromRemoteWebsite(int32_t ad_group_id, int64_t website_id) {
  return item_rows::IdFromRemoteCriterion(this, kIdFromRemoteWebsite, ad_group_id, website_id);
}

int32_t Statements::IdFromKeywordAttributes(const RyxKeywordItem* item) {
  // An item without a local ad group or without text cannot name a row, so -1 comes back and no
  // query runs.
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
  if (!item || item->local_campaign_id() < 0 || item->text().empty()) return -1;
  item_rows::Query query(this, kIdFromCampaignNegativeAttributes);
  // No negative flag is bound, unlike in IdFromKeywordAttributes, and the parent is the campaign.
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
  // The parent that does not apply is bound as -1, the value BindCriterionParents stores for it,
  // so an id the item holds there cannot spoil the match. A campaign negative of local campaign 7
  // gives -1, 7; a keyword of local ad group 3 gives 3, -1.
  query.Int(item->is_campaign_negative() ? -1 : item->local_ad_group_id());
  query.Int(item->is_campaign_negative() ? item->local_campaign_id() : -1).Text(item->text());
  query.Int(item->match_type()).Int(item->negative() ? 1 : 0).Int(after);
  return query.FirstInt();
}

int32_t Statements::IdFromNewWebsiteAttributes(const RyxWebsiteItem* item, int32_t after) {
  if (!item) return -1;
  item_rows::Query query(this, kIdFromNewWebsiteAttributes);
  query.Int(item->is_campaign_negative() ? -1 : item->local_ad_group_id());
  query.Int(item->is_campaign_negative() ? item->local_campaign_id() : -1).Text(item->url());
  query.Int(item->negative() ? 1 : 0).Int(after);
  return query.FirstInt();
}

int32_t Statements::GetMatchingBaseKeyword(const RyxKeywordItem* item) {
  if (!item) return -1;
  item_rows::Query query(this, kGetMatchingBaseKeyword);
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
  // Both parent ids go along with the campaign-level flag, so one helper can serve either kind of
  // parent.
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
  // All codes are in the vector before the first removal, which goes through
  // RemoveErrorCodeKeyword so that the item's parents are passed along each time.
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
  // A campaign negative has no ad group to count under, so its changes go to its campaign.
  if (item->is_campaign_negative())
    return UpdateChangeCountUnderCampaign(item->local_campaign_id(), change, update);
  return UpdateChangeCountUnderAdGroup(item->local_ad_group_id(), change, update);
}
