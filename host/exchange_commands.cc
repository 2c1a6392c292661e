#include "host/exchange_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

#include "host/accept_all.h"
#include "host/command_support.h"
#include "host/host_runtime.h"
#include "interfaces/WIRyxAccountInfo.h"
#include "interfaces/WIRyxAdGroupItem.h"
#include "interfaces/WIRyxExchangeProgress.h"
#include "platform/local_file.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIObserver.h"
#include "platform/nsIPropertyBag2.h"
#include "platform/nsMemory.h"
#include "platform/nsString.h"
#include "service/error_codes.h"

namespace {

const char kExportUsage[] =
    "export bulksheet|archive|sharing FILE [--campaign ID [--adgroup ID]] [--honor-prefs] "
    "[--account ID|E-MAIL]";
const char kImportUsage[] = "import FILE [--accept-other-account] [--account ID|E-MAIL]";

// The export formats and the levels of the tree an export starts from, as
// the application takes them.
const int16_t kFormatBulksheet = 1;
const int16_t kFormatArchive = 2;
const int16_t kFormatSharing = 3;
const int32_t kContextAccount = 0;
const int32_t kContextCampaign = 1;
const int32_t kContextAdGroup = 2;

// How often the progress line is redrawn.
const std::chrono::milliseconds kRedrawInterval(100);

// The item kinds in GetExchangeCounts' order, and the proposal states in
// CountProposals' order, as the summaries name them.
const char* const kItemKinds[] = {"campaigns",         "ad groups", "text ads",         "keywords",
                                  "negative keywords", "websites",  "negative websites"};
const char* const kProposalStates[] = {"edited", "deleted", "new", "moved", "moved and edited"};

// "name value, name value, ..." of |names| and |values|, |separator|
// between the pairs; values missing from the block show as 0.
std::string NamedValues(const char* const* names, size_t name_count, const int32_t* values,
                        uint32_t value_count, const char* separator) {
  std::string text;
  for (size_t i = 0; i < name_count; ++i) {
    if (i > 0) text += separator;
    text += names[i];
    text += ' ';
    text += std::to_string(values && i < value_count ? values[i] : 0);
  }
  return text;
}

// The item counts of the running or last export or import, |separator|
// between the kinds; empty when they cannot be had.
std::string ItemCounts(WIRyxExchangeProgress* progress, const char* separator) {
  uint32_t count = 0;
  int32_t* values = nullptr;
  if (!progress || NS_FAILED(progress->GetExchangeCounts(&count, &values))) return "";
  std::string text =
      NamedValues(kItemKinds, sizeof(kItemKinds) / sizeof(kItemKinds[0]), values, count, separator);
  nsMemory::Free(values);
  return text;
}

// One progress line on standard error while an export or import runs on
// this thread: a thread of its own redraws the application's item counts in
// place, and Finish draws the final counts and ends the line. Nothing is
// drawn when standard error is no terminal.
class ProgressLine {
 public:
  explicit ProgressLine(WIRyxExchangeProgress* progress)
      : progress_(isatty(fileno(stderr)) ? progress : nullptr) {
    if (progress_) thread_ = std::thread(&ProgressLine::Redraw, this);
  }
  ~ProgressLine() { Finish(); }

  void Finish() {
    if (!progress_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    fprintf(stderr, "\r%s\n", ItemCounts(progress_, "  ").c_str());
    progress_ = nullptr;
  }

  // While the user is asked something on the terminal: the line is ended
  // and not redrawn until Resume.
  void Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) fprintf(stderr, "\n");
    drawn_ = false;
    paused_ = true;
  }
  void Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
  }

 private:
  void Redraw() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kRedrawInterval, [this] { return stop_; })) {
      if (paused_) continue;
      fprintf(stderr, "\r%s", ItemCounts(progress_, "  ").c_str());
      fflush(stderr);
      drawn_ = true;
    }
  }

  WIRyxExchangeProgress* progress_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool paused_ = false;
  bool drawn_ = false;
};

nsCOMPtr<nsIFile> FileAt(const std::string& path) {
  nsCOMPtr<nsIFile> file;
  NS_NewNativeLocalFile(nsCString(path.c_str()), getter_AddRefs(file));
  return file;
}

// Answers "account_conflict": the file belongs to another account than the
// current one. Accepted when the user says so on the terminal, or, off a
// terminal, when the command was given --accept-other-account.
class ConflictObserver final : public nsIObserver {
 public:
  NS_DECL_ISUPPORTS

  explicit ConflictObserver(bool accept) : accept_(accept) {}

  NS_IMETHOD Observe(nsISupports* subject, const char* topic, const PRUnichar*) override {
    if (!topic || std::string(topic) != "account_conflict") return NS_OK;
    nsCOMPtr<nsIPropertyBag2> bag = do_QueryInterface<nsIPropertyBag2>(subject);
    if (!bag) return NS_ERROR_INVALID_ARG;
    nsString file_login, current_login;
    bag->GetPropertyAsAString(NS_LITERAL_STRING("snapshot_login"), file_login);
    bag->GetPropertyAsAString(NS_LITERAL_STRING("current_login"), current_login);
    asked_ = true;
    if (accept_) return NS_OK;
    FILE* tty = fopen("/dev/tty", "r+");
    if (!tty) return NS_ERROR_ABORT;
    if (line_) line_->Pause();
    fprintf(tty, "The file is of the account %s, not of %s. Import it anyway? [y/N] ",
            Utf8(file_login).c_str(), Utf8(current_login).c_str());
    fflush(tty);
    char answer[16] = "";
    bool got = fgets(answer, sizeof(answer), tty) != nullptr;
    fclose(tty);
    if (line_) line_->Resume();
    return got && (answer[0] == 'y' || answer[0] == 'Y') ? NS_OK : NS_ERROR_ABORT;
  }

  bool asked() const { return asked_; }
  // The progress line to pause while asking; null for none.
  void set_line(ProgressLine* line) { line_ = line; }

 private:
  ~ConflictObserver() = default;

  const bool accept_;
  bool asked_ = false;
  ProgressLine* line_ = nullptr;
};

NS_IMPL_QUERY_INTERFACE(ConflictObserver, nsIObserver)

// |text| from a file or the store, in double quotes, for a line of the
// terminal: a control character, a quote or a backslash is written as an
// escape, so the line stays one line and says what the text holds.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\x%02X", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

// One line per item the last import took for this copy's own addition
// although the file has other values for it: its kind, this copy's id (what
// an edit of it takes) and text, then each field with the file's value and
// this copy's. Empty when there is none or
// they cannot be had.
std::vector<std::string> MatchedAdditions(WIRyxExchangeProgress* progress) {
  std::vector<std::string> lines;
  uint32_t count = 0;
  char** texts = nullptr;
  if (!progress || NS_FAILED(progress->GetMatchedAdditions(&count, &texts))) return lines;
  std::string item;  // the kind and id of the line being made
  for (uint32_t i = 0; i + 6 <= count; i += 6) {
    const std::string kind_and_id = std::string(texts[i]) + " " + texts[i + 1];
    const std::string difference = std::string(texts[i + 3]) + " " + Quoted(texts[i + 4]) +
                                   " in the file, " + Quoted(texts[i + 5]) + " here";
    if (lines.empty() || item != kind_and_id) {
      item = kind_and_id;
      lines.push_back(kind_and_id + " " + Quoted(texts[i + 2]) + ": " + difference);
    } else {
      lines.back() += "; " + difference;
    }
  }
  for (uint32_t i = 0; i < count; ++i) nsMemory::Free(texts[i]);
  nsMemory::Free(texts);
  return lines;
}

// "edited 1, deleted 0, ..." of the current account's waiting proposals;
// empty when they cannot be counted.
std::string WaitingByState(WIRyxExchangeProgress* progress) {
  uint32_t count = 0;
  int32_t* values = nullptr;
  if (!progress || NS_FAILED(progress->CountProposals(&count, &values))) return "";
  std::string text = NamedValues(
      kProposalStates, sizeof(kProposalStates) / sizeof(kProposalStates[0]), values, count, ", ");
  nsMemory::Free(values);
  return text;
}

// How many proposals wait in the current account; -1 when unknown.
int32_t WaitingProposals(WIRyxExchangeProgress* progress) {
  uint32_t count = 0;
  int32_t* values = nullptr;
  if (!progress || NS_FAILED(progress->CountProposals(&count, &values))) return -1;
  int32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += values[i];
  nsMemory::Free(values);
  return total;
}

// Whether the stored account of |current| holds proposals, as the store
// has it now (the object taken before an import keeps its old values).
bool HasProposals(WIRyxApplication* application, WIRyxAccountInfo* current) {
  return StoredHasUpdates(application, current) == kUpdatesProposals;
}

// What stands at |path| when it is not a regular file an export may
// replace: "it is a folder", "it is a FIFO" and so on. Empty for a regular
// file or nothing. A symbolic link is not written through: the export's
// rename would replace the link, so it is refused like the others.
std::string WhyNotReplaceable(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return "";
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link; give the path of the file it names";
  if (S_ISCHR(info.st_mode)) return "it is a character device";
  if (S_ISBLK(info.st_mode)) return "it is a block device";
  if (S_ISFIFO(info.st_mode)) return "it is a FIFO";
  if (S_ISSOCK(info.st_mode)) return "it is a socket";
  return "it is not a regular file";
}

// Why nothing can be written at |path|, before any work: its folder is
// missing or is no folder. Empty when a file may be made there.
std::string WhyNoFolderAt(const std::string& path) {
  struct stat info;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
  if (stat(folder.c_str(), &info) != 0) return "there is no folder " + folder;
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  return "";
}

}  // namespace

bool ExchangeCommands::Handles(const std::string& command) {
  return command == "export" || command == "import";
}

int ExchangeCommands::Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "export") return Export(args);
  if (command == "import") return Import(args);
  return CommandUsage("unknown command " + command, "export|import ...");
}

int ExchangeCommands::Export(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string campaign_text, ad_group_text, account;
  const bool has_campaign = options.TakeValue("--campaign", &campaign_text);
  const bool has_ad_group = options.TakeValue("--adgroup", &ad_group_text);
  const bool honor_prefs = options.TakeFlag("--honor-prefs");
  options.TakeValue("--account", &account);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, kExportUsage);
  if (positional.size() != 2) return CommandUsage("give a format and a file", kExportUsage);
  const std::string& format_name = positional[0];
  const std::string& path = positional[1];
  int16_t format = format_name == "bulksheet" ? kFormatBulksheet
                   : format_name == "archive" ? kFormatArchive
                   : format_name == "sharing" ? kFormatSharing
                                              : 0;
  if (format == 0) return CommandUsage("unknown format " + format_name, kExportUsage);
  int64_t campaign = -1, ad_group = -1;
  const int64_t kMaxId = std::numeric_limits<int32_t>::max();
  if (has_campaign && !ParseInteger(campaign_text, 0, kMaxId, &campaign)) {
    return CommandUsage("bad campaign id " + campaign_text, kExportUsage);
  }
  if (has_ad_group && !ParseInteger(ad_group_text, 0, kMaxId, &ad_group)) {
    return CommandUsage("bad ad group id " + ad_group_text, kExportUsage);
  }
  // An ad group is named together with its campaign, as the tree shows it.
  if (has_ad_group && !has_campaign) {
    return CommandUsage("--adgroup needs its --campaign", kExportUsage);
  }
  const std::string standing = WhyNotReplaceable(path);
  if (!standing.empty())
    return CommandUsage("cannot export to " + path + ": " + standing, kExportUsage);
  const std::string no_folder = WhyNoFolderAt(path);
  if (!no_folder.empty()) return CommandFailed("cannot export to " + path + ": " + no_folder);
  nsCOMPtr<WIRyxAccountInfo> current;
  int status = SelectAccount(application_, account, &current);
  if (status != 0) return status;

  int32_t kind = kContextAccount, id = -1;
  if (ad_group >= 0) {
    nsCOMPtr<WIRyxAdGroupItem> item;
    nsresult rv = application_->CreateDbItem(NS_GET_IID(WIRyxAdGroupItem),
                                             reinterpret_cast<void**>(getter_AddRefs(item)));
    int32_t parent = -1;
    if (NS_FAILED(rv) || !item || NS_FAILED(item->SetLocalId(static_cast<int32_t>(ad_group))) ||
        NS_FAILED(item->GetLocalCampaignId(&parent))) {
      return CommandFailed("no ad group has the id " + std::to_string(ad_group));
    }
    if (parent != campaign) {
      return CommandFailed("the ad group " + std::to_string(ad_group) + " is not in the campaign " +
                           std::to_string(campaign));
    }
    kind = kContextAdGroup;
    id = static_cast<int32_t>(ad_group);
  } else if (campaign >= 0) {
    kind = kContextCampaign;
    id = static_cast<int32_t>(campaign);
  }
  nsCOMPtr<nsIFile> file = FileAt(path);
  if (!file) return CommandFailed("cannot name the file " + path);
  nsCOMPtr<WIRyxExchangeProgress> progress = do_QueryInterface<WIRyxExchangeProgress>(application_);
  ProgressLine line(progress);
  nsresult rv = application_->ExportSnapshot(format, file, kind, id, honor_prefs);
  line.Finish();
  // With a context, only it can be refused: a row the account does not
  // show (a server copy behind an edit, a proposal).
  if (rv == NS_ERROR_INVALID_ARG && kind != kContextAccount) {
    return CommandFailed("export failed: the account shows no " +
                         std::string(kind == kContextAdGroup ? "ad group " : "campaign ") +
                         std::to_string(id) + " (" + HostRuntime::DescribeFailure(rv) + ")");
  }
  // The store's code for a full disk: here the disk of the exported file.
  if (rv == NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreDiskFull)) {
    return CommandFailed("export failed: " + path + " could not be written: the disk is full");
  }
  if (NS_FAILED(rv)) return CommandFailed("export failed: " + HostRuntime::DescribeFailure(rv));
  struct stat written;
  long long bytes =
      stat(path.c_str(), &written) == 0 ? static_cast<long long>(written.st_size) : -1;
  fprintf(out_, "exported %s to %s (%lld bytes)\n", format_name.c_str(), path.c_str(), bytes);
  std::string items = ItemCounts(progress, ", ");
  if (!items.empty()) fprintf(out_, "items written: %s\n", items.c_str());
  return 0;
}

int ExchangeCommands::Import(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account;
  const bool accept_other = options.TakeFlag("--accept-other-account");
  options.TakeValue("--account", &account);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, kImportUsage);
  if (positional.size() != 1) return CommandUsage("give one file", kImportUsage);
  const std::string& path = positional[0];
  nsCOMPtr<WIRyxAccountInfo> current;
  int status = SelectAccount(application_, account, &current);
  if (status != 0) return status;
  // The proposals go into the account file.
  if ((status = RequireWritableAccount(current)) != 0) return status;
  nsCOMPtr<nsIFile> file = FileAt(path);
  if (!file) return CommandFailed("cannot name the file " + path);
  // An import that proposes drops every proposal row of an earlier file,
  // those no grid lists too, which no review reaches: they are named.
  std::vector<std::string> unlisted_names;
  int32_t unlisted = 0;
  if (!NameUnlistedProposalRows(current, kNamedUnlistedRows, &unlisted_names, &unlisted)) return 1;
  ConflictObserver* conflicts = new ConflictObserver(accept_other);
  nsCOMPtr<nsIObserver> observer = conflicts;  // keeps it alive
  nsCOMPtr<WIRyxExchangeProgress> progress = do_QueryInterface<WIRyxExchangeProgress>(application_);
  ProgressLine line(progress);
  conflicts->set_line(&line);
  nsresult rv = application_->ImportSnapshot(file, observer);
  line.Finish();
  conflicts->set_line(nullptr);
  if (NS_FAILED(rv)) {
    std::string why = HostRuntime::DescribeFailure(rv);
    if (conflicts->asked() && !accept_other) why += "; the file is of another account";
    // Which of the file's items it was refused at, so that its sender can
    // mend that one.
    nsCString refused;
    if (progress && NS_SUCCEEDED(progress->GetRefusedItem(refused)) && !refused.empty()) {
      // CommandFailed writes the file's values with their controls escaped.
      why += "; refused at " + std::string(refused.get(), refused.size()) + " of the file";
    }
    if (rv == NS_ERROR_GENERATE_RYX(ErrorCodes::kImportProposalsWaiting)) {
      // The store is as before the import: what waits is the earlier file's.
      const int32_t waiting = WaitingProposals(progress);
      if (waiting >= 0) {
        why += "; " + std::to_string(waiting) +
               (waiting == 1 ? " proposal waits" : " proposals wait") + " (" +
               WaitingByState(progress) +
               "): review them first with grid TAB --updates and accept or reject, then import the "
               "file again";
      }
    }
    return CommandFailed("import failed: " + why);
  }
  const bool proposals = HasProposals(application_, current);
  const std::vector<std::string> matched = MatchedAdditions(progress);
  fprintf(out_, "imported %s: %s\n", path.c_str(),
          proposals         ? "proposals are waiting for review"
          : matched.empty() ? "nothing to review"
                            : "nothing proposed, but the file has other values for items this "
                              "copy added too");
  if (proposals) {
    const std::string counts = WaitingByState(progress);
    if (!counts.empty()) fprintf(out_, "proposals: %s\n", counts.c_str());
    const std::string restoring = RestoringProposals(application_);
    if (!restoring.empty()) {
      fprintf(out_, "would restore what this copy deleted: %s\n", restoring.c_str());
    }
  }
  int32_t unlisted_after = 0;
  std::vector<std::string> left;
  if (unlisted > 0 && NameUnlistedProposalRows(current, 0, &left, &unlisted_after) &&
      unlisted_after == 0) {
    static const char* const kNone[2] = {"", ""};
    fprintf(out_, "dropped %s\n", UnlistedProposalRows(unlisted_names, unlisted, kNone).c_str());
  }
  if (!matched.empty()) {
    fprintf(out_,
            "taken for this copy's own additions, the file's other values not taken (edit the "
            "items to take them):\n");
    for (const std::string& line : matched) fprintf(out_, "  %s\n", line.c_str());
  }
  int32_t passed_over = 0;
  if (progress && NS_SUCCEEDED(progress->GetPassedOverCount(&passed_over)) && passed_over > 0) {
    fprintf(out_,
            "not proposed as new: %d %s that the file or this copy holds as deleted, or that "
            "lie under such a parent\n",
            passed_over, passed_over == 1 ? "item" : "items");
  }
  return 0;
}
