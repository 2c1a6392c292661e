/*
 * Adds scalar SQL functions to a SQLite connection and implements them. Register ties each SQL
 * name to a body and its user data: the address of a caller's slot, a mapping function, or
 * nothing. Bodies that look up codes or a status run the prepared statement found in their slot
 * and reset it before they return, while the others work from their arguments alone or with the
 * cached day. Several names share one body and differ only in their user data.
 */
#include "store/sql/sql_functions.h"

#include <sqlite3.h>

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/nsString.h"
#include "store/base/date_utils.h"
#include "store/base/local_validation.h"

namespace {

const char kIsValidArgumentError[] = "IsValid called with a non-integral first argument";
const char kIsValidSubqueryError[] = "IsValid's subquery failed";
const char kCampaignStatusArgumentError[] = "CampaignStatus called with non-integral argument";
const char kMixedStatusArgumentError[] = "MixedStatus called with non-integral argument";
const char kMixedStatusSubqueryError[] = "MixedStatus's subquery failed";
const char kPriorityArgumentError[] = "Priority called with non-integral argument";

// Validation classes (see store/base/local_validation.h).
constexpr int kValidationOk = 0;
constexpr int kValidationRedExemptable = 3;
// The classes are compared by size, so this one has to stay the highest: IsValid stops reading
// once it reaches it.
constexpr int kValidationRed = 4;

// Stored campaign statuses that depend on the dates.
constexpr int64_t kCampaignActive = 0;
constexpr int64_t kCampaignPending = 1;
constexpr int64_t kCampaignEnded = 2;

// A code, state or status as the 32-bit value the mappings take. A value
// beyond 32 bits becomes INT32_MIN, which every mapping treats as a value
// outside its lists, instead of wrapping onto one that is in them.
int ToMappedInt(int64_t value) {
  // Without this check 4294967301, which is 2^32 + 5, would be cut to 5 and rank as a NEW state.
  if (value < INT32_MIN || value > INT32_MAX) return INT32_MIN;
  return static_cast<int>(value);
}

bool IsInteger(sqlite3_value* value) { return sqlite3_value_type(value) == SQLITE_INTEGER; }

void ResultError(sqlite3_context* context, const char* message) {
  // The length -1 makes SQLite read the message up to its terminating zero.
  sqlite3_result_error(context, message, -1);
}

// Reads a value as UTF-16; NULL reads as the empty text.
std::u16string ReadText16(sqlite3_value* value) {
  // The text is fetched before its size because the call may convert the value to UTF-16, and the
  // size below is in bytes: 6 bytes make 3 units.
  const void* text = sqlite3_value_text16(value);
  if (!text) return std::u16string();
  int bytes = sqlite3_value_bytes16(value);
  return std::u16string(static_cast<const char16_t*>(text),
                        static_cast<size_t>(bytes) / sizeof(char16_t));
}

// First position at or after |from| where |pattern| occurs in |target| under
// the runtime's case-insensitive comparison, or npos.
size_t FindCaseInsensitive(const std::u16string& target, const std::u16string& pattern,
                           size_t from) {
  if (pattern.size() > target.size()) return std::u16string::npos;
  nsCaseInsensitiveStringComparator compare;
  const uint32_t length = static_cast<uint32_t>(pattern.size());
  // The bound is written as a sum, since the sizes are unsigned. Each window has the pattern's own
  // length, which TargetContains relies on to find where a match ends.
  for (size_t i = from; i + pattern.size() <= target.size(); ++i) {
    if (compare(target.data() + i, length, pattern.data(), length) == 0) return i;
  }
  return std::u16string::npos;
}

}  // namespace

// The slots' addresses are kept as user data, so the slots must outlive the functions. Only the
// addresses are checked here; a statement slot may still hold null, and a call made then reports
// an error.
int SqlFunctions::Register(sqlite3* db, const Slots& slots) {
  if (!db || !slots.overall_codes_campaign || !slots.overall_codes_ad_group ||
      !slots.validation_codes_campaign || !slots.validation_codes_ad_group ||
      !slots.validation_codes_keyword || !slots.validation_codes_website ||
      !slots.validation_codes_creative || !slots.mixed_status_ad_group || !slots.today) {
    return SQLITE_MISUSE;
  }
  typedef void (*Body)(sqlite3_context*, int, sqlite3_value**);
  typedef int (*Mapping)(int);
  struct Registration {
    const char* name;
    int args;
    Body body;
    void* user_data;
  } const registrations[] = {
      {SqlFunctionNames::kCampaignOverallValidFunctionName, 1, &IsValid,
       slots.overall_codes_campaign},
      {SqlFunctionNames::kAdGroupOverallValidFunctionName, 1, &IsValid,
       slots.overall_codes_ad_group},
      {SqlFunctionNames::kCampaignValidFunctionName, 1, &IsValid, slots.validation_codes_campaign},
      {SqlFunctionNames::kAdGroupValidFunctionName, 1, &IsValid, slots.validation_codes_ad_group},
      {SqlFunctionNames::kKeywordValidFunctionName, 2, &IsValid, slots.validation_codes_keyword},
      {SqlFunctionNames::kWebsiteValidFunctionName, 2, &IsValid, slots.validation_codes_website},
      {SqlFunctionNames::kCreativeValidFunctionName, 2, &IsValid, slots.validation_codes_creative},
      {SqlFunctionNames::kAnnexOnlyErrorFunctionName, 1, &IsAnnexOnlyError, nullptr},
      {SqlFunctionNames::kIsPcfCodeFunctionName, 1, &IsPcfCode, nullptr},
      {SqlFunctionNames::kCampaignStatusFunctionName, 3, &CampaignStatus, slots.today},
      {SqlFunctionNames::kAdGroupMixedStatusFunctionName, 1, &MixedStatus,
       slots.mixed_status_ad_group},
      {SqlFunctionNames::kContainsFunctionName, 2, &TargetContainsPlain, nullptr},
      {SqlFunctionNames::kContainsWordFunctionName, 2, &TargetContainsWord, nullptr},
      {SqlFunctionNames::kStatePriorityFunctionName, 1, &Prioritize,
       reinterpret_cast<void*>(static_cast<Mapping>(&StateToPriority))},
      {SqlFunctionNames::kValidationPriorityFunctionName, 1, &Prioritize,
       reinterpret_cast<void*>(static_cast<Mapping>(&ValidationToPriority))},
      {SqlFunctionNames::kMixedStatusPriorityFunctionName, 1, &Prioritize,
       reinterpret_cast<void*>(static_cast<Mapping>(&MixedStatusToPriority))},
      {SqlFunctionNames::kCurrencyPatternName, 1, &CurrencyPattern, nullptr},
  };
  // The first failure ends the loop, and the functions added before it stay registered on the
  // connection.
  for (const Registration& r : registrations) {
    int rc = sqlite3_create_function(db, r.name, r.args, SQLITE_ANY, r.user_data, r.body, nullptr,
                                     nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Gives the worst validation class among the codes that the slot's statement returns for the id in
// the first argument, or 0 when it returns none.
void SqlFunctions::IsValid(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 1 || !IsInteger(argv[0])) {
    ResultError(context, kIsValidArgumentError);
    return;
  }
  bool exempt = false;
  if (argc == 2 && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
    // Only a non-empty text exempts; NULL, an empty text or a value of another type leaves the
    // flag false.
    exempt = sqlite3_value_bytes(argv[1]) > 0;
  }

  // The slot is read on each call, so a statement put there or replaced after registration is the
  // one used.
  sqlite3_stmt* stmt = *static_cast<sqlite3_stmt**>(sqlite3_user_data(context));
  if (!stmt) {
    ResultError(context, kIsValidSubqueryError);
    return;
  }
  // A use that ended early elsewhere may have left it mid-step; binding
  // needs it reset.
  sqlite3_reset(stmt);
  if (sqlite3_bind_int64(stmt, 1, sqlite3_value_int64(argv[0])) != SQLITE_OK) {
    sqlite3_reset(stmt);
    ResultError(context, kIsValidSubqueryError);
    return;
  }
  int worst = kValidationOk;
  int rc;
  // Class 4 cannot be exceeded, so reading stops there. For codes of classes 2, 3 and 2 the result
  // is 3, or 2 when exempt, because the class 3 row is then skipped.
  while (worst < kValidationRed && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    int code_class = ClassifyValidationCode(ToMappedInt(sqlite3_column_int64(stmt, 0)));
    if (code_class == kValidationRedExemptable && exempt) continue;
    if (code_class > worst) worst = code_class;
  }
  // After an early stop rc is still SQLITE_ROW, which is no failure, so rc counts only when worst
  // stayed below red. The loop steps at least once, as worst starts at 0, so rc is set by then.
  bool failed = worst < kValidationRed && rc != SQLITE_DONE;
  sqlite3_reset(stmt);
  if (failed) {
    // The message goes first: sqlite3_result_error sets the code to SQLITE_ERROR, which would
    // overwrite the read's code if it came second.
    ResultError(context, kIsValidSubqueryError);
    // The statement that called fails with the read's own code, so that an
    // I/O error or a full disk is kept as the store's failure.
    sqlite3_result_error_code(context, rc);
    return;
  }
  sqlite3_result_int(context, worst);
}

// An argument that is not an integer gives NULL here, where IsValid would fail the whole
// statement.
void SqlFunctions::IsAnnexOnlyError(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 1 || !IsInteger(argv[0])) {
    sqlite3_result_null(context);
    return;
  }
  int code = ToMappedInt(sqlite3_value_int64(argv[0]));
  sqlite3_result_int(context, IsAnnexOnlyValidationCode(code) ? 1 : 0);
}

void SqlFunctions::IsPcfCode(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 1 || !IsInteger(argv[0])) {
    sqlite3_result_null(context);
    return;
  }
  // Class 3 alone counts; a code of class 4 gives 0.
  bool pcf =
      ClassifyValidationCode(ToMappedInt(sqlite3_value_int64(argv[0]))) == kValidationRedExemptable;
  sqlite3_result_int(context, pcf ? 1 : 0);
}

void SqlFunctions::CampaignStatus(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 3 || !IsInteger(argv[0]) || !IsInteger(argv[1]) || !IsInteger(argv[2])) {
    ResultError(context, kCampaignStatusArgumentError);
    return;
  }
  int64_t status = sqlite3_value_int64(argv[0]);
  // A status outside 0 to 2 does not depend on the dates and is returned as stored. One inside is
  // worked out afresh, so a stored 2 can come back as 0.
  if (status < kCampaignActive || status > kCampaignEnded) {
    sqlite3_result_int64(context, status);
    return;
  }
  int32_t* today = static_cast<int32_t*>(sqlite3_user_data(context));
  // Zero means the day has not been read yet. Once filled, the slot serves later calls too, so
  // rows are judged by the same day until the slot's owner changes it.
  if (*today == 0) *today = DateUtils::XDaysAgoAsInt(0);
  int64_t start = sqlite3_value_int64(argv[1]);
  int64_t end = sqlite3_value_int64(argv[2]);
  int64_t result = kCampaignActive;
  // Both end days count as active. With today at 50, a range of 50 to 60 gives 0, 51 to 60 gives 1
  // and 40 to 49 gives 2. The start is tested first, so it decides if the range is reversed.
  if (*today < start) {
    result = kCampaignPending;
  } else if (*today > end) {
    result = kCampaignEnded;
  }
  sqlite3_result_int64(context, result);
}

void SqlFunctions::MixedStatus(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 1 || !IsInteger(argv[0])) {
    ResultError(context, kMixedStatusArgumentError);
    return;
  }
  sqlite3_stmt* stmt = *static_cast<sqlite3_stmt**>(sqlite3_user_data(context));
  if (!stmt) {
    ResultError(context, kMixedStatusSubqueryError);
    return;
  }
  sqlite3_reset(stmt);
  int rc = sqlite3_bind_int64(stmt, 1, sqlite3_value_int64(argv[0]));
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  // One row is required: finding none is an error, not a status of 0.
  const bool ok = rc == SQLITE_ROW;
  // The column is read before the reset below, which ends the row.
  int64_t status = ok ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_reset(stmt);
  if (!ok) {
    ResultError(context, kMixedStatusSubqueryError);
    // As in IsValid: the read's own code, unless it simply found no row.
    if (rc != SQLITE_DONE) sqlite3_result_error_code(context, rc);
    return;
  }
  sqlite3_result_int64(context, status);
}

void SqlFunctions::TargetContainsPlain(sqlite3_context* context, int argc, sqlite3_value** argv) {
  TargetContains(context, argc, argv, false);
}

void SqlFunctions::TargetContainsWord(sqlite3_context* context, int argc, sqlite3_value** argv) {
  TargetContains(context, argc, argv, true);
}

bool SqlFunctions::WordBoundary(PRUnichar unit) {
  // The range test comes first so that the cast never cuts a larger unit: 0x141 would become 0x41,
  // the letter A. A unit above 255 therefore counts as a boundary whatever character it is.
  return unit > 255 || !std::isalnum(static_cast<unsigned char>(unit));
}

void SqlFunctions::TargetContains(sqlite3_context* context, int argc, sqlite3_value** argv,
                                  bool whole_words) {
  std::u16string target = argc > 0 ? ReadText16(argv[0]) : std::u16string();
  std::u16string pattern = argc > 1 ? ReadText16(argv[1]) : std::u16string();
  // An empty or NULL pattern matches any target, even an empty one, in both the plain and the
  // whole-word form.
  if (pattern.empty()) {
    sqlite3_result_int(context, 1);
    return;
  }
  size_t at = FindCaseInsensitive(target, pattern, 0);
  while (at != std::u16string::npos) {
    if (!whole_words) break;
    size_t after = at + pattern.size();
    bool starts = at == 0 || WordBoundary(target[at - 1]);
    bool ends = after == target.size() || WordBoundary(target[after]);
    if (starts && ends) break;
    // A match inside a word does not end the search. For "cat" in "concat cat" the match at 3
    // follows an n and is passed over, and the one at 7 has a space before it and the end after
    // it. Moving on by one unit also finds overlapping matches.
    at = FindCaseInsensitive(target, pattern, at + 1);
  }
  sqlite3_result_int(context, at != std::u16string::npos ? 1 : 0);
}

void SqlFunctions::Prioritize(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 1 || !IsInteger(argv[0])) {
    ResultError(context, kPriorityArgumentError);
    return;
  }
  typedef int (*Mapping)(int);
  // The user data is the mapping function itself, stored as a void pointer by Register, so it must
  // be cast back to exactly the same type.
  Mapping mapping = reinterpret_cast<Mapping>(sqlite3_user_data(context));
  sqlite3_result_int(context, mapping(ToMappedInt(sqlite3_value_int64(argv[0]))));
}

// Works in two steps: a proposed state is first turned into its plain one with marked set, then
// the plain state is looked up. State 13 becomes 3 and gives 85 + 1 = 86. A changed priority
// should leave the number above it free wherever a proposed form exists.
int SqlFunctions::StateToPriority(int state) {
  // A proposed state ranks just above its plain counterpart.
  int marked = 0;
  switch (state) {
    case 13:
      state = 3;
      marked = 1;
      break;  // PROPOSED_IS_EDIT
    case 14:
      state = 4;
      marked = 1;
      break;  // PROPOSED_DELETED
    case 15:
      state = 5;
      marked = 1;
      break;  // PROPOSED_NEW
    case 16:
      state = 7;
      marked = 1;
      break;  // PROPOSED_MOVED_TO
    case 17:
      state = 9;
      marked = 1;
      break;  // PROPOSED_MOVED_TO_IS_EDIT
    default: break;
  }
  int priority;
  switch (state) {
    case 1: priority = 0; break;    // NORMAL
    case 3: priority = 85; break;   // IS_EDIT
    case 4: priority = 75; break;   // DELETED
    case 5: priority = 100; break;  // NEW
    case 6: priority = 60; break;   // MOVED_FROM
    case 7: priority = 80; break;   // MOVED_TO
    case 8: priority = 70; break;   // MOVED_FROM_EDITED
    case 9: priority = 90; break;   // MOVED_TO_IS_EDIT
    case 12: priority = 72; break;  // NO_LONGER_ON_SERVER
    // Unlisted states, INT32_MIN among them, rank with NORMAL at 0.
    default: return 0;
  }
  return priority + marked;
}

// Classes 3 and 4 share one priority, so sorting by it does not separate them. Class 0 and unknown
// classes give 0.
int SqlFunctions::ValidationToPriority(int validation_class) {
  switch (validation_class) {
    case 1: return 30;  // GREEN
    case 2: return 40;  // YELLOW
    case 3:             // RED_EXEMPTABLE
    case 4: return 50;  // RED
    default: return 0;
  }
}

// The order comes from this table and not from the size of the codes: 103 ranks below 101, and 2
// falls between 105 and 104.
int SqlFunctions::MixedStatusToPriority(int mixed_status) {
  switch (mixed_status) {
    case 1: return 10;
    case 103: return 20;
    case 101: return 30;
    case 105: return 35;
    case 2: return 40;
    case 104: return 50;
    case 102: return 60;
    case 150: return 70;
    default: return 0;
  }
}

void SqlFunctions::CurrencyPattern(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 1 || !IsInteger(argv[0])) {
    sqlite3_result_null(context);
    return;
  }
  int64_t micros = sqlite3_value_int64(argv[0]);
  // The sign is written once, ahead of the padded magnitude; the magnitude of
  // the most negative value only fits unsigned.
  uint64_t magnitude =
      micros < 0 ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
  char digits[32];
  // Padding to 7 digits leaves at least one digit before the six decimals, so length - 6 is never
  // below 1. The value 5 becomes 0000005 and then 0.000005, and -2500000 becomes -2.500000. The
  // longest magnitude has 19 digits and fits the buffer.
  int length = std::snprintf(digits, sizeof(digits), "%07" PRIu64, magnitude);
  std::string text;
  if (micros < 0) text.push_back('-');
  text.append(digits, static_cast<size_t>(length - 6));
  text.push_back('.');
  text.append(digits + length - 6, 6);
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
