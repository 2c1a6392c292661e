// The upload and validation commands of ryxhost, driving the account's
// upload operation the way the upload dialog does:
//
//   validate
//   upload [--updatebatchsize N]
//       signs in for the stored account (--account ID|E-MAIL, default the
//       only one; the password from RYX_PASSWORD, else asked on the
//       terminal), takes the account's operation of the kind (resuming one
//       that was paused or cut off), previews a fresh run, starts it and
//       pumps the user-interface queue until it ends. On a terminal the
//       progress shows on one line redrawn at each "progress"; Ctrl-C pauses
//       the run and waits for it. Then the counted lines, the error that
//       stopped the run and whether a new download is suggested are
//       printed, with how many changes stayed behind because they, or the
//       items they belong to, fail the local checks: a validation counts
//       them as failed, as its preview does, and an upload that left any
//       unsent exits 1. A completed run stays stored for report --last until
//       the next run (of either kind) closes it; a paused one stays for the
//       next command to resume.
//   upload --finish
//       closes the account's open operation of either kind.
//   report [--validate] [--last]
//       what an upload (a validation with --validate) would send now, in
//       the columns "will be sent" and "cannot be sent", or with --last the
//       counts of the last run, completed or paused.
//
// Tables print aligned, or tab-separated with --tsv. --updatebatchsize is
// the component's own command-line flag; the host hands it to it when it
// starts (host/main.cc). RYX_CRASH_POINT=NAME:K (host/command_support.h) makes
// the process die at the K-th pass of the named point of the upload
// ("after-answer", "after-commit"), as a crash would; for tests.
//
// Main thread only.
#ifndef HOST_UPLOAD_COMMANDS_H_
#define HOST_UPLOAD_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/WIRyxApplication.h"
#include "interfaces/WIRyxUploadOperation.h"
#include "platform/nsCOMPtr.h"

class UploadCommands {
 public:
  UploadCommands(WIRyxApplication* application, FILE* out) : application_(application), out_(out) {}

  static bool Handles(const std::string& command);
  // Whether |option| is one of the component's flags that the host moves
  // from the command's words to the component's command line.
  static bool IsComponentFlag(const std::string& option);

  // Runs |command| with |args|. Returns the exit status: 0 on success (a
  // completed run), 1 after a failure line (a run that stopped or was
  // paused included), 2 for bad arguments (after the usage line).
  int Run(const std::string& command, const std::vector<std::string>& args);

  // One report line as the operation hands it out.
  struct Line {
    int32_t campaign = -1;
    int16_t type = 0;
    int32_t positive = 0;
    int32_t negative = 0;
    std::string name;
  };
  // The headers of a table's two counts.
  struct Columns {
    const char* positive;
    const char* negative;
  };

 private:
  int RunOperation(bool validate, const std::vector<std::string>& args);
  int FinishOperation(const std::vector<std::string>& args);
  int Report(const std::vector<std::string>& args);
  // The account's operation of the kind, after closing a completed run
  // that stands in its way (of the other kind, or of its own when |fresh|
  // asks for a new run). 0, or the exit status after the failure line.
  int OpenOperation(WIRyxAccountInfo* account, bool validate, bool fresh,
                    nsCOMPtr<WIRyxUploadOperation>* operation);
  // The preview lines into |*lines|; 0, or the exit status after the
  // failure line.
  int Preview(WIRyxUploadOperation* operation, std::vector<Line>* lines);
  // Pumps the user-interface queue until |operation| no longer runs;
  // Ctrl-C pauses it. Returns whether it was paused that way.
  bool WaitForRun(WIRyxUploadOperation* operation, bool validate);
  // The |count| lines as values; frees them.
  static std::vector<Line> TakeLines(uint32_t count, WIRyxUploadReportLine** lines);
  // Prints |lines| as a table with |columns|; "nothing to report" for none.
  void PrintLines(const std::vector<Line>& lines, const Columns& columns, bool tsv);

  WIRyxApplication* application_;
  FILE* out_;
};

#endif  // HOST_UPLOAD_COMMANDS_H_
