// The export and import commands of ryxhost, driving the application's
// export and import the way the user interface's file dialogs do:
//
//   export bulksheet|archive|sharing FILE [--campaign ID [--adgroup ID]]
//          [--honor-prefs]
//       writes the current account, one campaign or one ad group of it
//       (local ids, as the tree shows them) to FILE; --honor-prefs leaves
//       out the deleted rows the preferences hide.
//   import FILE [--accept-other-account]
//       reads an archive or sharing file into the current account as
//       proposals. A file of another account is asked about on the
//       terminal; off a terminal it is refused unless
//       --accept-other-account is given.
//
// Both take --account ID|E-MAIL (default: the only stored account). While
// they run, a progress line on standard error (a terminal only) shows the
// items written or read so far per kind. After success an export prints
// its file and the items written per kind; an import prints whether
// proposals wait for review and, when they do, how many in each state. A
// failure prints only "ryxhost: ..." with the library's error code.
//
// Main thread only.
#ifndef HOST_EXCHANGE_COMMANDS_H_
#define HOST_EXCHANGE_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/WIRyxApplication.h"

class ExchangeCommands {
 public:
  // |out| receives what the user sees; failures go to standard error as
  // one line "ryxhost: <what failed>".
  ExchangeCommands(WIRyxApplication* application, FILE* out)
      : application_(application), out_(out) {}

  // Whether |command| is one of these commands.
  static bool Handles(const std::string& command);

  // Runs |command| with |args|. Returns the exit status: 0 on success, 1
  // after a failure line, 2 for bad arguments (after the usage line).
  int Run(const std::string& command, const std::vector<std::string>& args);

 private:
  int Export(const std::vector<std::string>& args);
  int Import(const std::vector<std::string>& args);

  WIRyxApplication* application_;
  FILE* out_;
};

#endif  // HOST_EXCHANGE_COMMANDS_H_
