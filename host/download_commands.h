// The download and statistics commands of ryxhost, driving the
// application the way the main window's download dialog and its grids do:
//
//   download [--refresh] [--login LOGIN [--client EMAIL]]
//            [--dlthreads N] [--dladgroups N]
//       signs in (the password from RYX_PASSWORD, else asked on the
//       terminal) and downloads the account: with --login the account that
//       sign-in gives (a manager's client with --client), else the stored
//       one (--account ID|E-MAIL, default the only one), which --refresh
//       refreshes in place of a download from scratch. The progress shows
//       on one line redrawn in place on a terminal, read from the
//       application as its window polls it; Ctrl-C cancels the download
//       and waits for its end. A summary of what was stored follows (the
//       rows of the account's grids), and after a refresh whether it found
//       updates.
//   history [--account ID|E-MAIL]
//       signs in as download does and fetches the stored account's changes
//       on the service since its last download (the change history); the
//       status shows on the progress line, Ctrl-C cancels and waits, and the
//       end says whether the changes held updates. An account never
//       downloaded is refused.
//   stats YYYYMMDD-YYYYMMDD [--tab TAB] [--tsv]
//       the statistics of the stored account for those days, the first
//       and the last included: signs in as
//       download does, makes the interval current, prepares the grid of TAB
//       (default campaigns), writes what the service sends until the
//       application has nothing more, and prints the grid's id column and
//       its statistics columns (tab-separated with --tsv). On a terminal
//       the progress line shows the writing and the reading of the rows;
//       Ctrl-C stops between two parts, keeping what was written.
//
// --dlthreads and --dladgroups are the component's own command-line flags;
// the host hands them to it when it starts (host/main.cc).
//
// Main thread only.
#ifndef HOST_DOWNLOAD_COMMANDS_H_
#define HOST_DOWNLOAD_COMMANDS_H_

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/account_grid.h"
#include "host/interrupt_catcher.h"
#include "host/progress_line.h"
#include "interfaces/WIRyxAccountInfo.h"
#include "interfaces/WIRyxApplication.h"
#include "platform/nsCOMPtr.h"
#include "store/items/statements.h"

class DownloadCommands {
 public:
  DownloadCommands(WIRyxApplication* application, FILE* out)
      : application_(application), out_(out) {}

  static bool Handles(const std::string& command);
  // Whether |option| is one of the component's flags that the host moves
  // from the command's words to the component's command line.
  static bool IsComponentFlag(const std::string& option);

  // Runs |command| with |args|. Returns the exit status: 0 on success, 1
  // after a failure line, 2 for bad arguments (after the usage line).
  int Run(const std::string& command, const std::vector<std::string>& args);

  // Signs in for the stored |account|: as its manager for it when it has
  // one, else as itself. 0, or the exit status after the failure line. The
  // upload commands sign in the same way.
  int SignInFor(WIRyxAccountInfo* account);

 private:
  int Download(const std::vector<std::string>& args);
  int History(const std::vector<std::string>& args);
  int Stats(const std::vector<std::string>& args);
  // Before a full download of |account|: with unposted changes or waiting
  // proposals in its file, asks on the terminal whether to replace them.
  // 0 to go on; 1 after the failure line (declined, off a terminal, or the
  // file could not be counted), naming what would be lost and the options
  // that take the loss or keep the changes.
  int ConfirmReplacement(WIRyxAccountInfo* account);
  // Signs in as |login| (for |client| when not empty) and gives the
  // account; 0, or the exit status after the failure line.
  int SignIn(const std::string& login, const std::string& client,
             nsCOMPtr<WIRyxAccountInfo>* account);
  // The account a download with --login signs in for (the stored one for
  // a refresh, which must exist); 0, or the exit status after the failure
  // line.
  int SignInToDownload(const std::string& login, const std::string& client, bool refresh,
                       nsCOMPtr<WIRyxAccountInfo>* account);
  // The stored account |wanted| names (the only one when empty), signed
  // in for; 0, or the exit status after the failure line.
  int SelectToDownload(const std::string& wanted, nsCOMPtr<WIRyxAccountInfo>* account);
  // Prints what the download of |account| (known by |email| before its
  // first download) stored, as the grids show it; 0, or 1 after the
  // failure line.
  int TellStored(WIRyxAccountInfo* account, const nsString& email, bool refresh, bool updates);
  // After a first download that carried an unknown file's unsent changes
  // over: how many, from which file, and whether the file stays.
  void TellRecovered(WIRyxAccountInfo* account, const std::vector<int32_t>& values);
  // Polls the download of |kind| to its end, drawing the progress line and
  // cancelling on Ctrl-C; |values| receives the last counters. Whether
  // the user cancelled.
  bool WaitForDownload(int16_t kind, std::vector<int32_t>* values);
  // Writes the statistics the application fetches until it has no more,
  // drawing |progress|; |failure| gets the failure the application told
  // (a statistics request that failed), else stays. False when Ctrl-C
  // stopped it.
  bool WriteStatistics(const InterruptCatcher& catcher, ProgressLine* progress, nsresult* failure);
  // Prints the id and |columns| of every row of |grid| as they are read,
  // the header first ("no <tab>" for people when there is no row). False
  // when Ctrl-C stopped it; a failed write just ends the table.
  bool PrintStatsTable(const AccountGrid::Tab& tab, const std::vector<std::string>& columns,
                       nsITreeView* grid, bool tsv, const InterruptCatcher& catcher);
  // The rows of the account's campaign, ad group, keyword, website, text
  // ad and negatives grids, in that order: what the store holds. False
  // after the failure line.
  bool CountStored(std::vector<int32_t>* counts);
  // What a run that merged the service's changes found: "no updates", or
  // how many rows the update grids show, how many of them conflict with a
  // local change, and the grids that show them.
  std::string UpdatesFound(bool updates);
  // The rows of every tab's update grid into |*total|, those with a
  // conflicting cell into |*conflicts|, the tabs with any into |*tabs|;
  // a row the grid showed alike before the run (NoteUpdatesBefore) is
  // an earlier run's and not counted. False when a grid cannot be shown
  // (after its failure line).
  bool CountUpdates(int32_t* total, int32_t* conflicts, std::vector<std::string>* tabs);
  // Keeps what every tab's update grid shows before a run, row by row, so
  // that the run's summary counts what the run itself found. Nothing when
  // the grids cannot be shown: every row then counts.
  void NoteUpdatesBefore();
  // Into |*key| the row's tab and id, into |*shown| its change and its
  // cells but the statistics.
  static void UpdateRow(AccountGrid* grids, nsITreeView* grid, int32_t row,
                        const AccountGrid::Tab& tab, std::string* key, std::string* shown);
  // Keeps the criteria rows of |account| that take a waiting proposal
  // before a run that merges the service's changes, so that the run can
  // tell the proposals its removals dropped. Nothing while no proposals
  // wait. 0, or 1 after the failure line (the file cannot be read).
  int NoteProposalsBefore(WIRyxAccountInfo* account);
  // After such a run: one line naming the proposals noted before whose
  // item another user removed on the service, which the run dropped with
  // the item's other versions; nothing when there are none. 0, or 1 after
  // the failure line.
  int TellDroppedProposals(WIRyxAccountInfo* account);
  // The failure line of a stopped stats command; its exit status.
  int StatsStopped(ProgressLine* progress);

  WIRyxApplication* application_;
  FILE* out_;
  // What the update grids showed before the run, by UpdateRow's key.
  std::map<std::string, std::string> updates_before_;
  // The criteria rows that took a waiting proposal before the run.
  std::vector<Statements::CriterionRow> proposals_before_;
};

#endif  // HOST_DOWNLOAD_COMMANDS_H_
