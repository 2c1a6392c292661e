// The tree and grid commands of ryxhost, showing the current account as the
// main window does:
//
//   tree [--closed]            the account tree, row by row: level, type,
//                              local id, name and the row's properties;
//                              every campaign open unless --closed
//   grid TAB [options]         one grid (TAB: campaigns adgroups keywords
//                              websites textads negatives): the options
//                              fill the grid request as the window's
//                              filters do, and the cells print as the grid
//                              shows them, each row with the local id of
//                              its item
//   duplicates [--scope account|campaign|adgroup] [--word-order]
//              [--match-type] [--negatives-apart] [grid options]
//                              the duplicate keyword search, then its grid
//
// Grid options: --context campaign:ID|adgroup:ID, --columns A,B (column ids,
// with or without the tab's prefix), --search TEXT, --search-cpc PATTERN,
// --filter FIELD<OP>VALUE (up to three, OP one of = < > <= >=), --top N[%]
// FIELD and --bottom N[%] FIELD (taking one of the three filters),
// --list FILE FIELD KIND and --list2 FILE FIELD KIND (a pasted list, one
// text a line; KIND equals, contains, word or not-contains), --scope FIELD
// TEXT, --exclude A,B (broad phrase exact negatives active paused deleted
// pending ended suspended on-hold disapproved), --changes, --updates,
// --errors, --comments, --duplicates, --sort COLUMN[:asc|:desc],... (the
// column names --columns takes; what a column cannot be sorted by, or a
// statistics column before any statistics, is refused with the names it
// can), --properties (a column of cell properties after each column),
// --tsv. Every command takes --account ID|E-MAIL.
//
// Main thread only.
#ifndef HOST_GRID_COMMANDS_H_
#define HOST_GRID_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/WIRyxApplication.h"

class GridCommands {
 public:
  GridCommands(WIRyxApplication* application, FILE* out) : application_(application), out_(out) {}

  static bool Handles(const std::string& command);

  // The usage of |command| (tree, grid or duplicates) with every option.
  static std::string UsageOf(const std::string& command);

  // Runs |command| with |args|. Returns the exit status: 0 on success, 1
  // after a failure line, 2 for bad arguments (after the usage line).
  int Run(const std::string& command, const std::vector<std::string>& args);

 private:
  int Tree(const std::vector<std::string>& args);
  int Grid(const std::vector<std::string>& args);
  int Duplicates(const std::vector<std::string>& args);

  WIRyxApplication* application_;
  FILE* out_;
};

#endif  // HOST_GRID_COMMANDS_H_
