// What every family of ryxhost commands shares: the options left after the
// command word, the account a command works on, money and dates as the user
// types them, tables for people and for scripts, and the one-line errors.
//
//   money   "12.34" is 12340000 micros: digits, at most one '.', at most six
//           decimals; read exactly, never through floating point.
//   dates   YYYY-MM-DD, a real calendar day; held as the YYYYMMDD integer
//           the application's interfaces take.
//   errors  one line "ryxhost: <what failed>" on standard error; exit 1 for
//           a failure, 2 for bad arguments (then the usage line follows).
//
// Main thread only (the account lookup goes through the application).
#ifndef HOST_COMMAND_SUPPORT_H_
#define HOST_COMMAND_SUPPORT_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/WIRyxAccountInfo.h"
#include "interfaces/WIRyxApplication.h"
#include "platform/nsCOMPtr.h"
#include "store/items/statements.h"
#include "store/schema/store_file_writer.h"

// Prints "ryxhost: |what|" on standard error, its control characters
// written as TerminalText writes them. Returns 1.
int CommandFailed(const std::string& what);

// Prints "ryxhost: |what|" and "usage: ryxhost --profile DIR |usage|" on
// standard error. Returns 2.
int CommandUsage(const std::string& what, const std::string& usage);

// Exact decimal money to micros. False (|*micros| untouched) for an empty
// text, a sign, a second '.', more than six decimals, any other character
// or a value beyond int64_t.
bool ParseMoney(const std::string& text, int64_t* micros);

// Micros as the user types them: at least two decimals, trailing zeros
// beyond them dropped ("12.34", "0.05", "-1.50", "3.141593").
std::string FormatMoney(int64_t micros);

// YYYY-MM-DD to YYYYMMDD. False for any other form or a day the calendar
// lacks (2023-02-29, 2024-13-01).
bool ParseDate(const std::string& text, int32_t* yyyymmdd);

// YYYYMMDD to YYYY-MM-DD; "" for a value that is no date (such as -1).
std::string FormatDate(int32_t yyyymmdd);

// A decimal integer in [min, max]. False for anything else.
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* value);

// UTF-8 to the application's strings and back.
nsString Utf16(const std::string& text);
std::string Utf8(const nsAString& text);

// Prints |rows| (the first is the header) to |out| as TableWriter does:
// aligned columns two spaces apart for people (cells as TerminalText writes
// them), or with |tsv| tab-separated values with no padding (cells as
// TsvCell writes them). Stops at the first write that fails
// (StandardOutput).
void PrintTable(FILE* out, const std::vector<std::vector<std::string>>& rows, bool tsv);

// One --tsv row of |row|'s cells. False when the write failed: the
// caller prints no more.
bool PrintTsvRow(FILE* out, const std::vector<std::string>& row);

// The password for |login|: RYX_PASSWORD, else a line read from the
// terminal with echo off. False when neither is available.
bool ReadPassword(const std::string& login, std::string* password);

// The line of a command that finds the account's file written by a
// download (a full one, a refresh or the change history), as the mark the
// download keeps beside the file shows.
extern const char kBeingWritten[];
// The line of a command that finds the account's file written by an upload
// or a validation, as the mark the run keeps beside the file shows.
extern const char kBeingUploaded[];
// For a command about to write the account: 1 after the line of the run
// that |writer| names (kBeingWritten for a download, kBeingUploaded for an
// upload or validation); 0 for kNone and kOtherProgram, which the store's
// busy wait meets and tells.
int RefuseMarkedRun(StoreFileWriter::Writer writer);
// The cause of a command that finds the file locked past the store's busy
// wait by anything that is not a download.
extern const char kBusyElsewhere[];

// The store's words for its failure |rv| (a code of module 200, such as
// StoreErrorCode gives) with the code: "The account's store could not be
// read or written. (0x810D00D2)"; the bare code when no text is known.
std::string StoreWords(nsresult rv);

// The main file of the store the commands work on; SelectAccount names the
// account files beside it. Set before any command runs.
void SetStoreMainFile(const std::string& main_file);
// The account file of |account|, beside the store's main file.
std::string AccountFileOf(WIRyxAccountInfo* account);

// The other endpoints whose main files in the profile folder (that of the
// store's main file) store accounts, as "127.0.0.1:8080 (2 accounts), the
// default endpoint (1 account)"; empty when there are none.
std::string OtherEndpointsWithAccounts();

// RYX_CRASH_POINT=NAME:K in the environment: the K-th pass of the named
// point of the library's work (platform/crash_point.h) kills the process
// on the spot, as a crash would; for tests. The points: "after-answer" and
// "after-commit" (the upload), "item-exported", "item-imported",
// "accept-proposal", "level-commit" (a store transaction's end, before
// the account file's commit) and "level-committed" (after it). The
// program binds it once before a command runs.
void BindCrashPoint();

// Picks the stored account named by |wanted| (the login id the accounts
// command shows, or the login e-mail, case-insensitively; empty: the only
// stored account) and makes it the application's current account. Returns
// 0 with it in |*account|; otherwise the exit status after the error line:
// 2 when the profile holds several accounts and none was named, 1 when
// none is stored, none matches or the application refuses it, or when the
// account's file cannot be opened or created (the line names the file and
// the reason, kBeingWritten or kBeingUploaded for a file a download or an
// upload writes, or names the file and
// kBusyElsewhere for one another program holds).
int SelectAccount(WIRyxApplication* application, const std::string& wanted,
                  nsCOMPtr<WIRyxAccountInfo>* account);

// Asks |question| on the terminal; true only for an answer beginning with
// y. False without a terminal. Main thread only.
bool Confirm(const std::string& question);

// What a full download of |account| would replace: the unposted local
// changes and the proposals waiting for review (those a grid lists) its
// file holds now, read through a store of the caller's own on the main
// file. Both 0 for an account not stored or without a file. False, after
// the error line, when the file cannot be read.
bool CountUnsentWork(WIRyxAccountInfo* account, int32_t* changes, int32_t* proposals);
// "3 unposted changes and 1 waiting proposal", naming only what there is;
// empty when both are 0.
std::string UnsentWork(int32_t changes, int32_t proposals);
// The unsent adds and edits that an upload holds back because their parent
// is deleted: below the campaign |local_campaign| or the ad group
// |local_ad_group| (-1 for none) whatever its state, or below every deleted
// parent when both are -1; read as CountUnsentWork reads. With both -1,
// |on_service|, when given, gets the part of them below a parent the
// service holds deleted, which no revert of a delete frees. False, after
// the error line, when the file cannot be read.
bool CountHeldBack(WIRyxAccountInfo* account, int32_t local_campaign, int32_t local_ad_group,
                   int32_t* count, int32_t* on_service = nullptr);
// What a delete or revert of the new campaign |local_campaign| or ad group
// |local_ad_group| (-1 for none) drops with it, read before it as
// CountUnsentWork reads: "with it went 3 new items under it, never sent: 1
// keyword, 2 text ads" into |note|, empty when nothing new lies under it.
// False, after the error line, when the file cannot be read.
bool NewRowsUnderNote(WIRyxAccountInfo* account, int32_t local_campaign, int32_t local_ad_group,
                      std::string* note);
// The most rows a command names of the proposal rows no grid lists.
constexpr int32_t kNamedUnlistedRows = 10;
// The first |limit| proposal rows of |account|'s file that no grid lists
// (no item of the copy takes them; no count of waiting proposals holds
// them), each named as "edited keyword row 4 (service id 777)" (the row's
// local id, which no grid lists, and the service's id of its item when it
// names one), and how many there are in all; read as CountUnsentWork
// reads. False, after the error line, when the file cannot be read.
bool NameUnlistedProposalRows(WIRyxAccountInfo* account, int32_t limit,
                              std::vector<std::string>* names, int32_t* total);
// The first |limit| waiting proposals of |account|'s file whose item
// another user removed on the service (nothing can accept them; their
// reject drops them), each named by the kind and id a review takes, as
// "keyword 12" or "negative-website 30", and how many there are in all;
// read as CountUnsentWork reads. False, after the error line, when the
// file cannot be read.
bool NameProposalsOfRemovedItems(WIRyxAccountInfo* account, int32_t limit,
                                 std::vector<std::string>* names, int32_t* total);
// The criteria rows of |account|'s file that take a waiting proposal
// (Statements::ListCriteriaWithProposals), read as CountUnsentWork reads.
// False, after the error line, when the file cannot be read.
bool ListCriteriaWithProposals(WIRyxAccountInfo* account,
                               std::vector<Statements::CriterionRow>* rows);
// Of |before| (rows ListCriteriaWithProposals listed before a refresh),
// those that take no proposal now because another user removed their item
// on the service (the refresh dropped the proposal with the item's other
// versions), the first |limit| named into |*names| as
// NameProposalsOfRemovedItems names them, and how many there are in all;
// read as CountUnsentWork reads. False, after the error line, when the
// file cannot be read.
bool NameDroppedProposals(WIRyxAccountInfo* account,
                          const std::vector<Statements::CriterionRow>& before, int32_t limit,
                          std::vector<std::string>* names, int32_t* total);
// "1 proposal row no grid lists" (|total| of them), the first of |verbs|
// for one row and the second for more (" is left", " are left", or
// empty), then ": " and |names|, with how many more of |total| there are.
std::string UnlistedProposalRows(const std::vector<std::string>& names, int32_t total,
                                 const char* const (&verbs)[2]);
// How |held| held-back changes, |on_service| of them below a parent the
// service holds deleted, can be sent: "revert them or the delete", or, for
// those whose delete the service has already, revert them alone.
std::string HeldBackWayOut(int32_t held, int32_t on_service);
// "N unsent changes under it will not be sent ...", for a delete of a
// parent that holds back |count| changes; empty for none.
std::string HeldBackNote(int32_t count);

// The cause of a sign-in (or any service call) that failed with |rv| for
// want of the trust store: where "cacerts.pem" was looked for and that it
// is missing, a folder, unreadable or without a certificate, for a TLS
// endpoint. Empty for any other failure.
std::string TrustStoreCause(nsresult rv);

// For a command that stores its results in the account file: 0 when the
// file of |account| can be written now; otherwise the exit status after
// the error line: kBeingWritten or kBeingUploaded while a download or an
// upload writes it, the file and
// "read-only" when it, the main file or the profile folder may not be
// written (another program's lock is left to the store's busy wait), and
// the file and the store's cause when the store cannot open it. Asks
// nothing of the service and changes nothing.
int RequireWritableAccount(WIRyxAccountInfo* account);

// For an upload or validate run (|what| names it): 0 when the account file
// of |account| takes a write that commits now (Statements::
// ProveUploadRecord, which leaves the file as it was); otherwise the exit
// status after the error line, which names the profile folder when no
// journal can be made there, else the store's cause. Asks nothing of the
// service.
int RequireRecordedRun(WIRyxAccountInfo* account, const std::string& what);

// The hasUpdates of |account| as its stored row holds it now (an account
// object keeps what it read when made); -1 when it cannot be read.
constexpr int16_t kUpdatesProposals = 2;  // proposals wait for review
int16_t StoredHasUpdates(WIRyxApplication* application, WIRyxAccountInfo* account);

// The words after the command. Options are taken out by name; what is left
// are the positional words, checked by Finish.
class CommandArgs {
 public:
  explicit CommandArgs(std::vector<std::string> args) : args_(std::move(args)) {}

  // Takes every "|name|" out; true when there was one.
  bool TakeFlag(const std::string& name);

  // Takes "|name| VALUE" out into |*value|; true when given. A missing value
  // or a second occurrence is kept as the error Finish reports.
  bool TakeValue(const std::string& name, std::string* value);

  // Takes every "|name| VALUE" out, in order.
  std::vector<std::string> TakeValues(const std::string& name);

  // Takes "|name| A B ..." (|count| values) out; true when given. Too few
  // values or a second occurrence is kept as the error.
  bool TakeValueList(const std::string& name, size_t count, std::vector<std::string>* values);

  // The positional words left. False, with the reason in |*error|, after an
  // option error or when a word starting with "--" is left (an unknown
  // option).
  bool Finish(std::vector<std::string>* positional, std::string* error) const;

 private:
  std::vector<std::string> args_;
  std::string error_;
};

#endif  // HOST_COMMAND_SUPPORT_H_
