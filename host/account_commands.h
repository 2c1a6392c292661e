// The account commands of ryxhost, driving the application service the way
// the user interface's sign-in and account dialogs do:
//
//   signin LOGIN [--client EMAIL]   sign in (password from RYX_PASSWORD,
//                                   else asked on the terminal)
//   accounts [--tsv]                the stored account logins
//   remove-account ID|E-MAIL [--yes]
//                                   forget one stored login (by the id
//                                   accounts shows or its login e-mail, or
//                                   --account) and its file
//   forget-all [--yes]              forget every account and its files
//
// Both forgetting commands ask on the terminal first, unless --yes is
// given; without a terminal they fail, changing nothing.
//
// Main thread only.
#ifndef HOST_ACCOUNT_COMMANDS_H_
#define HOST_ACCOUNT_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/WIRyxApplication.h"

class AccountCommands {
 public:
  // |out| receives what the user sees; failures go to standard error as
  // one line "ryxhost: <what failed>".
  AccountCommands(WIRyxApplication* application, FILE* out)
      : application_(application), out_(out) {}

  // Whether |command| is one of these commands.
  static bool Handles(const std::string& command);

  // Runs |command| with |args|. Returns the exit status: 0 on success, 1
  // after a failure line, 2 for bad arguments (after the usage line).
  int Run(const std::string& command, const std::vector<std::string>& args);

 private:
  int SignIn(const std::vector<std::string>& args);
  int Accounts(const std::vector<std::string>& args);
  int RemoveAccount(const std::vector<std::string>& args);
  int ForgetAll(const std::vector<std::string>& args);

  WIRyxApplication* application_;
  FILE* out_;
};

#endif  // HOST_ACCOUNT_COMMANDS_H_
