// Validation codes with their parent counts, change and update counters,
// refresh found flags, proposal lists and the clean-up of historical rows.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/internal/item_row_binding.h"
#include "store/sql/statement.h"

namespace {

// Holds either a code with its number of rows or a pair of change and update counters, depending
// on the query.
typedef std::vector<std::pair<int, int>> IntPairs;

// The rows of |sql|, a query of two integer columns bound to |id|; empty
// when it cannot run. Rewrites under another parent are rare, so the text
// is prepared for each use.
IntPairs QueryIntPairs(sqlite3* db, const char* sql, int32_t id) {
  IntPairs pairs;
  if (!db) return pairs;
  Statement query(db, sql);
  if (query.BindInt(1, id) == SQLITE_OK) {
    while (query.Step()) pairs.emplace_back(query.ColumnInt(0), query.ColumnInt(1));
  }
  return pairs;
}

}  // namespace

using item_rows::BindText;

// The last value is the count the new row starts with. A campaign has no parent, so nothing
// further up needs adjusting. Returns the number of rows added.
int Statements::AddErrorCodeCampaign(RyxCampaignItem* item, int code) {
  if (!item) return 0;
  int rc = BindIntsHelper(kInsertCampaignErrWarn, 3, item->local_id(), code, 1);
  return RowsChanged(rc);
}

// A code on an ad group is also counted at its campaign. The campaign's count moves by the rows
// really added, so an insert that adds none leaves it alone.
int Statements::AddErrorCodeAdGroup(RyxAdGroupItem* item, int code) {
  if (!item) return 0;
  int rc = BindIntsHelper(kInsertAdGroupErrWarn, 3, item->local_id(), code, 1);
  int added = RowsChanged(rc);
  AdjustCodeCountCampaign(item->local_campaign_id(), code, added);
  return added;
}

int Statements::RemoveErrorCodeCampaign(RyxCampaignItem* item, int code) {
  if (!item) return 0;
  return RowsChanged(BindTwoHelper(kRemoveErrorCodeCampaign, item->local_id(), code));
}

// The reverse of AddErrorCodeAdGroup: the campaign's count drops by the rows really removed, so
// removing a code the ad group does not have changes nothing.
int Statements::RemoveErrorCodeAdGroup(RyxAdGroupItem* item, int code) {
  if (!item) return 0;
  int removed = RowsChanged(BindTwoHelper(kRemoveErrorCodeAdGroup, item->local_id(), code));
  AdjustCodeCountCampaign(item->local_campaign_id(), code, -removed);
  return removed;
}

// The codes are read into a list first and removed afterwards, so the table is not changed while
// it is being read.
void Statements::ClearAllErrorsCampaign(RyxCampaignItem* item) {
  if (!item) return;
  std::vector<int> codes;
  BindOneVectorHelper(kGetValidationCodesCampaign, item->local_id(), &codes);
  for (int code : codes) RemoveErrorCodeCampaign(item, code);
}

// Goes code by code through RemoveErrorCodeAdGroup so that the campaign's counts follow. Deleting
// the ad group's rows in one go would leave those counts too high.
void Statements::ClearAllErrorsAdGroup(RyxAdGroupItem* item) {
  if (!item) return;
  std::vector<int> codes;
  BindOneVectorHelper(kGetValidationCodesAdGroup, item->local_id(), &codes);
  for (int code : codes) RemoveErrorCodeAdGroup(item, code);
}

void Statements::ClearAnnexOnlyErrorsCampaign(RyxCampaignItem* item) {
  if (!item) return;
  std::vector<int> codes;
  BindOneVectorHelper(kGetAnnexOnlyCodesCampaign, item->local_id(), &codes);
  for (int code : codes) RemoveErrorCodeCampaign(item, code);
}

// Takes its codes from a narrower query than ClearAllErrorsAdGroup but removes them the same way,
// keeping the campaign's counts in step.
void Statements::ClearAnnexOnlyErrorsAdGroup(RyxAdGroupItem* item) {
  if (!item) return;
  std::vector<int> codes;
  BindOneVectorHelper(kGetAnnexOnlyCodesAdGroup, item->local_id(), &codes);
  for (int code : codes) RemoveErrorCodeAdGroup(item, code);
}

int Statements::GetValidationCodesCampaign(int32_t id, std::vector<int>* out) {
  return BindOneVectorHelper(kGetValidationCodesCampaign, id, out);
}
int Statements::GetValidationCodesAdGroup(int32_t id, std::vector<int>* out) {
  return BindOneVectorHelper(kGetValidationCodesAdGroup, id, out);
}
int Statements::GetValidationCodesKeyword(int32_t id, std::vector<int>* out) {
  return BindOneVectorHelper(kGetValidationCodesKeyword, id, out);
}
int Statements::GetValidationCodesWebsite(int32_t id, std::vector<int>* out) {
  return BindOneVectorHelper(kGetValidationCodesWebsite, id, out);
}
int Statements::GetValidationCodesCreative(int32_t id, std::vector<int>* out) {
  return BindOneVectorHelper(kGetValidationCodesCreative, id, out);
}

namespace {

// Appends to the list without emptying it, so texts for several codes can be gathered by repeated
// calls. The result comes from the reset, and texts read before a failure stay in the list.
int CollectTexts(Statements* statements, Statements::Entry entry, int32_t id, int code,
                 std::vector<std::string>* out) {
  if (!out) return SQLITE_MISUSE;
  Statement texts(statements, entry);
  if (!texts.is_valid()) return SQLITE_MISUSE;
  if (texts.BindInt(1, id) == SQLITE_OK && texts.BindInt(2, code) == SQLITE_OK) {
    while (texts.Step()) out->push_back(texts.ColumnText(0));
  }
  return texts.Reset();
}

}  // namespace

int Statements::GetValidationDetailsKeyword(int32_t id, int code, std::vector<std::string>* out) {
  return CollectTexts(this, kGetValidationDetailsKeyword, id, code, out);
}
int Statements::GetValidationDetailsWebsite(int32_t id, int code, std::vector<std::string>* out) {
  return CollectTexts(this, kGetValidationDetailsWebsite, id, code, out);
}
int Statements::GetValidationDetailsCreative(int32_t id, int code, std::vector<std::string>* out) {
  return CollectTexts(this, kGetValidationDetailsCreative, id, code, out);
}

// Tests for more than zero, so a negative answer reads as no such code. The next two work alike.
bool Statements::HasPcfCodeKeyword(int32_t id) {
  return BindOneReturnIntHelper(kHasPcfCodeKeyword, id) > 0;
}
bool Statements::HasPcfCodeWebsite(int32_t id) {
  return BindOneReturnIntHelper(kHasPcfCodeWebsite, id) > 0;
}
bool Statements::HasPcfCodeCreative(int32_t id) {
  return BindOneReturnIntHelper(kHasPcfCodeCreative, id) > 0;
}

// One row per campaign and code holds how often the code occurs. With no row yet, a delta of 3
// inserts one with count 3, and a later delta of -1 brings it to 2. A negative delta without a row
// is dropped, so a count never starts below zero.
void Statements::AdjustCodeCountCampaign(int32_t local_campaign_id, int code, int delta) {
  if (delta == 0) return;
  if (BindTwoReturnIntHelper(kHasCodeCampaign, local_campaign_id, code) > 0) {
    BindIntsHelper(kAdjustCodeCountCampaign, 3, delta, local_campaign_id, code);
  } else if (delta > 0) {
    BindIntsHelper(kInsertCampaignErrWarn, 3, local_campaign_id, code, delta);
  }
}

// Works like AdjustCodeCountCampaign, one level down. It leaves the campaign alone, so callers
// that need both levels adjust both.
void Statements::AdjustCodeCountAdGroup(int32_t local_ad_group_id, int code, int delta) {
  if (delta == 0) return;
  if (BindTwoReturnIntHelper(kHasCodeAdGroup, local_ad_group_id, code) > 0) {
    BindIntsHelper(kAdjustCodeCountAdGroup, 3, delta, local_ad_group_id, code);
  } else if (delta > 0) {
    BindIntsHelper(kInsertAdGroupErrWarn, 3, local_ad_group_id, code, delta);
  }
}

// Passes a change in a child's code rows on to its parents. A campaign-level child counts at its
// campaign alone, any other at its ad group and at that ad group's campaign.
void Statements::AdjustChildCodeParents(bool campaign_level, int32_t local_ad_group_id,
                                        int32_t local_campaign_id, int code, int rows) {
  if (rows == 0) return;
  if (campaign_level) {
    AdjustCodeCountCampaign(local_campaign_id, code, rows);
    return;
  }
  // The campaign is looked up from the ad group and the campaign argument is not used on this
  // path, so callers may pass -1 for it. An ad group without a known campaign still gets its own
  // count adjusted.
  int32_t campaign = BindOneReturnIntHelper(kGetCampaignOfAdGroup, local_ad_group_id);
  if (campaign != -1) AdjustCodeCountCampaign(campaign, code, rows);
  AdjustCodeCountAdGroup(local_ad_group_id, code, rows);
}

// Inserts a code row for a keyword, website or creative, then raises the counts of its parents by
// the rows added. The entry picks the table, and the detail text is stored with the code. Returns
// the number of rows added, 0 when the statement cannot be prepared.
int Statements::AddChildErrorCode(Entry insert_entry, int32_t local_id, bool campaign_level,
                                  int32_t local_ad_group_id, int32_t local_campaign_id, int code,
                                  const std::string& detail) {
  if (insert_entry < 0 || insert_entry >= kRegularEntryCount) return 0;
  // Stays a failure code unless all three values bind and the insert is run.
  int rc = SQLITE_MISUSE;
  {
    Statement insert(this, insert_entry);
    if (!insert.is_valid()) return 0;
    if (insert.BindInt(1, local_id) == SQLITE_OK && insert.BindInt(2, code) == SQLITE_OK &&
        insert.BindText(3, detail) == SQLITE_OK) {
      insert.Step();
      rc = insert.Reset();
    }
  }
  // Taken before the parents are adjusted, because that runs further statements on the same
  // connection.
  int added = RowsChanged(rc);
  AdjustChildCodeParents(campaign_level, local_ad_group_id, local_campaign_id, code, added);
  return added;
}

int Statements::RemoveChildErrorCode(Entry remove_entry, int32_t local_id, bool campaign_level,
                                     int32_t local_ad_group_id, int32_t local_campaign_id,
                                     int code) {
  // The entry must be a delete that takes the item's id and then the code. The parents get the
  // negated number of rows, so removing 2 rows lowers each count by 2.
  int removed = RowsChanged(BindTwoHelper(remove_entry, local_id, code));
  AdjustChildCodeParents(campaign_level, local_ad_group_id, local_campaign_id, code, -removed);
  return removed;
}

namespace {

// Below this many rows a code table is read whole faster than the parent's
// children are looked up one by one.
constexpr int64_t kCodeRowsScannedWhole = 256;

// Ties a plain removal entry to its counterpart that goes through the parent's children, and to
// the queries that help to choose and prepare it.
struct IndexedRemoval {
  Statements::Entry entry;
  const char* indexed;
  // Answers with a number of rows for the code table, which is compared with
  // kCodeRowsScannedWhole.
  const char* bound;
  const char* carried;  // null where no caller removes several codes
};

// Keywords and campaign negatives share one row bound, since the codes of both are in the same
// table.
const IndexedRemoval kIndexedRemovals[] = {
    {Statements::kRemoveCodeFromAdGroupKeywords, kRemoveCodeFromAdGroupKeywordsIndexed,
     kKeywordCodeRowsBound, kCodesOfAdGroupKeywords},
    {Statements::kRemoveCodeFromAdGroupWebsites, kRemoveCodeFromAdGroupWebsitesIndexed,
     kWebsiteCodeRowsBound, nullptr},
    {Statements::kRemoveCodeFromCampaignNegatives, kRemoveCodeFromCampaignNegativesIndexed,
     kKeywordCodeRowsBound, kCodesOfCampaignNegatives},
    {Statements::kRemoveCodeFromCampaignAdGroups, kRemoveCodeFromCampaignAdGroupsIndexed,
     kAdGroupCodeRowsBound, nullptr},
};
constexpr int kIndexedRemovalCount = sizeof(kIndexedRemovals) / sizeof(kIndexedRemovals[0]);

}  // namespace

// Prepares a text once and keeps the statement for later calls. The cache owns it: callers reset
// it but must not finalize it. Values bound earlier survive the reset, so each use has to bind all
// its parameters again. The callers here pass constants or static strings, whose text outlives the
// cache entries.
sqlite3_stmt* Statements::FixedStatement(const char* sql) {
  if (!account_db_ || !sql) return nullptr;
  auto found = fixed_stmts_.find(sql);
  if (found != fixed_stmts_.end()) {
    // SQLite refuses new bindings on a statement that is still running, so a reused one is handed
    // out reset.
    sqlite3_reset(found->second);
    return found->second;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(account_db_, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK || !stmt) {
    fprintf(stderr, "Prep failed on %s with code %d, error message %s\n", sql, rc,
            sqlite3_errmsg(account_db_));
    sqlite3_finalize(stmt);
    return nullptr;
  }
  // Just a successful prepare is kept, so a text that failed is tried again at the next call.
  fixed_stmts_[sql] = stmt;
  return stmt;
}

// Returns the index in kIndexedRemovals of the form to use, or -1 for the plain entry. A fixed
// setting decides without asking the database; otherwise the size of the code table does.
int Statements::IndexedRemovalFor(Entry entry) {
  if (code_removal_form_ == kCodeRemovalScan) return -1;
  int form = -1;
  for (int i = 0; i < kIndexedRemovalCount; ++i)
    if (kIndexedRemovals[i].entry == entry) form = i;
  // An entry without an indexed form gives -1 here, even when the indexed form is demanded.
  if (form < 0 || code_removal_form_ == kCodeRemovalIndexed) return form;
  sqlite3_stmt* bound = FixedStatement(kIndexedRemovals[form].bound);
  // Resets the bound query on every way out, so that its read does not stay open during the
  // removal that follows.
  item_rows::ScopedReset reset(bound);
  int64_t rows = 0;
  if (bound && Step(bound) == SQLITE_ROW) rows = sqlite3_column_int64(bound, 0);
  // A table of 255 rows is scanned and one of 256 takes the indexed form. If the bound query
  // fails, the count stays 0 and the scan is used.
  return rows < kCodeRowsScannedWhole ? -1 : form;
}

void Statements::RemoveAndAdjustCounts(Entry entry, int code, int32_t local_ad_group_id,
                                       int32_t local_campaign_id) {
  RemoveAndAdjustCounts(entry, std::vector<int>{code}, local_ad_group_id, local_campaign_id);
}

// Removes the codes from all children of one parent and lowers the parents' counts to match. The
// parent is the ad group, or the campaign when the ad group is -1. With an ad group both levels
// are adjusted, so the caller must pass its campaign too.
void Statements::RemoveAndAdjustCounts(Entry entry, const std::vector<int>& codes,
                                       int32_t local_ad_group_id, int32_t local_campaign_id) {
  int32_t parent = local_ad_group_id != -1 ? local_ad_group_id : local_campaign_id;
  int form = IndexedRemovalFor(entry);
  // Without the pass below, each code is tried in turn.
  std::vector<int> carried = codes;
  // The pass pays off for more than one code, since a single code costs one pass anyway.
  if (form >= 0 && kIndexedRemovals[form].carried && codes.size() > 1) {
    // One pass over the children instead of one per code: most parents
    // carry none of the codes.
    sqlite3_stmt* stmt = FixedStatement(kIndexedRemovals[form].carried);
    if (!stmt) return;
    // The query is bounded by the lowest and highest code, so it can also return codes in between
    // that were not asked for. With 3 and 9 asked, a 5 may turn up here; the loop over the given
    // codes leaves it out.
    std::set<int> found;
    if (sqlite3_bind_int(stmt, 1, parent) == SQLITE_OK &&
        sqlite3_bind_int(stmt, 2, *std::min_element(codes.begin(), codes.end())) == SQLITE_OK &&
        sqlite3_bind_int(stmt, 3, *std::max_element(codes.begin(), codes.end())) == SQLITE_OK) {
      while (Step(stmt) == SQLITE_ROW) found.insert(sqlite3_column_int(stmt, 0));
    }
    // After a read that broke off the set may lack codes that are present, so nothing is removed
    // at all.
    if (sqlite3_reset(stmt) != SQLITE_OK) return;
    carried.clear();
    for (int code : codes)
      if (found.count(code)) carried.push_back(code);
  }

  for (int code : carried) {
    int removed = 0;
    if (form >= 0) {
      // Fetched anew for each code; from the second round on this is a cache lookup that also
      // resets the statement.
      sqlite3_stmt* stmt = FixedStatement(kIndexedRemovals[form].indexed);
      if (!stmt) return;
      if (sqlite3_bind_int(stmt, 1, parent) == SQLITE_OK &&
          sqlite3_bind_int(stmt, 2, code) == SQLITE_OK) {
        Step(stmt);
      }
      removed = RowsChanged(sqlite3_reset(stmt));
    } else {
      removed = RowsChanged(BindTwoHelper(entry, parent, code));
    }
    // A code that no child carried leaves the counts as they are.
    if (removed == 0) continue;
    // If four keywords of an ad group lose the code, the count falls by 4 at the campaign and by 4
    // at the ad group.
    AdjustCodeCountCampaign(local_campaign_id, code, -removed);
    if (local_ad_group_id != -1) AdjustCodeCountAdGroup(local_ad_group_id, code, -removed);
  }
}

// Keeps the parents' counts right when a row gets another parent. Everything counted for the
// stored row is taken from its old parents and added to those of the moved one. The moved item
// supplies just the new parent; state and codes come from the stored one, so both sides move by
// the same amounts.
void Statements::MoveRowCounts(const RyxDbItem* stored, const RyxDbItem* moved) {
  if (!stored || !moved) return;
  int change = IsChangedState(stored->state()) ? 1 : 0;
  int update = IsUpdateState(stored->state()) ? 1 : 0;

  if (auto* from = dynamic_cast<const AbstractCriterionItem*>(stored)) {
    auto* to = dynamic_cast<const AbstractCriterionItem*>(moved);
    bool keyword = dynamic_cast<const RyxKeywordItem*>(stored) != nullptr;
    // Keywords and websites keep their codes in different tables, so a pair of unlike kinds is
    // left alone.
    if (!to || keyword != (dynamic_cast<const RyxKeywordItem*>(moved) != nullptr)) return;
    // Each pair is a code and its number of rows. A keyword with two rows of one code, moved from
    // ad group 3 to ad group 5, takes 2 off ad group 3 and its campaign and adds 2 to ad group 5
    // and its campaign.
    for (const auto& code_rows : QueryIntPairs(
             account_db_, keyword ? kCodeRowsOfKeyword : kCodeRowsOfWebsite, from->local_id())) {
      AdjustChildCodeParents(from->is_campaign_negative(), from->local_ad_group_id(),
                             from->local_campaign_id(), code_rows.first, -code_rows.second);
      AdjustChildCodeParents(to->is_campaign_negative(), to->local_ad_group_id(),
                             to->local_campaign_id(), code_rows.first, code_rows.second);
    }
    // A campaign negative counts straight at its campaign. Other criteria count at the ad group,
    // and that call updates the campaign above it as well.
    auto counters = [&](const AbstractCriterionItem* item, int sign) {
      if (item->is_campaign_negative())
        UpdateChangeCountUnderCampaign(item->local_campaign_id(), sign * change, sign * update);
      else
        UpdateChangeCountUnderAdGroup(item->local_ad_group_id(), sign * change, sign * update);
    };
    counters(from, -1);
    counters(to, 1);
    return;
  }

  if (auto* from = dynamic_cast<const RyxCreativeItem*>(stored)) {
    auto* to = dynamic_cast<const RyxCreativeItem*>(moved);
    if (!to) return;
    // Creatives have no campaign level. The campaign is found through the ad group, hence the -1.
    for (const auto& code_rows :
         QueryIntPairs(account_db_, kCodeRowsOfCreative, from->local_id())) {
      AdjustChildCodeParents(false, from->local_ad_group_id(), -1, code_rows.first,
                             -code_rows.second);
      AdjustChildCodeParents(false, to->local_ad_group_id(), -1, code_rows.first, code_rows.second);
    }
    UpdateChangeCountUnderAdGroup(from->local_ad_group_id(), -change, -update);
    UpdateChangeCountUnderAdGroup(to->local_ad_group_id(), change, update);
    return;
  }

  if (auto* from = dynamic_cast<const RyxAdGroupItem*>(stored)) {
    auto* to = dynamic_cast<const RyxAdGroupItem*>(moved);
    if (!to) return;
    // The ad group's own codes and the children's counted at it all count
    // once more at its campaign.
    for (const auto& code_count :
         QueryIntPairs(account_db_, kCodeCountsOfAdGroup, from->local_id())) {
      AdjustCodeCountCampaign(from->local_campaign_id(), code_count.first, -code_count.second);
      AdjustCodeCountCampaign(to->local_campaign_id(), code_count.first, code_count.second);
    }
    // The counters kept at the ad group move with it, on top of its own state. A changed ad group
    // with 4 changes below takes 5 from the old campaign and adds 5 to the new one. The ad group's
    // own counters stay as they are.
    for (const auto& below : QueryIntPairs(account_db_, kCountersOfAdGroup, from->local_id())) {
      change += below.first;
      update += below.second;
    }
    UpdateChangeCountUnderCampaign(from->local_campaign_id(), -change, -update);
    UpdateChangeCountUnderCampaign(to->local_campaign_id(), change, update);
  }
}

void Statements::AdGroupHasActiveCreative(RyxAdGroupItem* item) {
  if (!item) return;
  // The question reads the ad group's change count.
  WriteHeldChangeCounts();
  // Both codes go first, since the ad group may carry the one that fitted an earlier state. At
  // most one of them is put back below.
  RemoveErrorCodeAdGroup(item, RyxAdGroupItem::kCodeLacksCreatives);
  RemoveErrorCodeAdGroup(item, RyxAdGroupItem::kCodeExistingLacksCreatives);
  // Tests for exactly 0, so a negative answer adds no code.
  if (BindOneReturnIntHelper(kAdGroupHasActiveCreative, item->local_id()) == 0) {
    AddErrorCodeAdGroup(item, item->state() == NEW ? RyxAdGroupItem::kCodeLacksCreatives
                                                   : RyxAdGroupItem::kCodeExistingLacksCreatives);
  }
}

void Statements::AdGroupHasActiveCreative(int32_t local_ad_group_id) {
  RyxAdGroupItem item;
  item.set_local_id(local_ad_group_id);
  // The id alone is not enough: the check needs the ad group's state to choose the code and its
  // campaign to adjust the count. An ad group that cannot be loaded is skipped.
  if (!FillAdGroup(&item)) return;
  AdGroupHasActiveCreative(&item);
}

// Counts a change to the ad group itself, which belongs to its campaign. The ad group's own
// counters cover what lies below it and are not touched.
int Statements::UpdateChangeCountAdGroup(RyxAdGroupItem* item, int change, int update) {
  if (!item) return SQLITE_MISUSE;
  return UpdateChangeCountUnderCampaign(item->local_campaign_id(), change, update);
}

// Writes at once instead of holding the change. Counts held so far are written first, so the
// stored counters are complete afterwards. A change of zero on both sides writes nothing, not even
// the held counts.
int Statements::UpdateChangeCountUnderAdGroup(int32_t local_ad_group_id, int change, int update) {
  if (change == 0 && update == 0) return SQLITE_OK;
  WriteHeldChangeCounts();
  return WriteChangeCountUnderAdGroup(local_ad_group_id, change, update);
}

int Statements::UpdateChangeCountUnderCampaign(int32_t local_campaign_id, int change, int update) {
  if (change == 0 && update == 0) return SQLITE_OK;
  WriteHeldChangeCounts();
  return WriteChangeCountUnderCampaign(local_campaign_id, change, update);
}

// Adds the same amounts to the ad group and to its campaign, which the first statement finds from
// the ad group's id. The result is that of the ad group's own update.
int Statements::WriteChangeCountUnderAdGroup(int32_t local_ad_group_id, int change, int update) {
  BindIntsHelper(kAddChangeCountsToAdGroupCampaign, 3, change, update, local_ad_group_id);
  return BindIntsHelper(kAddAdGroupChangeCounts, 3, change, update, local_ad_group_id);
}

int Statements::WriteChangeCountUnderCampaign(int32_t local_campaign_id, int change, int update) {
  return BindIntsHelper(kAddCampaignChangeCounts, 3, change, update, local_campaign_id);
}

void Statements::BeginHeldChangeCounts() { ++held_count_levels_; }

// Holding nests: after two begins the first end just lowers the level, and the second one writes.
// An end without a begin does nothing, so the level never goes below zero.
int Statements::EndHeldChangeCounts() {
  if (held_count_levels_ == 0 || --held_count_levels_ > 0) return SQLITE_OK;
  return WriteHeldChangeCounts();
}

// Writes what has been gathered for each ad group and campaign and leaves nothing held. Cheap when
// nothing is pending, so the methods here that write or read counts call it first.
int Statements::WriteHeldChangeCounts() {
  if (held_ad_group_counts_.empty() && held_campaign_counts_.empty()) return SQLITE_OK;
  std::map<int32_t, std::pair<int, int>> ad_groups;
  std::map<int32_t, std::pair<int, int>> campaigns;
  // Emptied before the writing starts, so no count can be applied twice. A write that fails is
  // reported but is not kept for another try.
  ad_groups.swap(held_ad_group_counts_);
  campaigns.swap(held_campaign_counts_);
  int first = SQLITE_OK;
  // Remembers the first failure while the remaining counts are still written.
  auto keep = [&first](int rc) {
    if (first == SQLITE_OK && rc != SQLITE_OK) first = rc;
  };
  // Additions and removals that cancelled out, such as +1 and -1, need no statement.
  for (const auto& held : ad_groups) {
    if (held.second.first != 0 || held.second.second != 0)
      keep(WriteChangeCountUnderAdGroup(held.first, held.second.first, held.second.second));
  }
  for (const auto& held : campaigns) {
    if (held.second.first != 0 || held.second.second != 0)
      keep(WriteChangeCountUnderCampaign(held.first, held.second.first, held.second.second));
  }
  return first;
}

// Moves just the update counter, with 0 for the changes, and just at the ad group itself. Its
// campaign has to be told through UpdateContainsUpdateCampaign.
int Statements::UpdateContainsUpdateAdGroup(RyxAdGroupItem* item, int delta) {
  if (!item || delta == 0) return SQLITE_OK;
  WriteHeldChangeCounts();
  return BindIntsHelper(kAddAdGroupChangeCounts, 3, 0, delta, item->local_id());
}

int Statements::UpdateContainsUpdateCampaign(RyxCampaignItem* item, int delta) {
  if (!item || delta == 0) return SQLITE_OK;
  WriteHeldChangeCounts();
  return BindIntsHelper(kAddCampaignChangeCounts, 3, 0, delta, item->local_id());
}

// Each map goes from an item's local id to the value to store. These statements set the counter
// where the other methods add to it, so held additions have to be written beforehand or they would
// later come on top of the new values.
void Statements::MarkContainedUpdates(const std::map<int32_t, int32_t>& campaigns,
                                      const std::map<int32_t, int32_t>& ad_groups) {
  WriteHeldChangeCounts();
  for (const auto& entry : campaigns) {
    BindTwoHelper(kSetCampaignContainsUpdate, entry.second, entry.first);
  }
  for (const auto& entry : ad_groups) {
    BindTwoHelper(kSetAdGroupContainsUpdate, entry.second, entry.first);
  }
}

int Statements::CriteriaInAdGroupSetNotFound(int32_t id) {
  BindOneHelper(kSetAdGroupKeywordsNotFound, id);
  return BindOneHelper(kSetAdGroupWebsitesNotFound, id);
}

int Statements::CriteriaInAdGroupSetFound(int32_t id) {
  // Prepared once per connection from the substituted texts, which live as
  // long as the process.
  static const std::string keywords = DoSubstitution(kSetAdGroupKeywordsFound);
  static const std::string websites = DoSubstitution(kSetAdGroupWebsitesFound);
  int rc = SQLITE_MISUSE;
  // Keywords come first, then websites. A text that cannot be prepared ends the loop, while a
  // keyword statement that fails when run does not stop the websites, whose result is returned.
  for (const std::string* sql : {&keywords, &websites}) {
    sqlite3_stmt* stmt = FixedStatement(sql->c_str());
    if (!stmt) return SQLITE_ERROR;
    sqlite3_bind_int(stmt, 1, id);
    Step(stmt);
    rc = sqlite3_reset(stmt);
  }
  return rc;
}

// The campaign-level counterpart of CriteriaInAdGroupSetNotFound, for negative keywords and
// negative websites. It too returns the second result.
int Statements::NegativesInCampaignSetNotFound(int32_t id) {
  BindOneHelper(kSetCampaignNegativesNotFound, id);
  return BindOneHelper(kSetCampaignNegativeWebsitesNotFound, id);
}

int Statements::NoteKeywordFound(int32_t id) { return BindOneHelper(kNoteKeywordFound, id); }
int Statements::NoteWebsiteFound(int32_t id) { return BindOneHelper(kNoteWebsiteFound, id); }

int Statements::GetNotFoundIdsKeyword(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetNotFoundIdsKeyword, a, out);
}
int Statements::GetNotFoundIdsCampaignNegative(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetNotFoundIdsCampaignNegative, a, out);
}
int Statements::GetNotFoundIdsWebsite(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetNotFoundIdsWebsite, a, out);
}
int Statements::GetNotFoundIdsCampaignNegativeWebsite(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetNotFoundIdsCampaignNegativeWebsite, a, out);
}
int Statements::GetWithProposalIdsCampaign(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetWithProposalIdsCampaign, a, out);
}
int Statements::GetWithProposalIdsAdGroup(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetWithProposalIdsAdGroup, a, out);
}
int Statements::GetWithProposalIdsCampaignNegative(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetWithProposalIdsCampaignNegative, a, out);
}
int Statements::GetWithProposalIdsKeyword(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetWithProposalIdsKeyword, a, out);
}
int Statements::GetWithProposalIdsCampaignNegativeWebsite(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetWithProposalIdsCampaignNegativeWebsite, a, out);
}
int Statements::GetWithProposalIdsWebsite(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetWithProposalIdsWebsite, a, out);
}
int Statements::GetWithProposalIdsCreative(int32_t a, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetWithProposalIdsCreative, a, out);
}
int Statements::GetActionableIdsCampaignNegative(int32_t id, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetActionableIdsCampaignNegative, id, out);
}
int Statements::GetActionableIdsCampaignNegativeWebsite(int32_t id, std::vector<int32_t>* out) {
  return BindOneVectorHelper(kGetActionableIdsCampaignNegativeWebsite, id, out);
}

// Runs all five clean-ups regardless of failures and returns the result of the last, the
// campaigns' one.
int Statements::AdvisoryDeltaCleanup() {
  BindZeroHelper(kClearDanglingKeywordAdvisories);
  BindZeroHelper(kClearDanglingWebsiteAdvisories);
  BindZeroHelper(kClearDanglingCreativeAdvisories);
  BindZeroHelper(kClearDanglingAdGroupAdvisories);
  return BindZeroHelper(kClearDanglingCampaignAdvisories);
}

// Deletes the historical rows unless advisories are to be kept, and resets the update counters in
// both cases. No result is passed on, so a step that fails goes unreported.
void Statements::ForgetHistoricalData(int32_t /*unused*/, bool keep_advisories) {
  if (!keep_advisories) {
    // Children are deleted before ad groups, and those before campaigns.
    BindZeroHelper(kDeleteHistoricalKeywords);
    BindZeroHelper(kDeleteHistoricalWebsites);
    BindZeroHelper(kDeleteHistoricalCreatives);
    BindZeroHelper(kDeleteHistoricalAdGroups);
    BindZeroHelper(kDeleteHistoricalCampaigns);
    // Comes after the deletions, because they are what leaves advisories without an item.
    AdvisoryDeltaCleanup();
  }
  // The counters describe updates below each campaign and ad group; MarkContainedUpdates can fill
  // them again.
  BindZeroHelper(kClearCampaignsContainsUpdate);
  BindZeroHelper(kClearAdGroupsContainsUpdate);
}
