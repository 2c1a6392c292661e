/*
 * Runs three commands that bring an account's data from the service into its local file: a
 * download (full or refresh), the change history, and the statistics of an interval. Run hands the
 * words to one of them, which checks its options, settles on an account and signs in before it
 * starts the work. A download or a history then goes through Download, WaitForDownload and
 * CompleteDownload, while statistics are fetched with StatsRefresh inside one batch update. What
 * the update grids and proposals held before a refresh or a history is noted in updates_before_
 * and proposals_before_ ahead of the run, so that the report can tell the difference. The int
 * results are exit statuses, where 0 lets the caller go on.
 */
#include "host/download_commands.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "host/account_grid.h"
#include "host/command_support.h"
#include "host/host_runtime.h"
#include "host/interrupt_catcher.h"
#include "host/output_text.h"
#include "host/progress_line.h"
#include "host/table_writer.h"
#include "platform/nsMemory.h"
#include "platform/nspr.h"
#include "platform/property_bag.h"
#include "service/error_codes.h"
#include "store/base/store_error.h"
#include "store/items/account_item.h"
#include "store/rows/item_state.h"
#include "store/schema/store_file_name.h"
#include "store/schema/store_file_writer.h"
#include "views/multi_column_property_names.h"

namespace {

const char kDownloadUsage[] =
    "download [--refresh | --discard-changes] [--login LOGIN [--client EMAIL]] [--dlthreads N] "
    "[--dladgroups N] [--account ID|E-MAIL]";
const char kHistoryUsage[] = "history [--account ID|E-MAIL]";
const char kStatsUsage[] = "stats YYYYMMDD-YYYYMMDD [--tab TAB] [--tsv] [--account ID|E-MAIL]";

// The most proposals a refresh names of those it dropped, as accept --all
// names the ones it leaves.
constexpr int32_t kNamedDroppedProposals = kNamedUnlistedRows;

// How often the progress is read, as the window's timer does.
const PRIntervalTime kPollInterval = PR_MillisecondsToInterval(100);

// The counters CheckDownloadProgress gives, in its order.
enum Counter {
  // These values index the block WaitForDownload copies by position, so a reordered or inserted
  // entry shifts the counters after it. For a change history slot 0 is read as the step instead,
  // by HistoryLine.
  kCampaignsDone,
  kCampaignsTotal,
  kAdGroupsDone,
  kAdGroupsTotal,
  kKeywords,
  kWebsites,
  kTextAds,
  kRecoveredPending,
  kRecoveredProposed,
  kRecoveredLeft,
  kRecoveredFrom,
  // Both the size of the values vector and the cap on how much of the block is copied into it, so
  // it has to stay last.
  kCounterCount,
};

// |v| must hold kCounterCount entries, as WaitForDownload makes it. The buffer has room to spare:
// the fixed text takes 57 characters and seven int32_t values at most 11 each, 134 in all.
std::string CountersLine(const std::vector<int32_t>& v) {
  char line[200];
  snprintf(line, sizeof(line),
           "campaigns %d/%d  ad groups %d/%d  keywords %d  websites %d  text ads %d",
           v[kCampaignsDone], v[kCampaignsTotal], v[kAdGroupsDone], v[kAdGroupsTotal], v[kKeywords],
           v[kWebsites], v[kTextAds]);
  return line;
}

// A change history shows its step alone, as the window does.
std::string HistoryLine(int32_t status) {
  static const char* const kSteps[] = {
      "starting", "started", "changed campaigns", "changed ad groups", "criteria and text ads",
      "done"};
  // A step outside the table, negative or past "done", reads as "working" rather than indexing out
  // of bounds: 2 gives "changed campaigns", 6 gives "working".
  const bool known = status >= 0 && status < static_cast<int32_t>(sizeof(kSteps) / sizeof(*kSteps));
  return "change history: " + std::string(known ? kSteps[status] : "working");
}

// The main file's lastDownload of the account with |email|, 0 when it is
// not stored.
uint32_t StoredDownloadTime(WIRyxApplication* application, const nsString& email) {
  // A failure to list the accounts also gives 0, the same answer as for an account that is not
  // stored. Callers compare two readings, one from before the run and one from after it.
  uint32_t count = 0;
  WIRyxAccountInfo** accounts = nullptr;
  if (NS_FAILED(application->GetAccounts(&count, &accounts))) return 0;
  uint32_t stored = 0;
  for (uint32_t i = 0; i < count; ++i) {
    nsString candidate;
    accounts[i]->GetAccountEmail(candidate);
    uint32_t last_download = 0;
    accounts[i]->GetLastDownload(&last_download);
    // Should several rows carry the same e-mail, the latest time counts, so a new download of one
    // of them can raise the result.
    if (candidate == email) stored = std::max(stored, last_download);
    // Each entry holds a reference of its own and the array is a separate allocation, so both have
    // to be given back, for the accounts that do not match too.
    accounts[i]->Release();
  }
  nsMemory::Free(accounts);
  return stored;
}

// The failure of a run whose end the store refused. Only a failure of the
// store can be the reopening's, and only a run that wrote the account
// row's download time (from |stored_before|) had its data stored; any
// other failure is the run's own.
int RunFailed(WIRyxApplication* application, WIRyxAccountInfo* account, uint32_t stored_before,
              const std::string& run, nsresult rv) {
  nsString email;
  account->GetAccountEmail(email);
  // The low 16 bits of the result hold the error number, which is what ErrorCodes lists.
  const uint32_t code = rv & 0xFFFFu;
  const bool store_failure = IsStoreFailureResult(rv);
  // Another process's download or upload took the file first; its mark
  // tells it.
  if (code == ErrorCodes::kStoreBusy) {
    // RefuseMarkedRun has printed its line when it returns nonzero. With no download or upload
    // mark it returns 0, and the failure is told in general words below.
    if (const int marked = RefuseMarkedRun(StoreFileWriter::MarkOf(AccountFileOf(account))))
      return marked;
  }
  // A time that differs from |stored_before| shows that the account row was written before the
  // failure, so telling the user that the run failed would be wrong: the data is there and only
  // the reopening went amiss.
  if (store_failure && StoredDownloadTime(application, email) != stored_before) {
    return CommandFailed("the " + run + " was stored, but the account file could not be opened " +
                         "again: " + HostRuntime::DescribeFailure(rv));
  }
  return CommandFailed(run + " failed: " + HostRuntime::DescribeFailure(rv));
}

std::string Plural(int32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "YYYYMMDD-YYYYMMDD" into its two dates, the first not after the second.
// False with |*why| saying what is wrong: the form, a day that is none, or
// the order.
bool ParseInterval(const std::string& text, int32_t* start, int32_t* end, std::string* why) {
  // Two dates of 8 digits and the dash at index 8 make 17 characters. The size is tested first, so
  // text[8] and the loop stay within the text.
  bool formed = text.size() == 17 && text[8] == '-';
  for (size_t i = 0; formed && i < text.size(); ++i) {
    if (i != 8 && (text[i] < '0' || text[i] > '9')) formed = false;
  }
  if (!formed) {
    *why = "give the first and the last day as YYYYMMDD-YYYYMMDD, such as 20260101-20260131";
    return false;
  }
  // ParseDate takes the dashed form only, so "20260131" becomes "2026-01-31" and gets its calendar
  // check from there.
  auto dashed = [](const std::string& day) {
    return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
  };
  const std::string first = text.substr(0, 8), last = text.substr(9);
  if (!ParseDate(dashed(first), start) || !ParseDate(dashed(last), end)) {
    // Parsing the first day again tells which half was refused. With both bad the first is named:
    // "20260230-20260131" blames 20260230. |*start| may have been written although the result is
    // false.
    const std::string bad = ParseDate(dashed(first), start) ? last : first;
    *why = bad + " is no day of the calendar (YYYYMMDD-YYYYMMDD, two real days)";
    return false;
  }
  // YYYYMMDD integers compare in calendar order. Equal days pass, giving an interval of one day.
  if (*start > *end) {
    *why = "its first day " + first + " comes after its last " + last;
    return false;
  }
  return true;
}

// Whether the user, asked on the terminal, takes |loss| ("1 unposted
// change would be lost"). False off a terminal.
bool UserTakesTheLoss(const std::string& loss) {
  return Confirm("A full download replaces the account's local data: " + loss +
                 ". Download anyway? [y/N] ");
}

// Whether |column| shows statistics, which the service's changes never
// touch.
bool IsStatisticsColumn(const std::string& column) {
  // Matched as a substring since column ids carry their tab's prefix in front of the name, and so
  // that "conversion" covers "conversions" as well.
  for (const char* name : {"clicks", "impressions", "ctr", "average", "cost", "conversion"}) {
    if (column.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// A full download replaces everything the account's file holds (the store
// keeps that rule), so the host, standing in for the window, asks before
// the user's unsent work goes. A proposal row no grid lists is no waiting
// proposal, but goes too: it is named apart, with what to do.
int DownloadCommands::ConfirmReplacement(WIRyxAccountInfo* account) {
  int32_t changes = 0, proposals = 0, unlisted = 0;
  std::vector<std::string> names;
  // Both readers print their own error line, so a plain 1 is enough here. A file that cannot be
  // read stops the download, since the loss could not be told.
  if (!CountUnsentWork(account, &changes, &proposals)) return 1;
  if (!NameUnlistedProposalRows(account, kNamedUnlistedRows, &names, &unlisted)) return 1;
  if (changes == 0 && proposals == 0 && unlisted == 0) return 0;
  std::string work = UnsentWork(changes, proposals);
  if (!work.empty()) work += " would be lost";
  if (unlisted > 0) {
    // The verb is needed only when the unlisted rows stand alone. With 2 changes and 1 such row
    // the text runs "2 unposted changes would be lost, and 1 proposal row no grid lists: ...",
    // where the first verb serves both parts.
    static const char* const kVerbs[2] = {" would be lost", " would be lost"};
    static const char* const kNone[2] = {"", ""};
    const bool one = unlisted == 1;
    work += (work.empty() ? "" : ", and ") +
            UnlistedProposalRows(names, unlisted, work.empty() ? kVerbs : kNone) +
            "; accept --all takes " + (one ? "it if its item is" : "those whose item is") +
            " still here, else only a full download drops " + (one ? "it" : "them");
  }
  // Confirm gives false without a terminal, so a script falls through to the error and has to
  // choose --discard-changes or --refresh itself.
  if (UserTakesTheLoss(work)) return 0;
  return CommandFailed("a full download replaces the account's local data: " + work +
                       "; give --discard-changes to take the loss, or use download --refresh "
                       "to keep the changes");
}

bool DownloadCommands::Handles(const std::string& command) {
  return command == "download" || command == "history" || command == "stats";
}

// Download does not take these two out of its words, so Finish would refuse them as unknown
// options if they were still there when it runs.
bool DownloadCommands::IsComponentFlag(const std::string& option) {
  return option == "--dlthreads" || option == "--dladgroups";
}

int DownloadCommands::Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "download") return Download(args);
  if (command == "history") return History(args);
  if (command == "stats") return Stats(args);
  return CommandUsage("unknown command " + command, "download|history|stats ...");
}

int DownloadCommands::SignIn(const std::string& login, const std::string& client,
                             nsCOMPtr<WIRyxAccountInfo>* account) {
  std::string password;
  if (!ReadPassword(login, &password)) {
    return CommandFailed("no password: set RYX_PASSWORD or run on a terminal");
  }
  char** names = nullptr;
  uint32_t count = 0;
  nsresult rv = NS_OK;
  {
    // The call blocks until the service answers; nothing of the command
    // is stored yet.
    InterruptCatcher ends("cancelled during the sign-in: nothing was stored");
    rv = application_->AuthenticateAccount(Utf16(login), Utf16(password), Utf16(client), &names,
                                           &count, getter_AddRefs(*account));
  }
  // TrustStoreCause gives an empty text for failures that have nothing to do with the trust store;
  // those get the general description.
  if (NS_FAILED(rv)) {
    const std::string trust = TrustStoreCause(rv);
    return CommandFailed("sign-in failed: " +
                         (trust.empty() ? HostRuntime::DescribeFailure(rv) : trust));
  }
  // A list of names instead of an account means that the login manages clients. The strings and
  // the array are allocated separately and belong to this call, so both are freed before the
  // error.
  if (names) {
    for (uint32_t i = 0; i < count; ++i) nsMemory::Free(names[i]);
    nsMemory::Free(names);
    return CommandFailed(login + " manages client accounts: name one with --client");
  }
  // A success may still leave the account null, and callers use it without a test of their own.
  if (!*account) return CommandFailed("sign-in gave no account");
  return 0;
}

// An account with a manager's e-mail signs in as that manager and names itself as the client; one
// without signs in directly. The account object that comes back is dropped, as callers go on with
// the stored one they selected.
int DownloadCommands::SignInFor(WIRyxAccountInfo* account) {
  nsString email, manager;
  account->GetAccountEmail(email);
  account->GetLunEmail(manager);
  nsCOMPtr<WIRyxAccountInfo> signed_in;
  if (manager.IsEmpty()) return SignIn(Utf8(email), "", &signed_in);
  return SignIn(Utf8(manager), Utf8(email), &signed_in);
}

bool DownloadCommands::WaitForDownload(int16_t kind, std::vector<int32_t>* values) {
  InterruptCatcher catcher;
  ProgressLine progress(out_);
  bool cancelled = false;
  // Zeros for all counters up front keep the later indexing valid even if no progress could be
  // read, and make TellRecovered report nothing in that case.
  values->assign(kCounterCount, 0);
  for (;;) {
    // The cancel is asked once and the loop goes on until the run itself says it is done, because
    // CompleteDownload follows. An interrupt that comes after this test in the last pass is not
    // seen, and the run then counts as finished.
    if (catcher.interrupted() && !cancelled) {
      cancelled = true;
      application_->CancelDownload(kind);
    }
    bool done = false;
    uint32_t count = 0;
    int32_t* block = nullptr;
    // A failed reading leaves |done| false and the previous values in place, so the line keeps its
    // last figures and the next pass asks again.
    if (NS_SUCCEEDED(application_->CheckDownloadProgress(kind, &done, &count, &block)) && block) {
      // Bounded by both sizes: a longer block is cut to the known counters, and a shorter one
      // leaves the rest as they were.
      for (uint32_t i = 0; i < count && i < kCounterCount; ++i) (*values)[i] = block[i];
      nsMemory::Free(block);
    }
    const std::string line = kind == WIRyxApplication::DOWNLOAD_UPDATES ? HistoryLine((*values)[0])
                                                                        : CountersLine(*values);
    // Drawn before |done| is tested, so that the final figures are shown too.
    progress.Draw(line + (cancelled ? "  cancelling" : ""));
    if (done) break;
    PR_Sleep(kPollInterval);
  }
  return cancelled;
}

// The order of the steps matters: arguments first, then account and sign-in, then the checks that
// can refuse, then the notes of the state before, and only then the run. Nothing is downloaded
// until each earlier step has returned 0.
int DownloadCommands::Download(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string login, client, wanted;
  const bool refresh = options.TakeFlag("--refresh");
  const bool discard = options.TakeFlag("--discard-changes");
  const bool has_login = options.TakeValue("--login", &login);
  const bool has_client = options.TakeValue("--client", &client);
  // The result is not needed: an empty |wanted| means the only stored account, and a missing value
  // or a repeated option is kept as an error for Finish.
  options.TakeValue("--account", &wanted);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, kDownloadUsage);
  if (!positional.empty()) return CommandUsage("unexpected " + positional[0], kDownloadUsage);
  if (has_client && !has_login) return CommandUsage("--client needs its --login", kDownloadUsage);
  if (has_login && !wanted.empty()) {
    return CommandUsage("give --login or --account, not both", kDownloadUsage);
  }
  if (refresh && discard) {
    return CommandUsage("--refresh keeps the changes: give it or --discard-changes, not both",
                        kDownloadUsage);
  }

  nsCOMPtr<WIRyxAccountInfo> account;
  int status = has_login ? SignInToDownload(login, client, refresh, &account)
                         : SelectToDownload(wanted, &account);
  if (status != 0) return status;
  uint32_t last_download = 0;
  // 0 stands for an account without a complete download, which leaves a refresh nothing to build
  // on.
  account->GetLastDownload(&last_download);
  if (refresh && last_download == 0) {
    return CommandFailed(
        "the account has no complete download to refresh: download it without --refresh");
  }
  // A run beside another download or an upload would only wait for its
  // lock and fail.
  if ((status = RefuseMarkedRun(StoreFileWriter::MarkOf(AccountFileOf(account)))) != 0)
    return status;
  // A refresh keeps local changes and --discard-changes has accepted their loss already, so the
  // question is put in neither case.
  if (!refresh && !discard && (status = ConfirmReplacement(account)) != 0) return status;

  const int16_t kind =
      refresh ? WIRyxApplication::DOWNLOAD_REFRESH : WIRyxApplication::DOWNLOAD_NEW_ACCOUNT;
  nsString email;
  account->GetAccountEmail(email);
  // Read before the run starts; RunFailed compares it with the value afterwards to tell whether
  // the data was stored.
  const uint32_t stored_before = StoredDownloadTime(application_, email);
  if (refresh) {
    // The update grids show the current account, so this has to follow its selection and come
    // before the run alters them. The proposals, unlike the updates, must be readable: a failure
    // there ends the command.
    NoteUpdatesBefore();
    if ((status = NoteProposalsBefore(account)) != 0) return status;
  }
  // A refresh names no account here. Both ways of choosing one have passed through SelectAccount
  // by then, which made it the application's current account.
  nsresult rv = application_->Download(refresh ? nullptr : account.get(), kind);
  if (NS_FAILED(rv)) {
    return CommandFailed("cannot start the download: " + HostRuntime::DescribeFailure(rv));
  }
  std::vector<int32_t> values;
  const bool cancelled = WaitForDownload(kind, &values);
  bool updates = false;
  // Called after a cancel too, before the outcome is looked at. The cancel is then told first,
  // ahead of whatever failure |rv| holds.
  rv = application_->CompleteDownload(kind, &updates);
  if (cancelled) return CommandFailed("download cancelled: nothing of it was stored");
  if (NS_FAILED(rv)) return RunFailed(application_, account, stored_before, "download", rv);

  // From here on the data is stored. A status of 1 from the reports means that they could not be
  // read back, not that the download was undone.
  if ((status = TellStored(account, email, refresh, updates)) != 0) return status;
  if (refresh && (status = TellDroppedProposals(account)) != 0) return status;
  TellRecovered(account, values);
  return 0;
}

void DownloadCommands::TellRecovered(WIRyxAccountInfo* account,
                                     const std::vector<int32_t>& values) {
  // The counter is one more than the number of the set-aside file, so that 0 can mean nothing was
  // recovered: a value of 1 names file 0.
  if (values[kRecoveredFrom] <= 0) return;
  const std::string aside = std::string(
      StoreFileName::SetAsideName(nsCString(AccountFileOf(account)), values[kRecoveredFrom] - 1));
  const int32_t pending = values[kRecoveredPending];
  const int32_t proposed = values[kRecoveredProposed];
  const int32_t left = values[kRecoveredLeft];
  // With 2 pending and 1 proposed this reads "recovered 3 unsent changes from ...: 2 waiting for
  // upload, 1 proposed for review", followed by the commands that handle proposals. Changes left
  // behind are not in the sum.
  fprintf(out_, "recovered %s from %s: %d waiting for upload, %d proposed for review%s\n",
          Plural(pending + proposed, "unsent change", "unsent changes").c_str(), aside.c_str(),
          pending, proposed, proposed > 0 ? " (grid --updates, accept, reject)" : "");
  struct stat info;
  // Changes left over explain why the file stays, so they are told first. With none left, a file
  // that still exists can only be one whose removal did not work.
  if (left > 0) {
    fprintf(out_, "%s could not be carried over and stay in %s\n",
            Plural(left, "change", "changes").c_str(), aside.c_str());
  } else if (stat(aside.c_str(), &info) == 0) {
    fprintf(out_, "%s could not be removed: it holds nothing more to carry over\n", aside.c_str());
  } else {
    fprintf(out_, "%s was removed\n", aside.c_str());
  }
}

int DownloadCommands::SignInToDownload(const std::string& login, const std::string& client,
                                       bool refresh, nsCOMPtr<WIRyxAccountInfo>* account) {
  int status = SignIn(login, client, account);
  // A full download takes an account that is not stored yet, so the sign-in's own object will do.
  // A refresh goes on, as it needs the stored account.
  if (status != 0 || !refresh) return status;
  int32_t id = -1;
  (*account)->GetLocalId(&id);
  if (id < 0) return CommandFailed("the account is not downloaded yet: download it first");
  // Selecting by local id replaces the sign-in's object with the stored one and makes it current,
  // which the refresh and the update grids rely on.
  return SelectAccount(application_, std::to_string(id), account);
}

int DownloadCommands::SelectToDownload(const std::string& wanted,
                                       nsCOMPtr<WIRyxAccountInfo>* account) {
  int status = SelectAccount(application_, wanted, account);
  // Tested before the sign-in so that no password is asked for a run that cannot start. Download
  // tests again afterwards, since another run may have begun meanwhile and the --login path has
  // had no test yet.
  if (status == 0) status = RefuseMarkedRun(StoreFileWriter::MarkOf(AccountFileOf(*account)));
  if (status == 0) status = SignInFor(*account);
  return status;
}

int DownloadCommands::TellStored(WIRyxAccountInfo* account, const nsString& email, bool refresh,
                                 bool updates) {
  // The counters count what the service sent, the items of campaigns that
  // are not kept included; the summary tells what the grids show stored.
  std::vector<int32_t> stored;
  // The grids show the current account: the one just stored, which the
  // account object of a first sign-in knows by its login only.
  int32_t id = -1;
  account->GetLocalId(&id);
  // SelectAccount takes either form; the id is preferred, and the e-mail serves a first sign-in,
  // whose object still gives a negative id.
  const std::string stored_as = id >= 0 ? std::to_string(id) : Utf8(email);
  nsCOMPtr<WIRyxAccountInfo> current;
  if (SelectAccount(application_, stored_as, &current) != 0 || !CountStored(&stored)) return 1;
  nsString name;
  account->GetDisplayName(name);
  // The indexes follow the order of the tab names in CountStored; the two have to change together.
  fprintf(out_, "%s %s: %s, %s, %s, %s, %s, %s", refresh ? "refreshed" : "downloaded",
          TerminalText(Utf8(name)).c_str(), Plural(stored[0], "campaign", "campaigns").c_str(),
          Plural(stored[1], "ad group", "ad groups").c_str(),
          Plural(stored[2], "keyword", "keywords").c_str(),
          Plural(stored[3], "website", "websites").c_str(),
          Plural(stored[4], "text ad", "text ads").c_str(),
          Plural(stored[5], "negative", "negatives").c_str());
  // Only a refresh has noted the earlier updates that UpdatesFound compares with.
  if (refresh) fprintf(out_, "; %s", UpdatesFound(updates).c_str());
  fprintf(out_, "\n");
  return 0;
}

std::string DownloadCommands::UpdatesFound(bool updates) {
  if (!updates) return "no updates";
  int32_t total = 0, conflicts = 0;
  std::vector<std::string> tabs;
  // When the grids cannot be read, the run's own flag is still worth telling, without numbers.
  if (!CountUpdates(&total, &conflicts, &tabs)) return "updates found";
  // The flag can be set while each listed update was there before the run, in the same form; for
  // the user that is no news.
  if (total == 0) return "no updates";
  std::string text = Plural(total, "update", "updates");
  if (conflicts > 0) {
    text += " (" +
            Plural(conflicts, "conflict with a local change", "conflicts with local changes") + ")";
  }
  // Three updates with one conflict on two tabs give "3 updates (1 conflict with a local change):
  // see them with grid keywords --updates, grid textads --updates".
  text += ": see them with";
  for (size_t i = 0; i < tabs.size(); ++i) {
    text += std::string(i == 0 ? " " : ", ") + "grid " + tabs[i] + " --updates";
  }
  return text;
}

void DownloadCommands::UpdateRow(AccountGrid* grids, nsITreeView* grid, int32_t row,
                                 const AccountGrid::Tab& tab, std::string* key,
                                 std::string* shown) {
  // RowChange fills in the id, so it has to run before the key is built. The key is the tab's name
  // and the local id, such as "keywords 12", because ids are told apart per tab.
  int32_t id = -1;
  *shown = grids->RowChange(grid, row, tab, &id);
  *key = std::string(tab.name) + " " + std::to_string(id);
  for (const char* column : tab.columns) {
    // Statistics are left out of the compared text; otherwise new figures alone would make an old
    // update look like a new one.
    if (IsStatisticsColumn(column)) continue;
    *shown += '\t' + AccountGrid::CellText(grid, row, column);
  }
}

void DownloadCommands::NoteUpdatesBefore() {
  updates_before_.clear();
  AccountGrid grids(application_);
  // Giving up here or on a later tab leaves the map empty or partly filled. Nothing fails then,
  // but CountUpdates will count rows that were not noted as new.
  if (!grids.Open(false) || !grids.SelectContext(0, 0)) return;
  for (const AccountGrid::Tab& tab : AccountGrid::Tabs()) {
    nsCOMPtr<nsITreeView> grid;
    if (!grids.PrepareUpdates(tab, &grid)) return;
    AccountGrid::Listing listing(grid);
    int32_t rows = 0;
    grid->GetRowCount(&rows);
    std::string key, shown;
    for (int32_t row = 0; row < rows; ++row) {
      UpdateRow(&grids, grid, row, tab, &key, &shown);
      updates_before_[key] = shown;
    }
  }
}

// Adds to |*total|, |*conflicts| and |*tabs|, so the caller has to start them at 0 and empty. On
// false they may hold the counts of the tabs already read.
bool DownloadCommands::CountUpdates(int32_t* total, int32_t* conflicts,
                                    std::vector<std::string>* tabs) {
  AccountGrid grids(application_);
  if (!grids.Open(false) || !grids.SelectContext(0, 0)) return false;
  for (const AccountGrid::Tab& tab : AccountGrid::Tabs()) {
    nsCOMPtr<nsITreeView> grid;
    if (!grids.PrepareUpdates(tab, &grid)) return false;
    AccountGrid::Listing listing(grid);
    int32_t rows = 0;
    grid->GetRowCount(&rows);
    bool listed = false;
    std::string key, shown;
    // A row whose service change meets a local change of the same field
    // shows it as a conflict in that cell.
    for (int32_t row = 0; row < rows; ++row) {
      UpdateRow(&grids, grid, row, tab, &key, &shown);
      const auto before = updates_before_.find(key);
      // A row counts when it was not listed before the run or when its change or any compared cell
      // now reads differently.
      if (before != updates_before_.end() && before->second == shown) continue;
      ++*total;
      if (!listed) tabs->push_back(tab.name);
      listed = true;
      bool conflict = false;
      for (const char* column : tab.columns) {
        if (IsStatisticsColumn(column)) continue;
        const std::vector<std::string> names = AccountGrid::CellProperties(grid, row, column);
        conflict = std::find(names.begin(), names.end(), "conflict") != names.end();
        // One conflicting cell settles it, so a row adds at most 1 to the conflicts however many
        // of its fields clash.
        if (conflict) break;
      }
      // A removal there meeting this copy's edit, which lives on as a new
      // item, is one too.
      if (conflict || AccountGrid::IsRemovedWithKeptEdit(grid, row)) ++*conflicts;
    }
  }
  return true;
}

int DownloadCommands::History(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string wanted;
  options.TakeValue("--account", &wanted);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, kHistoryUsage);
  if (!positional.empty()) return CommandUsage("unexpected " + positional[0], kHistoryUsage);

  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectAccount(application_, wanted, &account);
  if (status == 0) status = SignInFor(account);
  if (status != 0) return status;
  uint32_t last_download = 0;
  account->GetLastDownload(&last_download);
  // The history is read since the last complete download, so without one there is no starting
  // point.
  if (last_download == 0) {
    return CommandFailed(
        "the account has no complete download to read the history since: download it first");
  }

  const int16_t kind = WIRyxApplication::DOWNLOAD_UPDATES;
  nsString email;
  account->GetAccountEmail(email);
  const uint32_t stored_before = StoredDownloadTime(application_, email);
  // Noted after the account was selected and before the run starts, for the same reason as in a
  // refresh: UpdatesFound and TellDroppedProposals compare with this state.
  NoteUpdatesBefore();
  if ((status = NoteProposalsBefore(account)) != 0) return status;
  nsresult rv = application_->Download(account, kind);
  if (NS_FAILED(rv)) {
    return CommandFailed("cannot start the change history (is the account downloaded?): " +
                         HostRuntime::DescribeFailure(rv));
  }
  std::vector<int32_t> values;
  const bool cancelled = WaitForDownload(kind, &values);
  bool updates = false;
  // Also reached after a cancel, so that the run is completed either way before its outcome is
  // told.
  rv = application_->CompleteDownload(kind, &updates);
  if (cancelled) return CommandFailed("change history cancelled: nothing of it was stored");
  if (NS_FAILED(rv)) return RunFailed(application_, account, stored_before, "change history", rv);
  nsString name;
  account->GetDisplayName(name);
  fprintf(out_, "change history of %s: %s\n", TerminalText(Utf8(name)).c_str(),
          UpdatesFound(updates).c_str());
  return TellDroppedProposals(account);
}

int DownloadCommands::NoteProposalsBefore(WIRyxAccountInfo* account) {
  proposals_before_.clear();
  int16_t has_updates = UPDATES_NONE;
  account->GetHasUpdates(&has_updates);
  // Without proposals waiting, the list stays empty and TellDroppedProposals returns at once, with
  // no reading of the file before or after the run.
  if (has_updates != UPDATES_PROPOSALS) return 0;
  return ListCriteriaWithProposals(account, &proposals_before_) ? 0 : 1;
}

int DownloadCommands::TellDroppedProposals(WIRyxAccountInfo* account) {
  if (proposals_before_.empty()) return 0;
  std::vector<std::string> names;
  int32_t dropped = 0;
  if (!NameDroppedProposals(account, proposals_before_, kNamedDroppedProposals, &names, &dropped)) {
    return 1;
  }
  proposals_before_.clear();
  if (dropped == 0) return 0;
  // A colleague's proposal went with the item; said, so that nothing sent
  // disappears unseen.
  const bool one = dropped == 1;
  std::string text = Plural(dropped, "waiting proposal was", "waiting proposals were") +
                     " dropped: " + (one ? "its item was" : "their items were") +
                     " removed on the service by another user (";
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
  // |names| stops at kNamedDroppedProposals while |dropped| counts them all: 13 dropped with 10
  // named ends in ", and 3 more".
  const int32_t more = dropped - static_cast<int32_t>(names.size());
  if (more > 0) text += ", and " + std::to_string(more) + " more";
  fprintf(out_, "%s)\n", text.c_str());
  return 0;
}

namespace {

// The item's own columns that |tab| shows, then its statistics, into
// |*columns|; false when the tab has no statistics.
bool StatsColumns(const AccountGrid::Tab& tab, std::vector<std::string>* columns) {
  for (const char* column : tab.shown) {
    std::string id = column;
    // The clicks column a tab shows is skipped here because the loop below adds it at the head of
    // the statistics; it would otherwise appear twice.
    if (id.find("clicks") == std::string::npos) columns->push_back(id);
  }
  const char* statistics[] = {"clicks", "impressions", "ctr", "cost", "conversions"};
  size_t shown_statistics = 0;
  for (const char* name : statistics) {
    // Column ids are the tab's prefix and the name, and only those the tab knows are taken. The
    // order is that of |statistics|, whatever the order in the tab.
    const std::string id = std::string(tab.prefix) + name;
    for (const char* known : tab.columns) {
      if (id != known) continue;
      columns->push_back(id);
      ++shown_statistics;
    }
  }
  return shown_statistics > 0;
}

}  // namespace

int DownloadCommands::Stats(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string tab_name = "campaigns", wanted;
  options.TakeValue("--tab", &tab_name);
  const bool tsv = options.TakeFlag("--tsv");
  options.TakeValue("--account", &wanted);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, kStatsUsage);
  if (positional.size() != 1) return CommandUsage("give one interval", kStatsUsage);
  int32_t start = 0, end = 0;
  std::string why;
  // The interval, the tab and its columns are checked before any account is opened, so a typing
  // error costs no password and leaves the file alone.
  if (!ParseInterval(positional[0], &start, &end, &why)) {
    return CommandUsage("bad interval " + positional[0] + ": " + why, kStatsUsage);
  }
  const AccountGrid::Tab* tab = AccountGrid::FindTab(tab_name);
  if (!tab) return CommandUsage("unknown tab " + tab_name, kStatsUsage);

  std::vector<std::string> columns;
  if (!StatsColumns(*tab, &columns)) {
    return CommandUsage("the " + tab_name + " tab has no statistics", kStatsUsage);
  }

  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectAccount(application_, wanted, &account);
  // The figures are stored in the account file.
  if (status == 0) status = RequireWritableAccount(account);
  if (status == 0) status = SignInFor(account);
  if (status != 0) return status;
  // The interval and its figures are stored in one level: a store that
  // fails any of it keeps none, rather than an interval without figures.
  nsresult rv = application_->BeginBatchUpdate();
  bool changed = false;
  if (NS_SUCCEEDED(rv)) rv = account->MakeStatsInterval(start, end, &changed);
  // Covers a failure to open the level as well as one to choose the interval; either way no
  // interval is left behind without figures.
  if (NS_FAILED(rv)) {
    application_->RollBackBatchUpdate();
    return CommandFailed("cannot choose the interval: " + HostRuntime::DescribeFailure(rv));
  }

  // The grid asks for what its rows lack; the window's timer then writes
  // it until nothing more comes.
  AccountGrid grids(application_);
  nsCOMPtr<nsITreeView> grid;
  // Used twice: the first call makes the grid ask for the figures its rows lack, and the second,
  // after they are written, prepares the rows to be printed.
  auto prepare = [&]() {
    nsCOMPtr<nsIWritablePropertyBag2> request;
    if (NS_FAILED(NS_NewHashPropertyBag(getter_AddRefs(request)))) return false;
    request->SetPropertyAsInt32(MultiColumnPropertyNames::kTabType, tab->type);
    return grids.Prepare(request, &grid);
  };
  if (!grids.Open(false) || !grids.SelectContext(0, 0) || !prepare()) {
    // The level opened above is still open, so leaving without this would keep it pending.
    application_->RollBackBatchUpdate();
    return 1;
  }
  {
    InterruptCatcher catcher;
    ProgressLine progress(out_);
    nsresult failure = NS_OK;
    const bool finished = WriteStatistics(catcher, &progress, &failure);
    // What was written before Ctrl-C is kept; a store that failed keeps
    // nothing of the run.
    if (IsStoreFailureResult(failure) || NS_FAILED(rv = application_->EndBatchUpdate())) {
      // A store failure skips EndBatchUpdate through the short circuit, so the level is still open
      // and is rolled back here. When EndBatchUpdate itself failed, no rollback follows.
      if (IsStoreFailureResult(failure)) application_->RollBackBatchUpdate();
      progress.End();
      return CommandFailed("the statistics could not be stored: " +
                           HostRuntime::DescribeFailure(NS_FAILED(failure) ? failure : rv));
    }
    // Tested after the level has ended, so the parts written before Ctrl-C are already stored.
    if (!finished) return StatsStopped(&progress);
    // The grid would show blanks for what did not come: told, not shown.
    if (NS_FAILED(failure)) {
      // A failure of the service, not of the store: the parts that did arrive were kept by
      // EndBatchUpdate, but no table is printed.
      progress.End();
      return CommandFailed("the statistics could not be fetched: " +
                           HostRuntime::DescribeFailure(failure));
    }
    progress.Draw("statistics: showing them in the grid");
    if (!prepare()) return 1;
    // The rows themselves show the rest of the work.
    progress.End();
    if (!PrintStatsTable(*tab, columns, grid, tsv, catcher)) return StatsStopped(&progress);
  }
  return 0;
}

// False means Ctrl-C and nothing else. A failed refresh returns true with its code in |*failure|,
// so the caller has to look at both; after Ctrl-C |*failure| is untouched.
bool DownloadCommands::WriteStatistics(const InterruptCatcher& catcher, ProgressLine* progress,
                                       nsresult* failure) {
  bool more = true;
  int32_t written_parts = 0;
  while (more) {
    if (catcher.interrupted()) return false;
    progress->Draw(written_parts == 0
                       ? std::string("statistics: waiting for the service")
                       : "statistics: " + Plural(written_parts, "part", "parts") + " written");
    bool written = false;
    const nsresult rv = application_->StatsRefresh(&more, &written);
    if (NS_FAILED(rv)) {
      *failure = rv;
      break;
    }
    if (written) ++written_parts;
    // Waits only while more is to come, so the last part is followed by the table without a pause.
    if (more) PR_Sleep(kPollInterval);
  }
  return true;
}

// False means Ctrl-C only. A row that cannot be written ends the table with true, so that the
// caller does not report an interruption.
bool DownloadCommands::PrintStatsTable(const AccountGrid::Tab& tab,
                                       const std::vector<std::string>& columns, nsITreeView* grid,
                                       bool tsv, const InterruptCatcher& catcher) {
  AccountGrid::Listing listing(grid);
  int32_t rows = 0;
  grid->GetRowCount(&rows);
  // With --tsv an empty tab still gets its header line, so a script reads the same form; people
  // get a sentence instead.
  if (rows == 0 && !tsv) {
    fprintf(out_, "no %s\n", tab.name);
    return true;
  }
  TableWriter table(out_, tsv);
  // The id column first, as the grid shows it.
  std::vector<std::string> line = {"id"};
  for (const std::string& column : columns) {
    // The heading is the id without the tab's prefix. Each column must be at least as long as that
    // prefix, since substr throws when it starts past the end.
    line.push_back(column.substr(std::string(tab.prefix).size()));
  }
  if (!table.Add(line)) return true;
  for (int32_t row = 0; row < rows; ++row) {
    if (catcher.interrupted()) return false;
    const int32_t id = AccountGrid::RowLocalId(grid, row);
    // Resets the reused line to a single cell, the id, before the columns are added. A row without
    // a local id gets an empty cell, which keeps the others in their places.
    line.assign(1, id < 0 ? "" : std::to_string(id));
    // Scripts get the stored texts, without the grid's direction marks.
    for (const std::string& column : columns) {
      const std::string text = AccountGrid::CellText(grid, row, column);
      line.push_back(tsv ? WithoutDirectionMarks(text) : text);
    }
    if (!table.Add(line)) return true;
  }
  table.Finish();
  return true;
}

// Both callers come here after EndBatchUpdate has succeeded, which is what makes the message true.
int DownloadCommands::StatsStopped(ProgressLine* progress) {
  progress->End();
  return CommandFailed("statistics stopped: what was written before Ctrl-C is kept");
}

// Counts for the current account, so the caller has to select it first. On false |*counts| may
// hold the first tabs only.
bool DownloadCommands::CountStored(std::vector<int32_t>* counts) {
  AccountGrid grids(application_);
  if (!grids.Open(false) || !grids.SelectContext(0, 0)) return false;
  counts->clear();
  for (const char* name :
       {"campaigns", "adgroups", "keywords", "websites", "textads", "negatives"}) {
    nsCOMPtr<nsIWritablePropertyBag2> request;
    if (NS_FAILED(NS_NewHashPropertyBag(getter_AddRefs(request)))) {
      CommandFailed("cannot make a grid request");
      return false;
    }
    // The result of FindTab is used without a null test, so the names in the list above must be
    // those of existing tabs.
    request->SetPropertyAsInt32(MultiColumnPropertyNames::kTabType,
                                AccountGrid::FindTab(name)->type);
    nsCOMPtr<nsITreeView> grid;
    if (!grids.Prepare(request, &grid)) return false;
    int32_t rows = 0;
    // Read before PrepareUpdates puts the update grid into the same variable.
    grid->GetRowCount(&rows);
    // A criterion another user removed stays listed to tell so; the store
    // holds it no more. Those rows are among the few the update grid lists.
    if (!grids.PrepareUpdates(*AccountGrid::FindTab(name), &grid)) return false;
    AccountGrid::Listing listing(grid);
    int32_t updated = 0;
    grid->GetRowCount(&updated);
    for (int32_t row = 0; row < updated; ++row) {
      // Takes the removed rows off the full grid's count: 12 rows, of which the update grid shows
      // 2 as no longer on the server, give 10 stored.
      if (AccountGrid::RowState(grid, row) == NO_LONGER_ON_SERVER) --rows;
    }
    counts->push_back(rows);
  }
  return true;
}
