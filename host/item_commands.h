// The item commands of ryxhost, doing what the user interface's editors do
// with one item of the current account:
//
//   new KIND [--parent ID] FIELD=VALUE...   a new item (CreateDbItem, the
//                                           setters, Add)
//   edit KIND ID FIELD=VALUE...             the setters, then Change
//   move KIND ID --to PARENT_ID             the parent setters (as new sets
//                                           them), then Change, which makes
//                                           the move; campaigns never move
//   delete KIND ID                          Remove
//   revert KIND ID [--creations-only]       Revert
//   reject KIND ID [--merge]                Reject of the stored item; a
//                                           merge kept waiting is done
//   accept KIND ID | accept --all           Accept of the stored item,
//                                           whatever its proposal proposes;
//                                           every proposal
//
// KIND is campaign, adgroup, keyword, website, textad, negative (a campaign
// negative keyword) or negative-website; ID is the local id the grids and
// the tree show. FIELD is one of the kind's setters by a short name (the
// table in item_commands.cc; an unknown one is answered with the list):
// texts as given, money with '.', dates YYYY-MM-DD, yes/no, enumerations
// by name (match=exact, status=paused). Every command takes --account ID|E-MAIL. Each prints what
// it did with the local id that carries the item afterwards.
//
// Every FIELD=VALUE is read and handed to its setter before anything is
// stored, so a refused value writes nothing. Unknown kinds, fields and
// malformed values are bad arguments (exit 2), among them a text that is
// not UTF-8 and one (but a comment) holding a character the service's XML
// cannot carry, named by its code point; an id without a row, an id of
// another kind (a campaign negative's named as a keyword's, or the other
// way round; the same for websites), a refused setter or a store that
// refuses the change fail (exit 1), changing nothing. The
// store answers a refusal much as a success, so every command that changes
// it reads the row back and fails unless the row took the change. While
// another process (a download or refresh) writes the account's file, a
// change would find it locked and be lost: those commands then fail at
// once with "the account is being written by a download; try again when
// it ends".
//
// Main thread only.
#ifndef HOST_ITEM_COMMANDS_H_
#define HOST_ITEM_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/WIRyxApplication.h"

class ItemCommands {
 public:
  ItemCommands(WIRyxApplication* application, FILE* out) : application_(application), out_(out) {}

  static bool Handles(const std::string& command);

  // Runs |command| with |args|. Returns the exit status: 0 on success, 1
  // after a failure line, 2 for bad arguments (after the usage line).
  int Run(const std::string& command, const std::vector<std::string>& args);

 private:
  int New(const std::vector<std::string>& args);
  int Edit(const std::vector<std::string>& args);
  int Move(const std::vector<std::string>& args);
  // delete and revert.
  int ChangeState(const std::string& command, const std::vector<std::string>& args);
  // accept and reject, of the stored item whose grid row shows a proposal.
  int Proposal(const std::string& command, const std::vector<std::string>& args);

  WIRyxApplication* application_;
  FILE* out_;
};

#endif  // HOST_ITEM_COMMANDS_H_
