// The SQL functions the store registers on every account connection: item
// validity, campaign and ad-group status, text searches, priorities and the
// money text of the grid search.
//
// A function that fails makes the statement evaluating it fail with the
// function's message as the statement's error message. The functions keep no
// state of their own; the statements they step and the today cache belong to
// the connection's Statements, so they run on that connection's thread only.
#ifndef STORE_SQL_FUNCTIONS_H_
#define STORE_SQL_FUNCTIONS_H_

#include <cstdint>

#include "platform/nscore.h"
#include "store/base/collation.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

// The SQL names of the functions and of the collation. Statements exposes
// them as its own constants.
struct SqlFunctionNames {
  static constexpr char kCampaignOverallValidFunctionName[] = "OverallValidCampaign";
  static constexpr char kAdGroupOverallValidFunctionName[] = "OverallValidAdGroup";
  static constexpr char kCampaignValidFunctionName[] = "IsValidCampaign";
  static constexpr char kAdGroupValidFunctionName[] = "IsValidAdGroup";
  static constexpr char kKeywordValidFunctionName[] = "IsValidKeyword";
  static constexpr char kWebsiteValidFunctionName[] = "IsValidWebsite";
  static constexpr char kCreativeValidFunctionName[] = "IsValidCreative";
  static constexpr char kAnnexOnlyErrorFunctionName[] = "IsAnnexOnlyError";
  static constexpr char kIsPcfCodeFunctionName[] = "IsPcfCode";
  static constexpr char kCampaignStatusFunctionName[] = "CampaignStatus";
  static constexpr char kAdGroupMixedStatusFunctionName[] = "MixedStatusAdGroup";
  static constexpr char kContainsFunctionName[] = "Contains";
  static constexpr char kContainsWordFunctionName[] = "ContainsWord";
  static constexpr char kStatePriorityFunctionName[] = "StatePriority";
  static constexpr char kValidationPriorityFunctionName[] = "ValidationPriority";
  static constexpr char kMixedStatusPriorityFunctionName[] = "MixedStatusPriority";
  static constexpr char kCurrencyPatternName[] = "CurrencyPattern";
  static constexpr const char* kInsensitiveCollationName = ::kInsensitiveCollationName;
};

class SqlFunctions {
 public:
  // Where the functions find their statements and the today cache. Each
  // statement pointer is the address of a slot of the statement table: the
  // functions use whatever statement the slot holds at the time of the call,
  // so the slots must outlive the connection's use of the functions. The
  // code statements and the status statement take a local id as their only
  // parameter.
  struct Slots {
    sqlite3_stmt** overall_codes_campaign = nullptr;
    sqlite3_stmt** overall_codes_ad_group = nullptr;
    sqlite3_stmt** validation_codes_campaign = nullptr;
    sqlite3_stmt** validation_codes_ad_group = nullptr;
    sqlite3_stmt** validation_codes_keyword = nullptr;
    sqlite3_stmt** validation_codes_website = nullptr;
    sqlite3_stmt** validation_codes_creative = nullptr;
    sqlite3_stmt** mixed_status_ad_group = nullptr;
    // 0 while no date is held, else today as YYYYMMDD.
    int32_t* today = nullptr;
  };

  // Registers the seventeen functions on |db| for any text encoding, in
  // their fixed order. Returns SQLITE_OK, SQLITE_MISUSE for a null |db| or a
  // null slot, or the first registration's error (the functions before it
  // stay registered).
  static int Register(sqlite3* db, const Slots& slots);

  // Function bodies, as SQLite calls them.
  static void IsValid(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void IsAnnexOnlyError(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void IsPcfCode(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void CampaignStatus(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void MixedStatus(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void TargetContainsPlain(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void TargetContainsWord(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void Prioritize(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void CurrencyPattern(sqlite3_context* context, int argc, sqlite3_value** argv);

  // The mappings the three priority functions apply; pure, any thread.
  static int StateToPriority(int state);
  static int ValidationToPriority(int validation_class);
  static int MixedStatusToPriority(int mixed_status);

  // True for a UTF-16 unit that may stand next to a whole word: any unit
  // above 255, and any other that isalnum does not call alphanumeric.
  static bool WordBoundary(PRUnichar unit);

 private:
  static void TargetContains(sqlite3_context* context, int argc, sqlite3_value** argv,
                             bool whole_words);
};

#endif  // STORE_SQL_FUNCTIONS_H_
