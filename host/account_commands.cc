/*
 * Carries out the commands that sign in to an account, list the stored ones and remove one or all
 * of them. Run picks the command, which checks its arguments before it calls the application,
 * prints its result on out_ and returns an exit status. Stored accounts arrive as counted
 * references, so each command that lists them releases every one in a single loop, whatever it
 * finds. The two removing commands need --yes or an answer on a terminal, and both refuse while a
 * download or upload is marked on an account's file, even with --yes.
 */
#include "host/account_commands.h"

#include <strings.h>
#include <climits>
#include <cstdlib>

#include "host/command_support.h"
#include "host/host_runtime.h"
#include "host/output_text.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsMemory.h"

namespace {

int Fail(const std::string& what) { return CommandFailed(what); }

int BadArguments(const char* usage) { return CommandUsage("bad arguments", usage); }

// One account's fields copied out as UTF-8, so a row stays usable after the account is released or
// removed. An id of -1 means the account has no local id, which SignIn reads as not downloaded.
struct AccountRow {
  int32_t id = -1;
  std::string name, login, manager;
  int64_t customer_id = -1;
};

AccountRow RowOf(WIRyxAccountInfo* account) {
  AccountRow row;
  nsString text;
  account->GetLocalId(&row.id);
  account->GetCustomerId(&row.customer_id);
  account->GetDisplayName(text);
  row.name = Utf8(text);
  account->GetAccountEmail(text);
  row.login = Utf8(text);
  account->GetLunEmail(text);
  row.manager = Utf8(text);
  return row;
}

// The stored logins, each with a reference the caller releases.
nsresult ListAccounts(WIRyxApplication* application, std::vector<WIRyxAccountInfo*>* out) {
  uint32_t count = 0;
  WIRyxAccountInfo** accounts = nullptr;
  nsresult rv = application->GetAccounts(&count, &accounts);
  if (NS_FAILED(rv)) return rv;
  // Only the array is freed here; the references in it pass to the caller along with the copied
  // pointers.
  out->assign(accounts, accounts + count);
  nsMemory::Free(accounts);
  return NS_OK;
}

bool ParseLoginId(const std::string& text, int32_t* id) {
  int64_t value = -1;
  // The upper bound makes the cast below lossless: 2147483648 is refused rather than wrapped to a
  // negative id. On failure the caller's id is left as it was.
  if (!ParseInteger(text, 0, INT32_MAX, &value)) return false;
  *id = static_cast<int32_t>(value);
  return true;
}

bool HasTerminal() {
  // Opens the controlling terminal itself, so redirected input or output does not matter; the open
  // fails when the process has none, as under a scheduler.
  FILE* tty = fopen("/dev/tty", "r+");
  if (tty) fclose(tty);
  return tty != nullptr;
}

}  // namespace

// Has to name the same commands as Run, whose last line answers a name that is not among them.
bool AccountCommands::Handles(const std::string& command) {
  return command == "signin" || command == "accounts" || command == "remove-account" ||
         command == "forget-all";
}

int AccountCommands::Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "signin") return SignIn(args);
  if (command == "accounts") return Accounts(args);
  if (command == "remove-account") return RemoveAccount(args);
  if (command == "forget-all") return ForgetAll(args);
  return BadArguments("signin|accounts|remove-account|forget-all ...");
}

int AccountCommands::SignIn(const std::vector<std::string>& args) {
  const char kUsage[] = "signin LOGIN [--client EMAIL]";
  std::string login, client;
  for (size_t i = 0; i < args.size(); ++i) {
    // A --client that comes last, or a second one after a client was given, falls through to the
    // usage error, since a login may not begin with a dash. A second plain word ends there too.
    if (args[i] == "--client" && i + 1 < args.size() && client.empty()) {
      client = args[++i];
    } else if (login.empty() && !args[i].empty() && args[i][0] != '-') {
      login = args[i];
    } else {
      return BadArguments(kUsage);
    }
  }
  if (login.empty()) return BadArguments(kUsage);
  std::string password;
  if (!ReadPassword(login, &password)) {
    return Fail("no password: set RYX_PASSWORD or run on a terminal");
  }

  char** names = nullptr;
  uint32_t count = 0;
  nsCOMPtr<WIRyxAccountInfo> account;
  nsresult rv = application_->AuthenticateAccount(
      NS_ConvertUTF8toUTF16(login), NS_ConvertUTF8toUTF16(password), NS_ConvertUTF8toUTF16(client),
      &names, &count, getter_AddRefs(account));
  // Three outcomes follow: a failure, a list of client accounts, or the account itself. A cause
  // found in the trust store replaces the general description of the failure.
  if (NS_FAILED(rv)) {
    const std::string trust = TrustStoreCause(rv);
    return Fail("sign-in failed: " + (trust.empty() ? HostRuntime::DescribeFailure(rv) : trust));
  }
  // The login manages other accounts, and their names are listed instead of an account. The array
  // and each string in it are freed here, and a null name prints as a blank entry.
  if (names) {
    fprintf(out_, "%s manages %u client account%s:\n", login.c_str(), count, count == 1 ? "" : "s");
    for (uint32_t i = 0; i < count; ++i) {
      fprintf(out_, "  %s\n", TerminalText(names[i] ? names[i] : "").c_str());
      nsMemory::Free(names[i]);
    }
    nsMemory::Free(names);
    return 0;
  }
  if (!account) return Fail("sign-in gave neither an account nor client accounts");
  AccountRow row = RowOf(account);
  // Nothing of a sign-in is stored: the way to the download names the login.
  const std::string next = row.id >= 0
                               ? ""
                               : ", not downloaded yet: download it with download --login " +
                                     login + (client.empty() ? "" : " --client " + client);
  // For a login L given with client C and no local id, the line ends in "download it with download
  // --login L --client C"; with an id of 0 or more nothing is added.
  fprintf(out_, "signed in: %s (customer %lld)%s\n", TerminalText(row.name).c_str(),
          static_cast<long long>(row.customer_id), TerminalText(next).c_str());
  return 0;
}

int AccountCommands::Accounts(const std::vector<std::string>& args) {
  bool tsv = false;
  for (const std::string& arg : args) {
    if (arg != "--tsv") return BadArguments("accounts [--tsv]");
    tsv = true;
  }
  std::vector<WIRyxAccountInfo*> accounts;
  nsresult rv = ListAccounts(application_, &accounts);
  if (NS_FAILED(rv)) return Fail("cannot list the accounts: " + HostRuntime::DescribeFailure(rv));
  std::vector<AccountRow> rows;
  for (WIRyxAccountInfo* account : accounts) {
    // The row is copied before the reference is dropped, so the printing below needs no account.
    rows.push_back(RowOf(account));
    account->Release();
  }

  const std::vector<std::string> header = {"id", "name", "login", "manager", "customer"};
  std::vector<std::vector<std::string>> table = {header};
  for (const AccountRow& row : rows) {
    table.push_back({std::to_string(row.id), row.name, row.login, row.manager,
                     std::to_string(row.customer_id)});
  }
  // With --tsv an empty list still goes to PrintTable as the header row alone, so a script gets a
  // table either way. Otherwise a sentence says whether other endpoints have accounts, and the
  // status is 0 in both cases.
  if (rows.empty() && !tsv) {
    const std::string elsewhere = OtherEndpointsWithAccounts();
    if (elsewhere.empty()) {
      fprintf(out_, "no accounts\n");
    } else {
      fprintf(out_,
              "no accounts for this endpoint; the profile holds accounts for %s: give "
              "--endpoint\n",
              TerminalText(elsewhere).c_str());
    }
    return 0;
  }
  PrintTable(out_, table, tsv);
  return 0;
}

int AccountCommands::RemoveAccount(const std::vector<std::string>& args) {
  const char kUsage[] = "remove-account ID|E-MAIL [--yes]";
  CommandArgs options(args);
  std::string wanted;
  const bool by_option = options.TakeValue("--account", &wanted);
  const bool yes = options.TakeFlag("--yes");
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, kUsage);
  // Exactly one way of naming the account is accepted: "7" or "--account 7", but not both, neither
  // or two words.
  if (words.size() > 1 || (words.empty() && !by_option) || (!words.empty() && by_option)) {
    return CommandUsage("remove-account needs one account: its id or its login", kUsage);
  }
  if (!words.empty()) wanted = words[0];
  std::vector<WIRyxAccountInfo*> accounts;
  nsresult rv = ListAccounts(application_, &accounts);
  if (NS_FAILED(rv)) return Fail("cannot list the accounts: " + HostRuntime::DescribeFailure(rv));
  int32_t id = -1;
  // Text that is no valid id leaves by_id false, so the -1 in id cannot match an account without a
  // local id; such text is compared with the logins only.
  const bool by_id = ParseLoginId(wanted, &id);
  nsCOMPtr<WIRyxAccountInfo> chosen;
  for (WIRyxAccountInfo* account : accounts) {
    int32_t login_id = -1;
    nsString email;
    account->GetLocalId(&login_id);
    account->GetAccountEmail(email);
    const bool named =
        (by_id && login_id == id) || strcasecmp(Utf8(email).c_str(), wanted.c_str()) == 0;
    // The first match in list order wins. The loop goes on after it because the remaining
    // references must still be released, and chosen holds its own reference past the Release
    // below.
    if (!chosen && named) {
      chosen = account;
    }
    account->Release();
  }
  if (!chosen) return Fail("no stored account is " + wanted);
  // A running download or upload would go on writing a file that is gone.
  if (const int marked = RefuseMarkedRun(StoreFileWriter::MarkOf(AccountFileOf(chosen))))
    return marked;
  // Copied now because the name is printed after the account has been removed.
  AccountRow row = RowOf(chosen);
  // Its file goes with it, unposted changes included: asked as forget-all
  // asks.
  if (!yes && !HasTerminal()) {
    return Fail("remove-account asks for confirmation: give --yes or run on a terminal");
  }
  if (!yes) {
    // Counted as a full download counts what it would replace; a file that
    // cannot be counted is not forgotten on a guess (--yes forgets it).
    int32_t changes = 0, proposals = 0;
    if (!CountUnsentWork(chosen, &changes, &proposals)) return Fail("nothing removed");
    // With nothing unsent the text is empty and the question ends at "and its file?"; otherwise it
    // names the work that would be lost.
    const std::string work = UnsentWork(changes, proposals);
    if (!Confirm("Forget the account " + TerminalText(row.name) + " (" + TerminalText(row.login) +
                 ") and its file" + (work.empty() ? "" : ", with " + work + " that would be lost") +
                 "? [y/N] ")) {
      // A refusal at the prompt returns through Fail, so a calling script does not take it for a
      // removal.
      return Fail("nothing removed");
    }
  }
  rv = application_->RemoveAccount(chosen);
  if (NS_FAILED(rv)) return Fail("cannot remove the account: " + HostRuntime::DescribeFailure(rv));
  fprintf(out_, "removed: %s\n", TerminalText(row.name).c_str());
  return 0;
}

int AccountCommands::ForgetAll(const std::vector<std::string>& args) {
  bool yes = false;
  for (const std::string& arg : args) {
    if (arg != "--yes") return BadArguments("forget-all [--yes]");
    yes = true;
  }
  if (!yes && !HasTerminal()) {
    return Fail("forget-all asks for confirmation: give --yes or run on a terminal");
  }
  if (!yes && !Confirm("Forget every account and its files? [y/N] ")) {
    return Fail("nothing forgotten");
  }
  // Listed after the answer, so a run that began while the question waited is still noticed.
  std::vector<WIRyxAccountInfo*> accounts;
  nsresult rv = ListAccounts(application_, &accounts);
  if (NS_FAILED(rv)) return Fail("cannot list the accounts: " + HostRuntime::DescribeFailure(rv));
  // Keeps the first mark found; later files are not looked at, but their accounts are still
  // released.
  StoreFileWriter::Writer marked = StoreFileWriter::kNone;
  for (WIRyxAccountInfo* account : accounts) {
    // A running download or upload would go on writing a file that is gone.
    if (marked == StoreFileWriter::kNone) marked = StoreFileWriter::MarkOf(AccountFileOf(account));
    account->Release();
  }
  // One marked file stops the whole command, since the call below removes all accounts together. A
  // non-zero result is the exit status.
  if (const int refused = RefuseMarkedRun(marked)) return refused;
  rv = application_->RemoveAllAccounts();
  if (NS_FAILED(rv)) return Fail("cannot forget the accounts: " + HostRuntime::DescribeFailure(rv));
  fprintf(out_, "every account forgotten\n");
  return 0;
}
