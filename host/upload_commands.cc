#include "host/upload_commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "host/command_support.h"
#include "host/download_commands.h"
#include "host/host_runtime.h"
#include "host/interrupt_catcher.h"
#include "host/progress_line.h"
#include "platform/nsIObserver.h"
#include "platform/nsMemory.h"
#include "platform/nsString.h"
#include "platform/ui_thread_queue.h"
#include "store/base/store_error.h"
#include "store/schema/writer_mark.h"

namespace {

const char kValidateUsage[] = "validate [--tsv] [--account ID|E-MAIL]";
const char kUploadUsage[] =
    "upload [--updatebatchsize N] [--tsv] [--account ID|E-MAIL] | upload --finish";
const char kReportUsage[] = "report [--validate] [--last] [--tsv] [--account ID|E-MAIL]";

// The operation kinds and statuses as the application hands them out.
const int16_t kOpAny = 0;
const int16_t kOpUpload = 1;
const int16_t kOpValidate = 2;
const int16_t kStatusNone = 0;
const int16_t kStatusRunning = 1;
const int16_t kStatusCompleted = 3;

// Counts "progress"; "status" needs no action here, the loop reads the
// status itself.
class ProgressObserver final : public nsIObserver {
 public:
  NS_DECL_ISUPPORTS

  NS_IMETHOD Observe(nsISupports*, const char* topic, const PRUnichar*) override {
    if (topic && strcmp(topic, "progress") == 0) ++progress_;
    return NS_OK;
  }

  // Progress told since the last call.
  int TakeProgress() {
    int seen = progress_;
    progress_ = 0;
    return seen;
  }

 private:
  ~ProgressObserver() = default;
  int progress_ = 0;
};

NS_IMPL_QUERY_INTERFACE(ProgressObserver, nsIObserver)

int16_t StatusOf(WIRyxUploadOperation* operation) {
  int16_t status = kStatusNone;
  operation->GetStatus(&status);
  return status;
}

const char* ChangeName(int16_t line_type) {
  switch (line_type) {
    case 100: return "campaign added";
    case 101: return "campaign edited";
    case 102: return "campaign deleted";
    case 200: return "ad group added";
    case 201: return "ad group edited";
    case 202: return "ad group deleted";
    case 300: return "keyword added";
    case 301: return "keyword bid changed";
    case 302: return "keyword destination url changed";
    case 303: return "keyword edited";
    case 304: return "keyword text changed";
    case 305: return "keyword deleted";
    case 306: return "keyword paused";
    case 307: return "keyword resumed";
    case 308: return "keyword added again: removed on the service, kept for this copy's edit";
    case 400: return "text ad added";
    case 401: return "text ad edited";
    case 402: return "text ad deleted";
    case 403: return "text ad enabled";
    case 404: return "text ad paused";
    case 500: return "website added";
    case 501: return "website bid changed";
    case 502: return "website destination url changed";
    case 503: return "website paused";
    case 504: return "website resumed";
    case 505: return "website edited";
    case 506: return "website deleted";
    case 507: return "website url changed";
    case 508: return "website added again: removed on the service, kept for this copy's edit";
    default: return "other";
  }
}

}  // namespace

bool UploadCommands::Handles(const std::string& command) {
  return command == "validate" || command == "upload" || command == "report";
}

bool UploadCommands::IsComponentFlag(const std::string& option) {
  return option == "--updatebatchsize";
}

int UploadCommands::Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "validate") return RunOperation(true, args);
  if (command == "upload") {
    for (const std::string& word : args) {
      if (word == "--finish") return FinishOperation(args);
    }
    return RunOperation(false, args);
  }
  if (command == "report") return Report(args);
  return CommandUsage("unknown command " + command, "validate | upload | report");
}

std::vector<UploadCommands::Line> UploadCommands::TakeLines(uint32_t count,
                                                            WIRyxUploadReportLine** lines) {
  std::vector<Line> taken;
  for (uint32_t i = 0; i < count; ++i) {
    Line line;
    nsString name;
    lines[i]->GetLineType(&line.type);
    lines[i]->GetCampaignId(&line.campaign);
    lines[i]->GetPositiveCount(&line.positive);
    lines[i]->GetNegativeCount(&line.negative);
    lines[i]->GetCampaignName(name);
    lines[i]->Release();
    line.name = Utf8(name);
    taken.push_back(line);
  }
  nsMemory::Free(lines);
  return taken;
}

void UploadCommands::PrintLines(const std::vector<Line>& lines, const Columns& columns, bool tsv) {
  std::vector<std::vector<std::string>> rows{
      {"campaign", "change", columns.positive, columns.negative}};
  for (const Line& line : lines) {
    rows.push_back({line.campaign < 0 ? "(account)" : line.name, ChangeName(line.type),
                    std::to_string(line.positive), std::to_string(line.negative)});
  }
  if (rows.size() == 1) {
    fprintf(out_, "nothing to report\n");
    return;
  }
  PrintTable(out_, rows, tsv);
}

bool UploadCommands::WaitForRun(WIRyxUploadOperation* operation, bool validate) {
  InterruptCatcher catcher;
  ProgressLine progress(out_);
  nsCOMPtr<ProgressObserver> observer = new ProgressObserver();
  operation->AddObserver(observer);
  bool paused = false;
  int32_t total = 0;
  operation->GetTotalToProcess(&total);
  while (StatusOf(operation) == kStatusRunning) {
    if (catcher.interrupted() && !paused) {
      paused = true;
      operation->Pause();
      break;
    }
    UiThreadQueue::Pump(100);
    if (observer->TakeProgress() > 0) {
      // Reading the lines lets the next "progress" come.
      uint32_t count = 0;
      WIRyxUploadReportLine** lines = nullptr;
      operation->GetProgress(&count, &lines);
      for (uint32_t i = 0; i < count; ++i) lines[i]->Release();
      nsMemory::Free(lines);
      int32_t processed = 0;
      operation->GetTotalProcessed(&processed);
      progress.Draw(std::string(validate ? "validating: " : "uploading: ") +
                    std::to_string(processed) + " of " + std::to_string(total));
    }
  }
  // A late notification of the run finds it wound up.
  UiThreadQueue::Pump(0);
  operation->RemoveObserver(observer);
  return paused;
}

int UploadCommands::OpenOperation(WIRyxAccountInfo* account, bool validate, bool fresh,
                                  nsCOMPtr<WIRyxUploadOperation>* operation) {
  const int16_t kind = validate ? kOpValidate : kOpUpload;
  // A stored run the store failed to read is no run of the other kind.
  const auto unread = [](nsresult rv) {
    return CommandFailed("cannot read the operation: " + StoreWords(rv));
  };
  nsresult rv = application_->GetUploadOperation(account, kind, getter_AddRefs(*operation));
  if (IsStoreFailureResult(rv)) return unread(rv);
  // A last run whose stored state cannot be closed would come back in the
  // next process: nothing starts over it.
  const auto unclosed = [](nsresult rv) {
    return CommandFailed("cannot close the last run: " + StoreWords(rv));
  };
  bool closed = false;
  if (NS_SUCCEEDED(rv) && *operation && fresh && StatusOf(*operation) == kStatusCompleted) {
    // The last run went through; a new one starts from a closed operation.
    const nsresult finished = (*operation)->Finish();
    if (NS_FAILED(finished)) return unclosed(finished);
    closed = true;
  } else if (NS_FAILED(rv) || !*operation) {
    // A completed run of the other kind is kept only for report --last.
    nsCOMPtr<WIRyxUploadOperation> stored;
    const nsresult got = application_->GetUploadOperation(account, kOpAny, getter_AddRefs(stored));
    if (IsStoreFailureResult(got)) return unread(got);
    if (stored && StatusOf(stored) == kStatusCompleted) {
      const nsresult finished = stored->Finish();
      if (NS_FAILED(finished)) return unclosed(finished);
      closed = true;
    }
  }
  if (closed) rv = application_->GetUploadOperation(account, kind, getter_AddRefs(*operation));
  if (IsStoreFailureResult(rv)) return unread(rv);
  if (NS_FAILED(rv) || !*operation) {
    return CommandFailed("an operation of the other kind is open (upload --finish closes it)");
  }
  return 0;
}

int UploadCommands::Preview(WIRyxUploadOperation* operation, std::vector<Line>* lines) {
  uint32_t count = 0;
  WIRyxUploadReportLine** got = nullptr;
  nsresult rv = operation->GetReport(&count, &got);
  if (NS_FAILED(rv)) {
    return CommandFailed("cannot count the changes: " + HostRuntime::DescribeFailure(rv));
  }
  *lines = TakeLines(count, got);
  return 0;
}

namespace {

// The changes that |preview| counts as unable to go, less those that
// |counted| (the run's lines) already holds as failed, line by line.
std::vector<UploadCommands::Line> LeftBehind(const std::vector<UploadCommands::Line>& preview,
                                             const std::vector<UploadCommands::Line>& counted) {
  std::vector<UploadCommands::Line> left;
  for (UploadCommands::Line line : preview) {
    for (const UploadCommands::Line& run : counted) {
      if (run.campaign == line.campaign && run.type == line.type) line.negative -= run.negative;
    }
    line.positive = 0;
    if (line.negative > 0) left.push_back(line);
  }
  return left;
}

// |counted| with the failures of |left| added to its lines, as a preview
// counts them.
std::vector<UploadCommands::Line> WithLeftBehind(std::vector<UploadCommands::Line> counted,
                                                 const std::vector<UploadCommands::Line>& left) {
  for (const UploadCommands::Line& line : left) {
    bool found = false;
    for (UploadCommands::Line& run : counted) {
      if (run.campaign != line.campaign || run.type != line.type) continue;
      run.negative += line.negative;
      found = true;
    }
    if (!found) counted.push_back(line);
  }
  std::sort(counted.begin(), counted.end(),
            [](const UploadCommands::Line& a, const UploadCommands::Line& b) {
              return std::make_pair(a.campaign, a.type) < std::make_pair(b.campaign, b.type);
            });
  return counted;
}

// "N changes stayed unchecked: they, or the items they belong to, ...";
// |held| of the preview's failures are the held-back work, told apart.
std::string LeftBehindLine(const std::vector<UploadCommands::Line>& left, const char* verb,
                           int32_t held = 0) {
  int32_t total = -held;
  for (const UploadCommands::Line& line : left) total += line.negative;
  if (total <= 0) return "";
  const bool one = total == 1;
  return std::to_string(total) + (one ? " change stayed " : " changes stayed ") + verb + ": " +
         (one ? "it, or the item it belongs to, fails"
              : "they, or the items they belong to, fail") +
         " the local checks (grid --errors lists " + (one ? "it)" : "them)");
}

// "N changes held back: ..." for the adds and edits under a deleted
// campaign or ad group that an upload left unsent, |on_service| of them
// under one the service holds deleted; empty for none.
std::string HeldBackLine(int32_t held, int32_t on_service) {
  if (held <= 0) return "";
  const bool one = held == 1;
  return std::to_string(held) + (one ? " change held back: " : " changes held back: ") +
         (one ? "it is an add or edit under a deleted campaign or ad group and stays unsent "
                "until you "
              : "they are adds or edits under a deleted campaign or ad group and stay unsent "
                "until you ") +
         HeldBackWayOut(held, on_service);
}

// "N changes wait for the next upload: ..." for the adds the run found on
// the service already, with other values; empty for none.
std::string KeptAsEditsLine(int32_t kept) {
  if (kept <= 0) return "";
  const bool one = kept == 1;
  return std::to_string(kept) +
         (one ? " change waits for the next upload: the service held the item already (another "
                "copy sent it) with other values, which this copy's edit replaces"
              : " changes wait for the next upload: the service held the items already (another "
                "copy sent them) with other values, which this copy's edits replace");
}

// "N changes failed at the service (...)", or "" when the run's lines count
// no failure. An item the service refused by name carries its finding; an
// item of a call refused whole carries that call's error.
std::string RefusedLine(const std::vector<UploadCommands::Line>& counted) {
  int32_t total = 0;
  for (const UploadCommands::Line& line : counted) total += line.negative;
  if (total == 0) return "";
  const bool one = total == 1;
  return std::to_string(total) + (one ? " change failed" : " changes failed") +
         " at the service (grid --errors lists the items it refused, report --last counts them)";
}

// Takes the upload's mark of |account|'s file into |*mark| for the
// command's life. Returns 0 with it held; otherwise the exit status after
// the line: kBeingUploaded when another upload or validation holds it,
// kBeingWritten when a download took its own mark meanwhile, or the mark's
// file and why it cannot be made.
int TakeUploadMark(WIRyxAccountInfo* account, std::unique_ptr<WriterMark>* mark) {
  const std::string path = AccountFileOf(account);
  *mark = std::make_unique<WriterMark>(path, WriterMark::kUpload);
  switch ((*mark)->taken()) {
    case WriterMark::kHeld: break;
    case WriterMark::kHeldElsewhere: return CommandFailed(kBeingUploaded);
    case WriterMark::kNotMade:
      // A run without its mark could run beside another and send twice.
      return CommandFailed("cannot write the account file " + path + ": its mark " +
                           WriterMark::PathFor(path, WriterMark::kUpload) +
                           " cannot be made: " + strerror((*mark)->cause()));
  }
  if (WriterMark::Shown(path, WriterMark::kDownload)) return CommandFailed(kBeingWritten);
  return 0;
}

// Why the run suggests an update and how to take one without losing what
// waits here: a full download would replace the unsent changes.
std::string UpdateSuggestedLine(WIRyxAccountInfo* account) {
  std::string line =
      "update suggested: the service does not hold some items as this copy does (one it "
      "did not find, or an add it took that could not be matched); download --refresh "
      "takes the service's state";
  int32_t changes = 0, proposals = 0;
  // Uncounted, the warning still stands without its numbers.
  const bool counted = CountUnsentWork(account, &changes, &proposals);
  const std::string work = UnsentWork(changes, proposals);
  if (!counted) return line + " and keeps the unsent changes, which a full download would lose";
  if (work.empty()) return line;
  return line + " and keeps the " + work + " here, which a full download would lose";
}

const UploadCommands::Columns kRunColumns = {"done", "failed"};
const UploadCommands::Columns kPreviewColumns = {"will be sent", "cannot be sent"};

}  // namespace

int UploadCommands::RunOperation(bool validate, const std::vector<std::string>& args) {
  const char* usage = validate ? kValidateUsage : kUploadUsage;
  CommandArgs options(args);
  std::string account_name;
  const bool tsv = options.TakeFlag("--tsv");
  options.TakeValue("--account", &account_name);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, usage);
  if (!positional.empty()) return CommandUsage("unexpected " + positional[0], usage);
  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectAccount(application_, account_name, &account);
  if (status != 0) return status;
  // A run that cannot store its report does not start: the stored run and
  // its report stay as they were.
  if ((status = RequireWritableAccount(account)) != 0) return status;
  // Held to the command's end: nothing else writes the account meanwhile,
  // and a run stored as paused whose process is gone shows no mark and is
  // resumed.
  std::unique_ptr<WriterMark> mark;
  if ((status = TakeUploadMark(account, &mark)) != 0) return status;
  if ((status = RequireRecordedRun(account, validate ? "validation" : "upload")) != 0)
    return status;
  status = DownloadCommands(application_, out_).SignInFor(account);
  if (status != 0) return status;

  const char* what = validate ? "validation" : "upload";
  nsCOMPtr<WIRyxUploadOperation> operation;
  if ((status = OpenOperation(account, validate, true, &operation)) != 0) return status;
  // The preview counts what the run will process (its total) and what
  // fails the local checks, which the run itself leaves uncounted. A
  // resumed run keeps the total it started with, so it is previewed only
  // once it has ended.
  const bool fresh = StatusOf(operation) == kStatusNone;
  std::vector<Line> before;
  if (fresh && (status = Preview(operation, &before)) != 0) return status;
  nsresult rv = operation->Start();
  if (NS_FAILED(rv) &&
      (StatusOf(operation) == kStatusRunning || fresh || IsStoreFailureResult(rv))) {
    // Nothing of this run was done: no table of its own to show.
    uint32_t code = 0;
    // The store's failure to start is this run's cause, not the error an
    // earlier run stopped with.
    if (!IsStoreFailureResult(rv)) operation->GetError(&code);
    return CommandFailed(std::string("cannot start the ") + what + ": " +
                         HostRuntime::DescribeFailure(code ? static_cast<nsresult>(code) : rv));
  }
  bool paused = false;
  if (NS_SUCCEEDED(rv)) paused = WaitForRun(operation, validate);
  if (StatusOf(operation) == kStatusNone) {
    // The store could not take the run's record: nothing was sent, and no
    // counts are this run's.
    uint32_t code = 0;
    operation->GetError(&code);
    return CommandFailed(std::string("cannot start the ") + what + ": " +
                         HostRuntime::DescribeFailure(code ? static_cast<nsresult>(code) : rv));
  }

  uint32_t count = 0;
  WIRyxUploadReportLine** lines = nullptr;
  const nsresult read = operation->GetProgress(&count, &lines);
  const std::vector<Line> counted = TakeLines(count, lines);
  const bool completed = StatusOf(operation) == kStatusCompleted;
  // Counts the store failed to read would tell a table that is not the
  // run's: the run is told by its end alone.
  if (IsStoreFailureResult(read) && completed) {
    return CommandFailed(std::string("the ") + what +
                         " went through, but its counts could not be read: " + StoreWords(read));
  }
  std::vector<Line> left;
  // An upload's look is taken after it: what lies under an add the service
  // refused by name was never taken up, and only the rows tell it unsent.
  if (fresh && (validate || !completed)) {
    left = LeftBehind(before, {});
  } else if (completed) {
    std::vector<Line> after;
    if ((status = Preview(operation, &after)) != 0) return status;
    left = LeftBehind(after, counted);
  }
  // The held-back work is counted from the rows, as report counts it: the
  // run's own look misses work it never took up, such as work under an ad
  // group that the check for text ads flags as well. The preview counts
  // that work among what cannot be sent, so there is none to count without
  // a line left behind; a count that fails is told before the run's end.
  int32_t held = 0;
  int32_t on_service = 0;
  if (completed && !validate && !left.empty() &&
      !CountHeldBack(account, -1, -1, &held, &on_service)) {
    return 1;
  }
  // A run that stopped before it counted anything has no table; "nothing to
  // report" would read as nothing pending.
  if (completed || !counted.empty() || !left.empty()) {
    PrintLines(validate ? WithLeftBehind(counted, left) : counted, kRunColumns, tsv);
  }
  int32_t suggested = 0;
  operation->GetUpdateSuggested(&suggested);
  if (suggested) fprintf(out_, "%s\n", UpdateSuggestedLine(account).c_str());
  uint32_t code = 0;
  operation->GetError(&code);
  if (completed) {
    // The run stays stored, completed, for report --last.
    fprintf(out_, "%s completed\n", what);
    int32_t kept = 0;
    if (!validate) operation->GetKeptAsEdits(&kept);
    // The look counts the held-back work among what cannot be sent: taken
    // after an upload, or before a fresh validation, when that work waits
    // all the same. Which way out is left depends on whether the service
    // took the delete.
    const std::string behind = LeftBehindLine(left, validate ? "unchecked" : "unsent", held);
    const std::string held_line = HeldBackLine(held, on_service);
    const std::string kept_line = KeptAsEditsLine(kept);
    // A change the service refused is as unsent as one held back here.
    const std::string refused = validate ? std::string() : RefusedLine(counted);
    if (behind.empty() && held_line.empty() && kept_line.empty() && refused.empty()) return 0;
    if (!validate) {
      if (!held_line.empty()) CommandFailed(held_line);
      if (!kept_line.empty()) CommandFailed(kept_line);
      if (!refused.empty()) {
        return CommandFailed(behind.empty() ? refused : refused + "; " + behind);
      }
      return behind.empty() ? 1 : CommandFailed(behind);
    }
    fprintf(out_, "%s\n", behind.c_str());
    return 0;
  }
  if (paused && code == 0) {
    return CommandFailed(std::string(what) + " paused: " + (validate ? "validate" : "upload") +
                         " resumes it, upload --finish closes it");
  }
  if (NS_FAILED(rv) && code == 0) {
    return CommandFailed(std::string("cannot start the ") + what + ": " +
                         HostRuntime::DescribeFailure(rv));
  }
  return CommandFailed(std::string(what) +
                       " stopped: " + HostRuntime::DescribeFailure(static_cast<nsresult>(code)));
}

int UploadCommands::FinishOperation(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account_name;
  options.TakeFlag("--finish");
  options.TakeValue("--account", &account_name);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, kUploadUsage);
  if (!positional.empty()) return CommandUsage("unexpected " + positional[0], kUploadUsage);
  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectAccount(application_, account_name, &account);
  if (status != 0) return status;
  // A running run's operation is not closed under it.
  if ((status = RefuseMarkedRun(StoreFileWriter::MarkOf(AccountFileOf(account)))) != 0)
    return status;
  std::unique_ptr<WriterMark> mark;
  if ((status = TakeUploadMark(account, &mark)) != 0) return status;
  nsCOMPtr<WIRyxUploadOperation> operation;
  nsresult rv = application_->GetUploadOperation(account, kOpAny, getter_AddRefs(operation));
  if (NS_FAILED(rv))
    return CommandFailed("cannot read the operation: " + HostRuntime::DescribeFailure(rv));
  if (!operation) {
    fprintf(out_, "no operation is open\n");
    return 0;
  }
  int16_t type = 0;
  operation->GetType(&type);
  const nsresult finished = operation->Finish();
  if (NS_FAILED(finished))
    return CommandFailed("cannot close the run: " + HostRuntime::DescribeFailure(finished));
  fprintf(out_, "%s closed\n", type == kOpValidate ? "validation" : "upload");
  return 0;
}

int UploadCommands::Report(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account_name;
  const bool validate = options.TakeFlag("--validate");
  const bool last = options.TakeFlag("--last");
  const bool tsv = options.TakeFlag("--tsv");
  options.TakeValue("--account", &account_name);
  std::vector<std::string> positional;
  std::string error;
  if (!options.Finish(&positional, &error)) return CommandUsage(error, kReportUsage);
  if (!positional.empty()) return CommandUsage("unexpected " + positional[0], kReportUsage);
  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectAccount(application_, account_name, &account);
  if (status != 0) return status;

  nsCOMPtr<WIRyxUploadOperation> operation;
  if (last) {
    nsresult rv = application_->GetUploadOperation(account, kOpAny, getter_AddRefs(operation));
    if (NS_FAILED(rv) || !operation) {
      fprintf(out_, "no run is stored\n");
      return 0;
    }
    int16_t type = 0, state = StatusOf(operation);
    operation->GetType(&type);
    uint32_t count = 0;
    WIRyxUploadReportLine** lines = nullptr;
    operation->GetProgress(&count, &lines);
    PrintLines(TakeLines(count, lines), kRunColumns, tsv);
    uint32_t code = 0;
    operation->GetError(&code);
    fprintf(out_, "%s %s%s\n", type == kOpValidate ? "validation" : "upload",
            state == kStatusCompleted ? "completed" : "paused",
            code ? (", stopped by " + HostRuntime::DescribeFailure(code)).c_str() : "");
    return 0;
  }
  if ((status = OpenOperation(account, validate, false, &operation)) != 0) return status;
  std::vector<Line> preview;
  if ((status = Preview(operation, &preview)) != 0) return status;
  PrintLines(preview, kPreviewColumns, tsv);
  if (validate) return 0;
  // What cannot be sent counts the work the upload holds back: say which.
  // A count the store fails to read fails the report, as the preview would.
  int32_t held = 0;
  int32_t on_service = 0;
  if (!CountHeldBack(account, -1, -1, &held, &on_service)) return 1;
  if (held > 0) fprintf(out_, "%s\n", HeldBackLine(held, on_service).c_str());
  return 0;
}
