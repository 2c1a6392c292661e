/*
 * Holds what commands on a profile share: turning arguments into values and values into text,
 * choosing an account, counting and naming the unsent work in its file, and wording failures.
 * CommandArgs takes options out of the argument list, and SelectAccount picks the stored account
 * and makes it current. The checks and counts on an account then open a Database of their own for
 * the length of one call, mostly through CountInAccountFile. Account paths derive from the main
 * file path, which is shared state, so SetStoreMainFile has to run first. SelectAccount and the
 * Require functions return 0 to go on, or an exit status once the reason is printed.
 */
#include "host/command_support.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <limits>

#include "host/output_text.h"
#include "host/standard_output.h"
#include "host/table_writer.h"
#include "platform/crash_point.h"
#include "platform/error_service.h"
#include "platform/nsMemory.h"
#include "service/certificates.h"
#include "service/error_codes.h"
#include "settings/ryx_settings.h"
#include "store/base/sql_result.h"
#include "store/base/store_error.h"
#include "store/database.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"
#include "store/schema/store_file_name.h"
#include "store/schema/store_file_writer.h"

// Returns the exit status 1, so that a caller can report and leave in one statement; callers that
// answer with a bool drop the value.
int CommandFailed(const std::string& what) {
  // The line may quote names and faults the service sent.
  fprintf(stderr, "ryxhost: %s\n", TerminalText(what).c_str());
  return 1;
}

// Gives status 2 for wrong arguments, as against the 1 of CommandFailed. The fixed text already
// names the program and --profile, so |usage| holds just the rest of the line.
int CommandUsage(const std::string& what, const std::string& usage) {
  fprintf(stderr, "ryxhost: %s\nusage: ryxhost --profile DIR %s\n", what.c_str(), usage.c_str());
  return 2;
}

namespace {

// The range is half open, and an empty one is refused. That is how the parsers below turn away "",
// "-" and ".5" without tests of their own.
bool AllDigits(const std::string& text, size_t begin, size_t end) {
  if (begin >= end) return false;
  for (size_t i = begin; i < end; ++i) {
    // isdigit is undefined for negative values, which the bytes of non-ASCII text have where char
    // is signed; hence the cast.
    if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// |*value| * 10 + |digit| unless it passes int64_t's maximum.
bool AppendDigit(int64_t* value, char digit) {
  const int64_t d = digit - '0';
  // Tested before multiplying, as signed overflow is undefined. With 922337203685477580 so far,
  // the digit 7 still fits and reaches the maximum; for 8 the bound drops to 922337203685477579
  // and the digit is refused.
  if (*value > (std::numeric_limits<int64_t>::max() - d) / 10) return false;
  *value = *value * 10 + d;
  return true;
}

// Centuries are leap years only when 400 divides them: 2000 is one, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsCalendarDay(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used as an index into kDays.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= last;
}

// The sizes are compared first because this form of std::equal reads as many characters of |b| as
// |a| has. Case is folded byte by byte with tolower, so it follows the current C locale.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Reads an unsigned amount into millionths: "12.5" gives 12500000. Digits are needed before the
// dot, and after it when there is one, so ".5" and "5." are both refused. On failure |*micros|
// keeps its value.
bool ParseMoney(const std::string& text, int64_t* micros) {
  const size_t dot = text.find('.');
  const size_t whole_end = dot == std::string::npos ? text.size() : dot;
  if (!AllDigits(text, 0, whole_end)) return false;
  int64_t value = 0;
  for (size_t i = 0; i < whole_end; ++i) {
    if (!AppendDigit(&value, text[i])) return false;
  }
  size_t decimals = 0;
  if (dot != std::string::npos) {
    decimals = text.size() - dot - 1;
    // More than six decimals are refused instead of rounded. A second dot fails here too, as it is
    // no digit.
    if (decimals > 6 || !AllDigits(text, dot + 1, text.size())) return false;
  }
  // Runs six times whatever was typed, which scales the amount and adds the decimals at once: for
  // "12.5" the value 12 is followed by 5 and five zeros. The overflow test in AppendDigit covers
  // the scaling as well.
  for (size_t i = 0; i < 6; ++i) {
    char digit = i < decimals ? text[dot + 1 + i] : '0';
    if (!AppendDigit(&value, digit)) return false;
  }
  *micros = value;
  return true;
}

// Writes millionths with at least two and at most six decimals: 12500000 gives "12.50", 1234567
// gives "1.234567" and -50000 gives "-0.05". A negative result is not accepted back by ParseMoney,
// which takes no sign.
std::string FormatMoney(int64_t micros) {
  // Through uint64_t so that the most negative value has a magnitude too.
  const bool negative = micros < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
  std::string fraction = std::to_string(magnitude % 1000000);
  // Restores the zeros that to_string drops: 50000 millionths become "050000", and without them
  // 0.05 would read as 0.5.
  fraction.insert(0, 6 - fraction.size(), '0');
  while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
  return (negative ? "-" : "") + std::to_string(magnitude / 1000000) + "." + fraction;
}

// Takes exactly YYYY-MM-DD and packs it into one number: "2024-02-29" gives 20240229, while
// "2023-02-29" is refused as no real day. |*yyyymmdd| is written only on success.
bool ParseDate(const std::string& text, int32_t* yyyymmdd) {
  // The length is tested first, so the fixed positions read after it exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !AllDigits(text, 0, 4) ||
      !AllDigits(text, 5, 7) || !AllDigits(text, 8, 10))
    return false;
  // std::stoi cannot throw here: each part was found to be all digits and has four at most.
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  if (!IsCalendarDay(year, month, day)) return false;
  *yyyymmdd = year * 10000 + month * 100 + day;
  return true;
}

// Gives "" for a number that packs no real day, such as 0, a negative one or 20230229, so a caller
// can print the result without a test.
std::string FormatDate(int32_t yyyymmdd) {
  // For 20240229 this gives 2024, then 202402 % 100 = 2, then 29.
  const int year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
  if (yyyymmdd < 0 || !IsCalendarDay(year, month, day)) return "";
  char text[16];
  snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
  return text;
}

// Accepts decimal digits with an optional leading minus, but no plus sign and no spaces. |min| and
// |max| are both allowed values. On any failure |*value| keeps what it had.
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* value) {
  const bool negative = !text.empty() && text[0] == '-';
  const size_t begin = negative ? 1 : 0;
  if (!AllDigits(text, begin, text.size())) return false;
  // Accumulated as a negative number, which reaches int64_t's minimum.
  int64_t result = 0;
  for (size_t i = begin; i < text.size(); ++i) {
    const int64_t d = text[i] - '0';
    // The mirror of the test in AppendDigit. At -922337203685477580 the digit 8 still fits and
    // gives the minimum itself; for 9 the bound becomes -922337203685477579 and the number is
    // refused.
    if (result < (std::numeric_limits<int64_t>::min() + d) / 10) return false;
    result = result * 10 - d;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so "9223372036854775808" without a minus stops
    // here, before the negation could overflow.
    if (result == std::numeric_limits<int64_t>::min()) return false;
    result = -result;
  }
  if (result < min || result > max) return false;
  *value = result;
  return true;
}

nsString Utf16(const std::string& text) { return NS_ConvertUTF8toUTF16(text); }

std::string Utf8(const nsAString& text) { return NS_ConvertUTF16toUTF8(text); }

// Stops at the first row the writer refuses and then leaves out Finish. The caller is not told, as
// nothing is returned.
void PrintTable(FILE* out, const std::vector<std::vector<std::string>>& rows, bool tsv) {
  TableWriter table(out, tsv);
  for (const auto& row : rows) {
    if (!table.Add(row)) return;
  }
  table.Finish();
}

// Makes a writer for this one row, so rows can be printed as they come; the result of Add tells
// the caller whether to go on.
bool PrintTsvRow(FILE* out, const std::vector<std::string>& row) {
  return TableWriter(out, true).Add(row);
}

// The first two are whole messages, printed by RefuseMarkedRun. kBusyElsewhere completes a
// sentence that has already named the account file.
const char kBeingWritten[] = "the account is being written by a download; try again when it ends";
const char kBeingUploaded[] = "the account is being written by an upload; try again when it ends";
const char kBusyElsewhere[] = "the account file is busy: another program is writing it";

// Refuses for a download or an upload only. Another program as the writer also gives 0, so 0 does
// not mean that the file is free; callers that care handle that case themselves.
int RefuseMarkedRun(StoreFileWriter::Writer writer) {
  switch (writer) {
    case StoreFileWriter::kDownload: return CommandFailed(kBeingWritten);
    case StoreFileWriter::kUpload: return CommandFailed(kBeingUploaded);
    case StoreFileWriter::kOtherProgram:
    case StoreFileWriter::kNone: break;
  }
  return 0;
}

namespace {

// Set once by the program before any command runs.
std::string& StoreMainFile() {
  // A static inside the function is made at its first use, so it does not depend on the order in
  // which globals are set up. It is empty until SetStoreMainFile runs.
  static std::string main_file;
  return main_file;
}

// The failure of |account|, whose file the application could not open.
int AccountFileNotOpened(WIRyxAccountInfo* account) {
  int64_t customer_id = -1;
  account->GetCustomerId(&customer_id);
  const std::string path = StoreFileName::ForAccount(nsCString(StoreMainFile()), customer_id);
  // Locked past the store's busy wait: a download, when its mark shows it,
  // else some other program.
  const StoreFileWriter::Writer writer = StoreFileWriter::Of(path);
  switch (writer) {
    case StoreFileWriter::kDownload:
    case StoreFileWriter::kUpload: return RefuseMarkedRun(writer);
    case StoreFileWriter::kOtherProgram:
      return CommandFailed("cannot open the account file " + path + ": " + kBusyElsewhere);
    case StoreFileWriter::kNone: break;
  }
  // No writer was found, so the cause is looked for in the file itself.
  return CommandFailed("cannot open the account file " + path + ": " +
                       StoreFileName::WhyNotOpened(path));
}

// The failure of |account|, whose damaged file the store moved aside.
int AccountFileSetAside(WIRyxAccountInfo* account) {
  int64_t customer_id = -1;
  account->GetCustomerId(&customer_id);
  const std::string path = StoreFileName::ForAccount(nsCString(StoreMainFile()), customer_id);
  // Set aside just now, by this run.
  std::string kept = StoreFileName::LatestSetAside(path, time(nullptr) - 60);
  // Without a name the message still says that the bytes were kept; the replacement words fit the
  // same sentence.
  if (kept.empty()) kept = "a copy beside it";
  return CommandFailed("the account file " + path + " is damaged: it is not a readable " +
                       "database; its bytes were kept in " + kept +
                       "; download the account to fill a new file");
}

}  // namespace

// What the main file named |name| (in the profile folder) is for: its
// endpoint, the host and port its name was made of, or the default one.
static std::string EndpointOfMainFile(const std::string& name) {
  if (name == StoreFileName::kDefaultMain) return "the default endpoint";
  // Cuts off ".db". The length cannot underflow for the names passed here: the folder scan in
  // OtherEndpointsWithAccounts keeps only those longer than three characters that end this way.
  std::string stem = name.substr(0, name.size() - 3);
  // Only an underscore followed by nothing but digits becomes a colon: "host_8443.db" gives
  // "host:8443", while "my_host.db" stays "my_host".
  const size_t port = stem.rfind('_');
  if (port != std::string::npos && port + 1 < stem.size() &&
      stem.find_first_not_of("0123456789", port + 1) == std::string::npos) {
    stem[port] = ':';
  }
  return stem;
}

// Lists the other main files of the profile folder that hold sign-ins, in a form to put into a
// message, such as "host:8443 (2 accounts), other (1 account)". Returns "" when there are none or
// the folder cannot be read.
std::string OtherEndpointsWithAccounts() {
  const std::string main_file = StoreMainFile();
  const nsCString folder = StoreFileName::Folder(nsCString(main_file));
  std::vector<std::string> names;
  // An empty folder text means the current folder, which opendir needs spelled as ".".
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting keeps the message the same from run to run.
  std::sort(names.begin(), names.end());
  std::string endpoints;
  for (const std::string& name : names) {
    // Joined without a separator, so the folder text has to end with its slash. The comparison
    // with the current main file also relies on both being spelled alike.
    const std::string path = std::string(folder) + name;
    if (path == main_file) continue;
    // Account files hold no sign-ins and count -1.
    const int logins = DbCreator::CountStoredLogins(nsCString(path));
    if (logins <= 0) continue;
    endpoints += (endpoints.empty() ? "" : ", ") + EndpointOfMainFile(name) + " (" +
                 std::to_string(logins) + (logins == 1 ? " account)" : " accounts)");
  }
  return endpoints;
}

namespace {

// The failure of a command that needs an account where the store holds
// none: the way to one, or the endpoints that do hold accounts.
int NoAccountStored() {
  const std::string elsewhere = OtherEndpointsWithAccounts();
  if (!elsewhere.empty()) {
    return CommandFailed(
        "no account is stored for this endpoint; the profile holds accounts "
        "for " +
        elsewhere + ": give --endpoint");
  }
  return CommandFailed("no account is stored: download one with download --login LOGIN");
}

}  // namespace

// Gives the fault's text with the code behind it in brackets, or the code alone where the error
// service has no text, so the result is never empty.
std::string StoreWords(nsresult rv) {
  // "0x", eight hexadecimal digits and the final zero take 11 of the 16 bytes.
  char code[16];
  snprintf(code, sizeof(code), "0x%08X", rv);
  nsCString text;
  if (!ErrorService::MessageFor(rv, &text) || text.empty()) return code;
  return std::string(text) + " (" + code + ")";
}

void SetStoreMainFile(const std::string& main_file) { StoreMainFile() = main_file; }

// The path depends on the customer id, whereas the store chooses an account by its local login id;
// the functions below therefore read both.
std::string AccountFileOf(WIRyxAccountInfo* account) {
  int64_t customer_id = -1;
  account->GetCustomerId(&customer_id);
  return StoreFileName::ForAccount(nsCString(StoreMainFile()), customer_id);
}

// Picks the account whose local id or e-mail is |wanted|, or the only one when |wanted| is empty,
// and makes it the application's current account. |*account| is set only when the result is 0.
// Otherwise the reason has been printed, and the status is 1, or 2 when several accounts are
// stored and none was named.
int SelectAccount(WIRyxApplication* application, const std::string& wanted,
                  nsCOMPtr<WIRyxAccountInfo>* account) {
  uint32_t count = 0;
  WIRyxAccountInfo** accounts = nullptr;
  nsresult rv = application->GetAccounts(&count, &accounts);
  if (NS_FAILED(rv)) {
    // A store that failed to read its accounts says why, in the store's words.
    if (NS_IS_RYX_ERROR(rv)) return CommandFailed("cannot list the accounts: " + StoreWords(rv));
    return CommandFailed("cannot list the accounts");
  }
  std::vector<nsCOMPtr<WIRyxAccountInfo>> stored;
  for (uint32_t i = 0; i < count; ++i) {
    // nsCOMPtr takes a reference of its own, so the one that came with the array is given back at
    // once. The array is then freed separately.
    stored.emplace_back(accounts[i]);
    accounts[i]->Release();
  }
  nsMemory::Free(accounts);

  nsCOMPtr<WIRyxAccountInfo> chosen;
  if (stored.empty()) return NoAccountStored();
  if (wanted.empty()) {
    if (stored.size() > 1) {
      fprintf(stderr, "ryxhost: the profile holds %zu accounts: give --account ID|E-MAIL\n",
              stored.size());
      return 2;
    }
    chosen = stored[0];
  } else {
    int64_t id = -1;
    // Local ids are 32-bit and not negative here, so a number outside that range is never compared
    // as an id.
    const bool by_id = ParseInteger(wanted, 0, std::numeric_limits<int32_t>::max(), &id);
    for (const auto& candidate : stored) {
      int32_t login_id = -1;
      nsString email;
      candidate->GetLocalId(&login_id);
      candidate->GetAccountEmail(email);
      // A numeric |wanted| is still compared with the e-mails, and the first match in the
      // application's order wins.
      if ((by_id && login_id == id) || EqualsIgnoringCase(Utf8(email), wanted)) {
        chosen = candidate;
        break;
      }
    }
    if (!chosen) return CommandFailed("no stored account is " + wanted);
  }
  // Making the account current needs its file, so this is where a locked, missing or damaged file
  // shows. Two of the failures have codes of their own and get a message that explains them.
  rv = application->SetCurrentAccount(chosen);
  if (rv == NS_ERROR_NOT_AVAILABLE) return AccountFileNotOpened(chosen);
  if (rv == NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreDamaged)) return AccountFileSetAside(chosen);
  if (NS_FAILED(rv)) return CommandFailed("cannot open the account " + wanted);
  *account = chosen;
  return 0;
}

// Asks on the controlling terminal instead of standard input, so the question works while input is
// redirected. Without a terminal the answer is no. Only the first character counts: "y" and "Yes"
// agree, while an empty line or anything else declines.
bool Confirm(const std::string& question) {
  FILE* tty = fopen("/dev/tty", "r+");
  if (!tty) return false;
  fputs(question.c_str(), tty);
  fflush(tty);
  char answer[16] = "";
  const bool got = fgets(answer, sizeof(answer), tty) != nullptr;
  fclose(tty);
  return got && (answer[0] == 'y' || answer[0] == 'Y');
}

namespace {

// Makes the account file at |path| of the login |login_id| the one |store|
// works on; false after telling why it could not be opened ("cannot open
// the account file PATH|purpose: ...").
bool ChooseAccountFile(Database* store, int32_t login_id, const std::string& path,
                       const std::string& purpose) {
  // A login the store failed to read leaves no file attached: what it
  // would read then is nothing of the account's.
  if (!store->main_file_open()) {
    CommandFailed("cannot open the account file " + path + purpose + ": the main file " +
                  StoreMainFile() +
                  " could not be opened: " + StoreFileName::WhyNotOpened(StoreMainFile()));
    return false;
  }
  // The login being accepted is not enough: with no file attached, later statements would not
  // reach the account's data, so that counts as a failure too.
  if (store->SetCurrentAccount(login_id) && !store->attached_path().empty()) return true;
  // Takes the most exact cause there is: the attach error, which is used as an error code
  // directly, then the store's SQL result translated to one, and else the general store failure.
  const int failure = store->attach_error()    ? store->attach_error()
                      : store->store_failure() ? StoreErrorCode(store->store_failure())
                                               : ErrorCodes::kStoreFailure;
  CommandFailed("cannot open the account file " + path + purpose + ": " +
                StoreWords(NS_ERROR_GENERATE_RYX(failure)));
  return false;
}

// Runs |count| on a store of its own over |account|'s file; true with
// nothing run where the account has no file yet (choosing it would make
// one), false after telling why the file could not be opened or counted
// (|what| names the count).
bool CountInAccountFile(WIRyxAccountInfo* account, const char* what,
                        const std::function<int(Statements*)>& count) {
  int32_t login_id = -1;
  int64_t customer_id = -1;
  account->GetLocalId(&login_id);
  account->GetCustomerId(&customer_id);
  // Without both ids there is no file to look for. This returns true with |count| not run, so
  // callers must set their results to the empty state beforehand.
  if (login_id < 0 || customer_id < 0) return true;
  const std::string path = StoreFileName::ForAccount(nsCString(StoreMainFile()), customer_id);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return true;
  Database store(StoreMainFile().c_str());
  // The purpose goes into the middle of the failure message, as in "cannot open the account file
  // PATH to count its changes: ...".
  if (!ChooseAccountFile(&store, login_id, path, std::string(" to count its ") + what)) {
    return false;
  }
  // The statements belong to the local |store| and end with it, so |count| must copy out what it
  // needs.
  const int rc = count(store.statements());
  if (rc != sql_result::kOk) {
    CommandFailed("cannot count the " + std::string(what) + " of the account file " + path + ": " +
                  StoreWords(NS_ERROR_GENERATE_RYX(StoreErrorCode(rc))));
    return false;
  }
  return true;
}

}  // namespace

// Words the counts for a message: 2 and 1 give "2 unposted changes and 1 waiting proposal". A
// count of 0 or less is left out, and with both left out the text is empty.
std::string UnsentWork(int32_t changes, int32_t proposals) {
  const auto counted = [](int32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
  };
  std::string text;
  if (changes > 0) text = counted(changes, "unposted change", "unposted changes");
  if (changes > 0 && proposals > 0) text += " and ";
  if (proposals > 0) text += counted(proposals, "waiting proposal", "waiting proposals");
  return text;
}

// Both counts are set to 0 first, because an account without a file yet gives true without any
// counting. False means that the counts are not to be used and the reason is printed.
bool CountUnsentWork(WIRyxAccountInfo* account, int32_t* changes, int32_t* proposals) {
  *changes = 0;
  *proposals = 0;
  return CountInAccountFile(account, "changes", [&](Statements* statements) {
    return statements->CountUnsentWork(changes, proposals);
  });
}

// Looks for a local reason why a call to the service failed: a trust store that is missing, is a
// folder, cannot be read or holds no certificates. Returns "" for other errors, for an endpoint
// without TLS and when none of these applies, so the caller can add the text to its own message
// only where it explains something.
std::string TrustStoreCause(nsresult rv) {
  if (rv != NS_ERROR_GENERATE_RYX(ErrorCodes::kSoapFailure)) return "";
  const std::string endpoint(RyxSettings::endpoint_);
  // Plain HTTP verifies nothing; the built-in service is reached by TLS.
  if (!endpoint.empty() && endpoint.compare(0, 8, "https://") != 0) return "";
  const std::string cacerts(GetCacerts());
  if (cacerts.empty()) return "there is no resource folder to find the trust store cacerts.pem in";
  struct stat info;
  if (stat(cacerts.c_str(), &info) != 0) {
    return "the trust store file " + cacerts + " is missing: the service's certificate " +
           "cannot be verified";
  }
  // Opening a folder for reading can succeed, with only the read failing. Without this test a
  // folder could be reported as a file without certificates.
  if (S_ISDIR(info.st_mode)) {
    return "the trust store " + cacerts + " is a folder, not a file of certificates";
  }
  // Certificates in the PEM form the runtime reads; a bound keeps a huge
  // file from being read whole.
  FILE* pem = fopen(cacerts.c_str(), "r");
  if (!pem) return "the trust store file " + cacerts + " cannot be read";
  // Up to 1048576 bytes are read, and the text is then cut to what arrived. A failed read leaves
  // it empty and is reported like a file without certificates.
  std::string text(1 << 20, '\0');
  text.resize(fread(&text[0], 1, text.size(), pem));
  fclose(pem);
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return "the trust store file " + cacerts + " holds no certificates";
  return "";
}

// Tells whether results could be stored in the account's file, and prints the obstacle if not. The
// cheap tests on marks and folder come first, the opening of a store last. An account that has no
// file yet passes.
int RequireWritableAccount(WIRyxAccountInfo* account) {
  const std::string path = AccountFileOf(account);
  // Another program's lock is met by the store's own busy wait, which
  // names it when it outlasts the wait.
  if (const int marked = RefuseMarkedRun(StoreFileWriter::MarkOf(path))) return marked;
  int32_t login_id = -1;
  account->GetLocalId(&login_id);
  struct stat info;
  if (login_id < 0 || stat(path.c_str(), &info) != 0) return 0;
  // SQLite keeps its journal beside the file: a folder that takes no new
  // file refuses every write.
  const std::string folder(StoreFileName::Folder(nsCString(path)));
  // errno is read only once access has failed. Other errors than these two are left for the
  // opening of the store below to report.
  if (!folder.empty() && access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) {
    return CommandFailed("cannot write the account file " + path + ": the profile folder " +
                         folder + " is read-only");
  }
  // SQLite opens a file it may not write read-only without a word, and
  // fails only the first write.
  Database store(StoreMainFile().c_str());
  // A file the store cannot open now could not take the results either.
  if (!ChooseAccountFile(&store, login_id, path, "")) return 1;
  // Only a read-only result refuses the command here; any other result of the test passes.
  if (store.CheckWritable() == sql_result::kReadOnly) {
    return CommandFailed("cannot write the account file " + path +
                         ": it, or the store's main file beside it, is read-only");
  }
  return 0;
}

// Tries out the record of a run before the run begins. Its failure messages end with "nothing was
// sent", so it has to be called before anything goes to the service. |what| names the run in those
// messages. An account without a file passes.
int RequireRecordedRun(WIRyxAccountInfo* account, const std::string& what) {
  const std::string path = AccountFileOf(account);
  int32_t login_id = -1;
  account->GetLocalId(&login_id);
  struct stat info;
  if (login_id < 0 || stat(path.c_str(), &info) != 0) return 0;
  Database store(StoreMainFile().c_str());
  if (!ChooseAccountFile(&store, login_id, path, "")) return 1;
  const int rc = store.statements()->ProveUploadRecord(false);
  if (rc == sql_result::kOk) return 0;
  // SQLite makes the journal of every write beside the file; a folder
  // that takes no new file lets a file be opened and read, and fails the
  // first write.
  if (sql_result::Primary(rc) == sql_result::kCantOpen) {
    std::string folder(StoreFileName::Folder(nsCString(path)));
    // Drops the final slash for the message, but the size test keeps the root folder "/" from
    // becoming empty.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return CommandFailed("cannot record the " + what + ": no file can be made in the profile " +
                         "folder " + folder +
                         ", where the store keeps the journal of each write; nothing was sent");
  }
  return CommandFailed("cannot record the " + what + ": " +
                       StoreWords(NS_ERROR_GENERATE_RYX(StoreErrorCode(rc))) +
                       "; nothing was sent");
}

// Asks the application for its accounts again and reads the flag from the fresh entry with the
// same local id, not from |account|. The result is -1 when the list cannot be read or has no such
// entry.
int16_t StoredHasUpdates(WIRyxApplication* application, WIRyxAccountInfo* account) {
  int32_t wanted = -1;
  account->GetLocalId(&wanted);
  uint32_t count = 0;
  WIRyxAccountInfo** accounts = nullptr;
  if (NS_FAILED(application->GetAccounts(&count, &accounts))) return -1;
  int16_t has_updates = -1;
  // Goes on after a match, since each entry carries a reference that has to be released before the
  // array is freed.
  for (uint32_t i = 0; i < count; ++i) {
    int32_t id = -1;
    accounts[i]->GetLocalId(&id);
    if (id == wanted) accounts[i]->GetHasUpdates(&has_updates);
    accounts[i]->Release();
  }
  nsMemory::Free(accounts);
  return has_updates;
}

// Works in two ways. With a campaign or ad group id it counts the unsent changes under that item,
// and |*on_service| stays 0. With both ids at -1 it counts the held back work of the whole account
// and, if |on_service| is not null, the part that is on the service.
bool CountHeldBack(WIRyxAccountInfo* account, int32_t local_campaign, int32_t local_ad_group,
                   int32_t* count, int32_t* on_service) {
  *count = 0;
  if (on_service) *on_service = 0;
  return CountInAccountFile(account, "unsent changes", [&](Statements* statements) {
    if (local_campaign != -1 || local_ad_group != -1)
      return statements->CountUnsentUnder(local_campaign, local_ad_group, count);
    const int rc = statements->CountHeldBackWork(count);
    // The second count runs only after the first has succeeded. Whichever code fails goes back to
    // CountInAccountFile, which prints it.
    return rc != 0 || !on_service ? rc : statements->CountHeldBackOnService(on_service);
  });
}

// Describes the new rows under an item: two keywords and one text ad give "with it went 3 new
// items under it, never sent: 2 keywords, 1 text ad". The note stays empty, with true returned,
// when there are none or the account has no file.
bool NewRowsUnderNote(WIRyxAccountInfo* account, int32_t local_campaign, int32_t local_ad_group,
                      std::string* note) {
  note->clear();
  Statements::NewRowsUnder rows;
  if (!CountInAccountFile(account, "new items", [&](Statements* statements) {
        return statements->CountNewUnder(local_campaign, local_ad_group, &rows);
      })) {
    return false;
  }
  const struct {
    int32_t count;
    const char* one;
    const char* many;
  } kinds[] = {
      {rows.ad_groups, "ad group", "ad groups"},
      {rows.keywords, "keyword", "keywords"},
      {rows.websites, "website", "websites"},
      {rows.text_ads, "text ad", "text ads"},
      {rows.negatives, "negative keyword", "negative keywords"},
      {rows.negative_websites, "negative website", "negative websites"},
  };
  int32_t total = 0;
  std::string named;
  for (const auto& kind : kinds) {
    // Kinds without rows are left out; the others are named in the order of the table above.
    if (kind.count <= 0) continue;
    total += kind.count;
    if (!named.empty()) named += ", ";
    named += std::to_string(kind.count) + " " + (kind.count == 1 ? kind.one : kind.many);
  }
  if (total > 0) {
    *note = "with it went " + std::to_string(total) + (total == 1 ? " new item" : " new items") +
            " under it, never sent: " + named;
  }
  return true;
}

// Describes rows by state, kind and id, since they appear in no grid where the user could find
// them. |limit| goes to the listing, so |*total| can be larger than the number of names;
// UnlistedProposalRows words that difference.
bool NameUnlistedProposalRows(WIRyxAccountInfo* account, int32_t limit,
                              std::vector<std::string>* names, int32_t* total) {
  // Indexed by the distance from PROPOSED_IS_EDIT, so the order must follow the state constants.
  // kTables is indexed by the row's table number in the same way.
  static const char* const kStates[] = {"edited", "deleted", "new", "moved", "moved and edited"};
  static const char* const kTables[] = {"campaign", "ad group", "keyword", "website", "text ad"};
  names->clear();
  *total = 0;
  std::vector<Statements::ProposalRow> rows;
  if (!CountInAccountFile(account, "proposals", [&](Statements* statements) {
        return statements->ListProposalRows(limit, Statements::ProposalRows::kUnlisted, &rows,
                                            total);
      })) {
    return false;
  }
  for (const Statements::ProposalRow& row : rows) {
    // Values outside the tables fall back to "proposed" and "item" instead of reading past the
    // arrays. A negative row at distance 2, in table 2, with local id 7 and no service id becomes
    // "new negative keyword row 7".
    const int state = row.state - PROPOSED_IS_EDIT;
    std::string name = state >= 0 && state < 5 ? kStates[state] : "proposed";
    name += row.negative ? " negative " : " ";
    name += row.table >= 0 && row.table < 5 ? kTables[row.table] : "item";
    name += " row " + std::to_string(row.local_id);
    if (row.service_id > 0) name += " (service id " + std::to_string(row.service_id) + ")";
    names->push_back(name);
  }
  return true;
}

namespace {

// The kind and id a review takes: "keyword 12", "negative-website 30".
std::string CriterionName(const Statements::CriterionRow& row) {
  // Table 3 is the website, as in kTables above; rows of any other table are named as keywords.
  const char* kind = row.table == 3 ? (row.campaign_negative ? "negative-website" : "website")
                                    : (row.campaign_negative ? "negative" : "keyword");
  return std::string(kind) + " " + std::to_string(row.local_id);
}

}  // namespace

// Both results are emptied first, so an account without a file gives true with no names and a
// total of 0.
bool NameProposalsOfRemovedItems(WIRyxAccountInfo* account, int32_t limit,
                                 std::vector<std::string>* names, int32_t* total) {
  names->clear();
  *total = 0;
  std::vector<Statements::CriterionRow> rows;
  if (!CountInAccountFile(account, "proposals", [&](Statements* statements) {
        return statements->ListProposalsOfRemovedItems(limit, &rows, total);
      })) {
    return false;
  }
  for (const Statements::CriterionRow& row : rows) names->push_back(CriterionName(row));
  return true;
}

// Takes a snapshot of the criteria that carry proposals. Taken before a run, it can be handed to
// NameDroppedProposals afterwards, which takes a second one and compares the two.
bool ListCriteriaWithProposals(WIRyxAccountInfo* account,
                               std::vector<Statements::CriterionRow>* rows) {
  rows->clear();
  return CountInAccountFile(account, "proposals", [&](Statements* statements) {
    return statements->ListCriteriaWithProposals(rows);
  });
}

// Names the proposals that are in |before| but no longer in the store and whose item is marked
// NO_LONGER_ON_SERVER. |*total| counts all of them, while |names| stops at |limit|. |before| must
// come from ListCriteriaWithProposals, unsorted input would break the comparison.
bool NameDroppedProposals(WIRyxAccountInfo* account,
                          const std::vector<Statements::CriterionRow>& before, int32_t limit,
                          std::vector<std::string>* names, int32_t* total) {
  names->clear();
  *total = 0;
  std::vector<Statements::CriterionRow> now;
  if (!ListCriteriaWithProposals(account, &now)) return false;
  // Both lists are in table and local id order.
  std::vector<Statements::CriterionRow> gone;
  // std::set_difference needs both lists sorted by this very order. Rows with the same table and
  // local id count as the same row, whatever their other fields say.
  const auto by_row = [](const Statements::CriterionRow& a, const Statements::CriterionRow& b) {
    return a.table != b.table ? a.table < b.table : a.local_id < b.local_id;
  };
  // With rows (2,5), (2,9) and (3,1) before and (2,5) and (3,1) now, as table and id, |gone| holds
  // (2,9).
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                      std::back_inserter(gone), by_row);
  if (gone.empty()) return true;
  return CountInAccountFile(account, "proposals", [&](Statements* statements) {
    RyxKeywordItem keyword;
    RyxWebsiteItem website;
    for (const Statements::CriterionRow& row : gone) {
      // The two items are reused for all rows; the table decides which one is loaded by the local
      // id set next.
      RyxDbItem* item = row.table == 3 ? static_cast<RyxDbItem*>(&website) : &keyword;
      item->set_local_id(row.local_id);
      // A row that went whole, or whose proposal went for another cause
      // (the service now holds what it proposed), lost nothing unsaid.
      if (!item->FillFromLocalId(statements) || item->state() != NO_LONGER_ON_SERVER) continue;
      if (static_cast<int32_t>(names->size()) < limit) names->push_back(CriterionName(row));
      ++*total;
    }
    // A row that cannot be loaded was merely skipped, so the walk itself always succeeds.
    return sql_result::kOk;
  });
}

// |verbs| holds the ending for one row and for several, each with its own leading space. A total
// of 5 with two names reads "5 proposal rows no grid lists", the ending, then ": A, B, and 3
// more". Without names the remainder is not mentioned, as the total already says it.
std::string UnlistedProposalRows(const std::vector<std::string>& names, int32_t total,
                                 const char* const (&verbs)[2]) {
  std::string text = std::to_string(total) +
                     (total == 1 ? " proposal row no grid lists" : " proposal rows no grid lists") +
                     verbs[total == 1 ? 0 : 1];
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? ": " : ", ") + names[i];
  const int32_t more = total - static_cast<int32_t>(names.size());
  if (!names.empty() && more > 0) text += ", and " + std::to_string(more) + " more";
  return text;
}

// Says what can free |held| changes stuck under a deleted item. The delete can be reverted only
// while it is unsent, so the advice depends on |on_service|: for 3 held, 0 offers both ways, 3
// only the changes themselves, and 1 both ways with the exception named.
std::string HeldBackWayOut(int32_t held, int32_t on_service) {
  const bool one = held == 1;
  if (on_service <= 0) return one ? "revert it or the delete" : "revert them or the delete";
  if (on_service >= held) {
    return std::string(one ? "revert it" : "revert them") +
           " (the service holds the delete already, which can no longer be reverted)";
  }
  // Reached only when |on_service| lies between 0 and |held|, so at least two are held and the
  // plural fits.
  return "revert them, or the delete while it is unsent (for " + std::to_string(on_service) +
         " of them the service holds the delete already, which can no longer be reverted)";
}

// A count of 0 or less gives an empty note, so the result can be appended untested.
std::string HeldBackNote(int32_t count) {
  if (count <= 0) return "";
  return std::to_string(count) +
         (count == 1 ? " unsent change under it will not be sent while it is deleted (it "
                       "stays; revert the delete to send it)"
                     : " unsent changes under it will not be sent while it is deleted (they "
                       "stay; revert the delete to send them)");
}

// std::remove moves the kept arguments to the front and returns their new end; the erase then
// drops the rest. All occurrences go, so a repeated flag is no error, unlike a repeated option
// with a value.
bool CommandArgs::TakeFlag(const std::string& name) {
  const auto end = std::remove(args_.begin(), args_.end(), name);
  const bool found = end != args_.end();
  args_.erase(end, args_.end());
  return found;
}

// False means either that the option is absent or that an error is recorded; Finish tells the two
// apart. |*value| then keeps its earlier content, which can serve as a default.
bool CommandArgs::TakeValue(const std::string& name, std::string* value) {
  std::vector<std::string> values;
  if (!TakeValueList(name, 1, &values)) return false;
  *value = values[0];
  return true;
}

// For an option that may be repeated: gives the values in the order they were typed. After an
// erase the index stays, because the next argument has moved into its place.
std::vector<std::string> CommandArgs::TakeValues(const std::string& name) {
  std::vector<std::string> values;
  for (size_t i = 0; i < args_.size();) {
    if (args_[i] != name) {
      ++i;
      continue;
    }
    if (i + 1 >= args_.size()) {
      // Only the first error is kept, here and in TakeValueList, so the user reads about the
      // earliest one found.
      if (error_.empty()) error_ = name + " needs a value";
      args_.erase(args_.begin() + i);
      continue;
    }
    values.push_back(args_[i + 1]);
    args_.erase(args_.begin() + i, args_.begin() + i + 2);
  }
  return values;
}

// Takes an option that may stand once and needs exactly |count| values. The result is true only if
// it was found complete and no error is recorded, including one left by an earlier call.
bool CommandArgs::TakeValueList(const std::string& name, size_t count,
                                std::vector<std::string>* values) {
  bool found = false;
  for (size_t i = 0; i < args_.size();) {
    if (args_[i] != name) {
      ++i;
      continue;
    }
    if (found && error_.empty()) error_ = name + " is given twice";
    // Limits the count to what follows the name. With |count| 2 and only "5" after it, one value
    // is available: the error is set, and the name and the 5 are both removed below.
    const size_t available = std::min(count, args_.size() - i - 1);
    if (available < count && error_.empty()) {
      error_ =
          name + (count == 1 ? " needs a value" : " needs " + std::to_string(count) + " values");
    }
    // A repeat does not overwrite the first values; it has already recorded its error.
    if (!found && available == count)
      values->assign(args_.begin() + i + 1, args_.begin() + i + 1 + count);
    args_.erase(args_.begin() + i, args_.begin() + i + 1 + available);
    found = found || available == count;
  }
  return found && error_.empty();
}

// Has to come after all the Take calls: what they recorded is reported here, and an option still
// in the list is unknown. |*positional| is set only on success.
bool CommandArgs::Finish(std::vector<std::string>* positional, std::string* error) const {
  if (!error_.empty()) {
    *error = error_;
    return false;
  }
  for (const std::string& arg : args_) {
    // Arguments such as "-5", "-" and a bare "--" are not treated as options and stay positional.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      *error = "unknown option " + arg;
      return false;
    }
  }
  *positional = args_;
  return true;
}

// The environment variable goes first, even when it is set but empty, which lets a command run
// without a terminal. Otherwise the password is asked for on the controlling terminal, and false
// means there was none or it gave no line.
bool ReadPassword(const std::string& login, std::string* password) {
  if (const char* given = std::getenv("RYX_PASSWORD")) {
    *password = given;
    return true;
  }
  FILE* tty = fopen("/dev/tty", "r+");
  if (!tty) return false;
  fprintf(tty, "Password for %s: ", login.c_str());
  fflush(tty);
  termios saved;
  // The settings are put back only if they could be read; otherwise they are never changed.
  bool restore = tcgetattr(fileno(tty), &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards what was typed before the prompt, so it does not end up in the
    // password.
    tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
  }
  char buffer[1024];
  bool got = fgets(buffer, sizeof(buffer), tty) != nullptr;
  // Done before the read's result is looked at, so that a failed read does not leave the terminal
  // without echo.
  if (restore) tcsetattr(fileno(tty), TCSAFLUSH, &saved);
  // The user's Enter was not echoed, so the line is ended here.
  fprintf(tty, "\n");
  fclose(tty);
  if (!got) return false;
  *password = buffer;
  // fgets keeps the line end, which is not part of the password. Spaces at the end are kept.
  while (!password->empty() && (password->back() == '\n' || password->back() == '\r'))
    password->pop_back();
  return true;
}

namespace {

// The point and pass that kill the process; set once, before any command.
std::string g_crash_point;
// Stays 0 until BindCrashPoint sets it; bound values start at 1.
int g_crash_after = 0;
// Atomic, so that passes on several threads each get their own number and exactly one of them
// matches g_crash_after.
std::atomic<int> g_crash_passes{0};

// The handler called at crash points. Passes of other points return before the count, so with 3
// bound it is the third pass of the chosen point that kills.
void CrashAt(const char* point) {
  if (g_crash_point != point) return;
  // SIGKILL cannot be caught, so no destructor or exit handler runs and the files stay as they are
  // at that moment.
  if (++g_crash_passes == g_crash_after) raise(SIGKILL);
}

}  // namespace

// Reads RYX_CRASH_POINT as a point's name, a colon and the number of the pass. Without the
// variable, or with a malformed one, no handler is installed and the program runs as usual.
void BindCrashPoint() {
  const char* wanted = getenv("RYX_CRASH_POINT");
  if (!wanted) return;
  // Split at the last colon, so the name may hold colons itself: "a:b:2" means the second pass of
  // "a:b".
  const char* colon = strrchr(wanted, ':');
  int64_t after = 0;
  // The upper bound, 1073741824, keeps the number within an int for the cast below.
  if (!colon || !ParseInteger(colon + 1, 1, 1 << 30, &after)) return;
  g_crash_point.assign(wanted, colon - wanted);
  g_crash_after = static_cast<int>(after);
  // Installed last, when the name and number that CrashAt reads are in place.
  CrashPoint::SetHandler(&CrashAt);
}
