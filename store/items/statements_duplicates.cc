// Statements: the duplicate finder's scan and clique rows, and the duplicate
// codes that the commit-time checks recompute.
#include <sqlite3.h>

#include <cstdio>

#include "store/items/statements.h"
#include "store/sql/fixed_statements.h"
#include "store/sql/statement.h"

namespace {

// The duplicate codes, by the kind of item they mark.
constexpr int kCampaignDuplicateName = 1006;
constexpr int kAdGroupDuplicateName = 2005;
// The four keyword codes answer two yes/no questions, whether the match types agree and whether
// the other keyword is negative; UpdateDuplicateCodesKeyword holds the mapping.
constexpr int kKeywordDuplicateOtherMatchType = 3050;
constexpr int kKeywordDuplicateNegativeOtherMatchType = 3051;
constexpr int kCampaignNegativeDuplicateOtherMatchType = 3052;
constexpr int kKeywordDuplicate = 3053;
constexpr int kKeywordDuplicateNegative = 3054;
constexpr int kCampaignNegativeDuplicate = 3055;
constexpr int kWebsiteDuplicate = 5050;
constexpr int kCampaignNegativeWebsiteDuplicate = 5053;

// Keeps the first failure of a sequence of steps.
void KeepFirstError(int* first, int rc) {
  // SQLITE_ROW and SQLITE_DONE are normal step results, so they never count as failures. Given OK,
  // DONE, BUSY, FULL in turn, |first| ends as BUSY, the later FULL being dropped.
  if (*first == SQLITE_OK && rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    *first = rc;
  }
}

}  // namespace

// Streams the rows to |visit| one at a time instead of collecting them. Rows visited before a read
// error have already been handed over, so a caller that gets an error must treat what it gathered
// as partial.
int Statements::ScanCurrentKeywords(const std::function<void(const DuplicateKeyword&)>& visit) {
  if (!account_db_) return SQLITE_MISUSE;
  Statement scan(this, DoSubstitution(kScanCurrentKeywords).c_str());
  if (!scan.is_valid()) return scan.prepare_result();
  // One object is refilled for each row, so a visitor must copy whatever it wants to keep after it
  // returns.
  DuplicateKeyword row;
  while (scan.Step()) {
    row.local_campaign_id = scan.ColumnInt(0);
    row.local_ad_group_id = scan.ColumnInt(1);
    row.local_id = scan.ColumnInt(2);
    row.text = scan.ColumnText(3);
    row.match_type = scan.ColumnInt(4);
    row.negative = scan.ColumnInt(5) != 0;
    // Every row of the scan is in the current local view; which of its
    // states it holds plays no part in grouping.
    row.state = NORMAL;
    if (visit) visit(row);
  }
  // The loop ends both after the last row and on an error; done() tells the two apart.
  return scan.done() ? SQLITE_OK : scan.result();
}

// The text and both parent ids are bound beside the fingerprint, so the fingerprint is not the
// only thing handed to the look-up. The result is the clique's id, or -1 both when nothing matches
// and when the statement could not run; |size| is written only on a match.
int64_t Statements::FindClique(const DuplicateKeyword& keyword, int64_t fingerprint,
                               int32_t* size) {
  Statement find(this, kFindClique);
  if (!find.is_valid()) return -1;
  find.BindInt64(1, fingerprint);
  find.BindText(2, keyword.text);
  find.BindInt(3, keyword.local_campaign_id);
  find.BindInt(4, keyword.local_ad_group_id);
  if (!find.Step()) return -1;
  if (size) *size = find.ColumnInt(1);
  return find.ColumnInt64(0);
}

// Starts from a keyword's local id rather than its text, and reports as FindClique does: -1 for no
// row or a failure, with |size| then left as it was.
int64_t Statements::FindCliqueByKeywordId(int32_t local_keyword_id, int32_t* size) {
  Statement find(this, kFindCliqueByKeywordId);
  if (!find.is_valid()) return -1;
  find.BindInt(1, local_keyword_id);
  if (!find.Step()) return -1;
  if (size) *size = find.ColumnInt(1);
  return find.ColumnInt64(0);
}

int64_t Statements::InsertClique(const DuplicateKeyword& keyword, int64_t fingerprint) {
  Statement insert(this, kInsertClique);
  if (!insert.is_valid()) return -1;
  insert.BindInt64(1, fingerprint);
  insert.BindText(2, keyword.text);
  insert.BindInt(3, keyword.local_campaign_id);
  insert.BindInt(4, keyword.local_ad_group_id);
  // The keyword's id goes in negated: keyword 42 is bound as -42.
  insert.BindInt(5, -keyword.local_id);
  insert.Step();
  if (!insert.done()) return -1;
  // SQLite keeps the last rowid per connection, so it must be read before another insert runs on
  // account_db_.
  return sqlite3_last_insert_rowid(account_db_);
}

// Writes cliques whose ids the caller has already chosen, unlike InsertClique, which reads the id
// back. An empty list succeeds even with no account database. A failed row does not stop the loop:
// later cliques are still tried and the first error is returned, so an error does not mean that
// nothing was written.
int Statements::InsertCliques(const std::vector<DuplicateClique>& cliques) {
  if (cliques.empty()) return SQLITE_OK;
  if (!account_db_) return SQLITE_MISUSE;
  Statement insert(this, kInsertNumberedClique);
  if (!insert.is_valid()) return insert.prepare_result();
  int first = SQLITE_OK;
  for (const DuplicateClique& clique : cliques) {
    insert.BindInt64(1, clique.clique_id);
    insert.BindInt64(2, clique.fingerprint);
    insert.BindText(3, clique.text);
    insert.BindInt(4, clique.local_campaign_id);
    insert.BindInt(5, clique.local_ad_group_id);
    insert.BindInt(6, clique.size);
    insert.Step();
    // The reset yields the error of the step just made and readies the statement for the next
    // round; SQLite refuses new bindings on a statement that is still mid-run.
    KeepFirstError(&first, insert.Reset());
  }
  return first;
}

namespace {

// Binds |a| and |b| as 64-bit parameters 1 and 2 (|count| of them) of
// |entry|, steps once through the catalogue and resets; the reset result.
int StepInt64s(Statements* statements, Statements::Entry entry, int count, int64_t a, int64_t b) {
  Statement statement(statements, entry);
  if (!statement.is_valid()) return SQLITE_MISUSE;
  // A statement with one parameter must not be given a second value, so |count| decides how many
  // are bound and |b| is ignored when it is 1.
  if (count > 0) statement.BindInt64(1, a);
  if (count > 1) statement.BindInt64(2, b);
  statement.Step();
  // Resetting reports the failure of the last step, which is why the step's own outcome is not
  // looked at.
  return statement.Reset();
}

}  // namespace

int Statements::InsertCliqueKeyword(int32_t local_keyword_id, int64_t clique_id) {
  return StepInt64s(this, kInsertCliqueKeyword, 2, local_keyword_id, clique_id);
}

int Statements::UpdateCliqueSize(int64_t clique_id, int32_t size) {
  // The bind order is the reverse of the argument order: UpdateCliqueSize(7, 3) binds size 3 first
  // and clique 7 second.
  return StepInt64s(this, kUpdateCliqueSize, 2, size, clique_id);
}

int Statements::DeleteCliqueKeyword(int32_t local_keyword_id) {
  // The trailing 0 only fills the argument list; with a count of 1 it is never bound.
  return StepInt64s(this, kDeleteCliqueKeyword, 1, local_keyword_id, 0);
}

int Statements::DeleteClique(int64_t clique_id) {
  return StepInt64s(this, kDeleteClique, 1, clique_id, 0);
}

int Statements::DeleteCliqueKeywords(int64_t clique_id) {
  return StepInt64s(this, kDeleteCliqueKeywords, 1, clique_id, 0);
}

// Recomputes from nothing: the code is taken off every campaign, then put back on those the search
// finds. Removal has to come first, or it would wipe the new rows.
int Statements::UpdateDuplicateCodesCampaign(int32_t /*unused*/) {
  // Campaign codes count in no parent, so nothing is adjusted.
  int first = BindOneHelper(kRemoveCodeFromAllCampaigns, kCampaignDuplicateName);
  std::vector<int32_t> ids;
  KeepFirstError(&first, BindZeroVectorHelper(kFindDuplicateCampaigns, &ids));
  for (int32_t id : ids) {
    KeepFirstError(&first,
                   BindIntsHelper(kInsertCampaignErrWarn, 3, id, kCampaignDuplicateName, 1));
  }
  return first;
}

// Ad group codes count in the parent campaign, so both the removal and the new rows adjust its
// totals. The -1 fills the ad group position, as no ad group total is involved.
int Statements::UpdateDuplicateCodesAdGroup(int32_t local_campaign_id) {
  RemoveAndAdjustCounts(kRemoveCodeFromCampaignAdGroups, kAdGroupDuplicateName, -1,
                        local_campaign_id);
  int first = SQLITE_OK;
  std::vector<int32_t> ids;
  KeepFirstError(&first,
                 BindOneVectorHelper(kFindDuplicateAdGroupsInCampaign, local_campaign_id, &ids));
  int added = 0;
  for (int32_t id : ids) {
    int rc = BindIntsHelper(kInsertAdGroupErrWarn, 3, id, kAdGroupDuplicateName, 1);
    KeepFirstError(&first, rc);
    // Must directly follow the insert, because it reads the connection's latest change count. Two
    // new rows give 2; a failed insert adds 0.
    added += RowsChanged(rc);
  }
  if (local_campaign_id >= 0) {
    AdjustCodeCountCampaign(local_campaign_id, kAdGroupDuplicateName, added);
  }
  return first;
}

int Statements::UpdateDuplicateCodesKeyword(int32_t local_ad_group_id) {
  // Looked up first because the removal and the new rows both adjust the ad group's and the
  // campaign's totals.
  int32_t campaign_id = BindOneReturnIntHelper(kGetCampaignOfAdGroup, local_ad_group_id);
  int first = SQLITE_OK;
  RemoveAndAdjustCounts(kRemoveCodeFromAdGroupKeywords,
                        {kKeywordDuplicateOtherMatchType, kKeywordDuplicateNegativeOtherMatchType,
                         kKeywordDuplicate, kKeywordDuplicateNegative},
                        local_ad_group_id, campaign_id);
  Statement find(this, kFindDuplicateKeywordsInAdGroup);
  if (!find.is_valid()) return first != SQLITE_OK ? first : SQLITE_MISUSE;
  // A keyword with several duplicates can come back in several rows. The set keeps it once per
  // code, while the map lets it carry different codes: keyword 12 with rows (1,0), (1,0) and (0,1)
  // ends under 3053 once and under 3051 once.
  std::map<int, std::set<int32_t>> codes;
  find.BindInt(1, local_ad_group_id);
  while (find.Step()) {
    bool same_match_type = find.ColumnInt(1) != 0;
    bool other_negative = find.ColumnInt(2) != 0;
    // Same match type gives 3054 against a negative and 3053 otherwise; a different match type
    // gives 3051 against a negative and 3050 otherwise.
    int code = same_match_type ? (other_negative ? kKeywordDuplicateNegative : kKeywordDuplicate)
                               : (other_negative ? kKeywordDuplicateNegativeOtherMatchType
                                                 : kKeywordDuplicateOtherMatchType);
    codes[code].insert(find.ColumnInt(0));
  }
  // Ends the read before the helper starts inserting, and picks up an error that cut the loop
  // short. Codes gathered up to then are still written.
  KeepFirstError(&first, find.Reset());
  KeepFirstError(&first, DuplicateKeywordHelper(codes, local_ad_group_id, campaign_id));
  return first;
}

// Follows the keyword version with one question fewer: only the match type picks the code, 3055
// when it agrees and 3052 when it differs.
int Statements::UpdateDuplicateCodesCampaignNegative(int32_t local_campaign_id) {
  int first = SQLITE_OK;
  RemoveAndAdjustCounts(kRemoveCodeFromCampaignNegatives,
                        {kCampaignNegativeDuplicateOtherMatchType, kCampaignNegativeDuplicate}, -1,
                        local_campaign_id);
  Statement find(this, kFindDuplicateCampaignNegatives);
  if (!find.is_valid()) return first != SQLITE_OK ? first : SQLITE_MISUSE;
  std::map<int, std::set<int32_t>> codes;
  find.BindInt(1, local_campaign_id);
  while (find.Step()) {
    int code = find.ColumnInt(1) != 0 ? kCampaignNegativeDuplicate
                                      : kCampaignNegativeDuplicateOtherMatchType;
    codes[code].insert(find.ColumnInt(0));
  }
  KeepFirstError(&first, find.Reset());
  // The -1 makes the helper leave ad group totals alone, since these rows hang directly from the
  // campaign.
  KeepFirstError(&first, DuplicateKeywordHelper(codes, -1, local_campaign_id));
  return first;
}

int Statements::UpdateDuplicateCodesWebsite(int32_t local_ad_group_id) {
  int32_t campaign_id = BindOneReturnIntHelper(kGetCampaignOfAdGroup, local_ad_group_id);
  RemoveAndAdjustCounts(kRemoveCodeFromAdGroupWebsites, kWebsiteDuplicate, local_ad_group_id,
                        campaign_id);
  int first = SQLITE_OK;
  std::vector<int32_t> ids;
  KeepFirstError(&first,
                 BindOneVectorHelper(kFindDuplicateWebsitesInAdGroup, local_ad_group_id, &ids));
  int added = 0;
  for (int32_t id : ids) {
    int rc = InsertErrWarnDetail(kInsertWebsiteErrWarn, id, kWebsiteDuplicate);
    KeepFirstError(&first, rc);
    added += RowsChanged(rc);
  }
  // The same number goes into both totals so that they stay in step; the campaign's is skipped
  // when the look-up gave no campaign.
  AdjustCodeCountAdGroup(local_ad_group_id, kWebsiteDuplicate, added);
  if (campaign_id >= 0) AdjustCodeCountCampaign(campaign_id, kWebsiteDuplicate, added);
  return first;
}

int Statements::UpdateDuplicateCodesCampaignNegativeWebsite(int32_t local_campaign_id) {
  RemoveAndAdjustCounts(kRemoveCodeFromCampaignNegativeWebsites, kCampaignNegativeWebsiteDuplicate,
                        -1, local_campaign_id);
  int first = SQLITE_OK;
  std::vector<int32_t> ids;
  KeepFirstError(
      &first, BindOneVectorHelper(kFindDuplicateCampaignNegativeWebsites, local_campaign_id, &ids));
  int added = 0;
  for (int32_t id : ids) {
    // Shares the insert entry with ordinary websites; the code alone tells the two kinds of row
    // apart.
    int rc = InsertErrWarnDetail(kInsertWebsiteErrWarn, id, kCampaignNegativeWebsiteDuplicate);
    KeepFirstError(&first, rc);
    added += RowsChanged(rc);
  }
  AdjustCodeCountCampaign(local_campaign_id, kCampaignNegativeWebsiteDuplicate, added);
  return first;
}

// Inserts code by code and adjusts the totals once per code, after its last insert. With 3053
// mapped to {4, 9} and 9 already marked, the totals for 3053 rise by 1, not 2.
int Statements::DuplicateKeywordHelper(const std::map<int, std::set<int32_t>>& codes,
                                       int32_t local_ad_group_id, int32_t local_campaign_id) {
  int first = SQLITE_OK;
  for (const auto& entry : codes) {
    int code = entry.first;
    int added = 0;
    for (int32_t keyword_id : entry.second) {
      int rc = InsertErrWarnDetail(kInsertKeywordErrWarn, keyword_id, code);
      KeepFirstError(&first, rc);
      // A row that was already there is ignored by the table and counts
      // nowhere.
      added += RowsChanged(rc);
    }
    // A keyword whose ad group row is gone has no campaign to count in.
    if (local_campaign_id >= 0) AdjustCodeCountCampaign(local_campaign_id, code, added);
    if (local_ad_group_id != -1) AdjustCodeCountAdGroup(local_ad_group_id, code, added);
  }
  return first;
}

// Returns the reset result so that the caller can pass it straight to RowsChanged.
int Statements::InsertErrWarnDetail(Entry entry, int32_t local_id, int code) {
  Statement insert(this, entry);
  if (!insert.is_valid()) return SQLITE_MISUSE;
  insert.BindInt(1, local_id);
  insert.BindInt(2, code);
  insert.BindText(3, std::string());
  insert.Step();
  return insert.Reset();
}
