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
//       printed. A completed run is closed (Finish); a paused one stays for
//       the next command to resume.
//   upload --finish
//       closes the account's open operation of either kind.
//   report [--validate] [--last]
//       what an upload (a validation with --validate) would send now, or
//       with --last the counts of the last or paused run.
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
  UploadCommands(WIRyxApplication* application, FILE* out)
      : application_(application), out_(out) {}

  static bool Handles(const std::string& command);
  // Whether |option| is one of the component's flags that the host moves
  // from the command's words to the component's command line.
  static bool IsComponentFlag(const std::string& option);

  // Runs |command| with |args|. Returns the exit status: 0 on success (a
  // completed run), 1 after a failure line (a run that stopped or was
  // paused included), 2 for bad arguments (after the usage line).
  int Run(const std::string& command, const std::vector<std::string>& args);

 private:
  int RunOperation(bool validate, const std::vector<std::string>& args);
  int FinishOperation(const std::vector<std::string>& args);
  int Report(const std::vector<std::string>& args);
  // Pumps the user-interface queue until |operation| no longer runs;
  // Ctrl-C pauses it. Returns whether it was paused that way.
  bool WaitForRun(WIRyxUploadOperation* operation, bool validate);
  // Prints |count| lines (and frees them) as a table.
  void PrintLines(uint32_t count, WIRyxUploadReportLine** lines, bool tsv);

  WIRyxApplication* application_;
  FILE* out_;
};

#endif  // HOST_UPLOAD_COMMANDS_H_
