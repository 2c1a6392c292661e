/*
 * Supplies the keyword-specific parts of the shared criterion posting: the translation of
 * findings, the delete request, the policy pre-check and the reading of service records. The base
 * class drives the run and calls the overrides here. InsertHelper copies a service record into the
 * item, while MatchKey reduces a record to a comparable string.
 */
#include "upload/keyword_post_manager.h"

#include "store/items/upload_report.h"
#include "store/sql/fixed_statements.h"
#include "upload/keyword_validate_manager.h"
#include "upload/keyword_violation_line_translator.h"

KeywordPostManager::KeywordPostManager(Statements* statements, RyxSoapHeader* header,
                                       UploadReport* report)
    : CriterionPostManager(statements, header, report,
                           new ViolationHandler(new KeywordViolationLineTranslator()),
                           &RyxKeywordItem::DeleteSoapKeywordCriterion) {
  // The base takes ownership. Sharing this manager's tracker puts pre-check results and posting
  // results in one tally.
  set_prevalidator(new KeywordValidateManager(statements, header, report, tracker()));
}

KeywordPostManager::~KeywordPostManager() = default;

int KeywordPostManager::ReplacementLineType(const RyxDbItem* item) const {
  // A count of 0, or the -1 of a failed count, gives 0, and CandidateLineType then falls back to
  // the item's own line type.
  return CountOf(kCountKeywordReplacementLinks, item->local_id()) > 0 ? LINE_KEYWORD_TEXT_CHANGED
                                                                      : 0;
}

void KeywordPostManager::InsertHelper(RyxDbItem* item, const crits::ns1__Criterion* record) {
  if (!record || !record->criterionType || *record->criterionType != "Keyword") return;
  auto* keyword = static_cast<RyxKeywordItem*>(item);
  keyword->set_status(record->status ? static_cast<int32_t>(*record->status) : 0);
  // The type string does not prove the C++ class, so the cast is checked.
  const auto* wire = dynamic_cast<const crits::ns1__Keyword*>(record);
  keyword->set_min_cpc(wire && wire->minCpc ? *wire->minCpc : 0);
}

bool KeywordPostManager::MatchKey(const Record* record, std::string* key) const {
  key->clear();
  // The kind shows in the record's type; a record built here carries no
  // criterionType.
  const auto* keyword = dynamic_cast<const crits::ns1__Keyword*>(record);
  if (!keyword || !keyword->text) return false;
  // Text, match type and negative: what the service tells keywords apart by.
  key->append(*keyword->text).push_back('\x1f');
  // Text "shoes", type 1 and no negative flag give "shoes", "1" and "0" joined by \x1f; a missing
  // type gives -1.
  key->append(std::to_string(keyword->type ? *keyword->type : -1)).push_back('\x1f');
  key->push_back(record->negative && *record->negative ? '1' : '0');
  return true;
}
