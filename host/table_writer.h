// A table printed row by row as its rows are read, so that a long listing
// shows its first line at once, a reader that has seen enough (`| head`)
// ends it early, and memory does not grow with the listing.
//
//   tsv       each row goes out as it is added: tab-separated cells as
//             TsvCell writes them, no padding.
//   terminal  cells as TerminalText writes them, in columns two spaces
//             apart. The widths come from the header and the first
//             |sample_rows| rows, held back until the last of them is
//             added (or until Finish) and then printed at once; a table
//             that fits in them prints as if every row had been measured. A later cell wider than
//             its column is printed whole; the next cell then starts two spaces after it, and the
//             cells after that come back to their columns as soon as the line is short enough
//             again. Nothing is cut.
//
// Writes stop at the first one that fails (StandardOutput): Add and Finish
// then return false and the caller prints no more.
//
// One thread at a time (the caller's).
#ifndef HOST_TABLE_WRITER_H_
#define HOST_TABLE_WRITER_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class TableWriter {
 public:
  // The rows measured before a terminal table starts: a screen's worth.
  static constexpr size_t kSampleRows = 50;

  TableWriter(FILE* out, bool tsv, size_t sample_rows = kSampleRows);
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Adds |row|; the first row added is the header. False once a write has
  // failed.
  bool Add(const std::vector<std::string>& row);

  // Prints the rows still held back. False once a write has failed.
  bool Finish();

 private:
  // Fixes the columns from the rows held back and prints them.
  bool PrintHeldBack();
  bool PrintAligned(const std::vector<std::string>& shown);
  bool Write(const std::string& line);

  FILE* const out_;
  const bool tsv_;
  const size_t sample_rows_;
  bool failed_ = false;
  // Terminal rows as they will be shown, until the columns are fixed.
  std::vector<std::vector<std::string>> held_;
  bool columns_fixed_ = false;
  std::vector<size_t> widths_;
  // The tsv line being written.
  std::string line_;
};

// Code points in a UTF-8 text: what a terminal column count is nearest to.
size_t DisplayLength(const std::string& text);

#endif  // HOST_TABLE_WRITER_H_
