/*
 * Writes rows either straight out as tsv or padded into columns for a terminal. In terminal mode
 * Add holds rows until the sample is full, PrintHeldBack then measures and prints them, and later
 * rows go directly to PrintAligned with the widths fixed. Finish must be called after the last
 * Add, or a short table is not printed. Output of both modes passes through Write, whose failure
 * flag makes later calls return false at once.
 */
#include "host/table_writer.h"

#include <algorithm>

#include "host/output_text.h"
#include "host/standard_output.h"

namespace {

constexpr size_t kGap = 2;

}  // namespace

size_t DisplayLength(const std::string& text) {
  size_t length = 0;
  for (unsigned char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts as
    // 1.
    if ((c & 0xC0) != 0x80) ++length;
  }
  return length;
}

TableWriter::TableWriter(FILE* out, bool tsv, size_t sample_rows)
    : out_(out), tsv_(tsv), sample_rows_(sample_rows) {}

bool TableWriter::Add(const std::vector<std::string>& row) {
  if (failed_) return false;
  if (tsv_) {
    // One buffer for every line: a listing's lines are alike in length.
    line_.clear();
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) line_ += '\t';
      AppendTsvCell(row[c], &line_);
    }
    line_ += '\n';
    return Write(line_);
  }
  std::vector<std::string> shown;
  shown.reserve(row.size());
  for (const std::string& cell : row) shown.push_back(TerminalText(cell));
  if (columns_fixed_) return PrintAligned(shown);
  held_.push_back(std::move(shown));
  // The header and the sample measured: the rest streams.
  if (held_.size() > sample_rows_) return PrintHeldBack();
  return true;
}

bool TableWriter::Finish() {
  if (failed_) return false;
  if (!tsv_ && !columns_fixed_) return PrintHeldBack();
  return true;
}

bool TableWriter::PrintHeldBack() {
  columns_fixed_ = true;
  for (const auto& row : held_) {
    // Rows may differ in length; the widths grow to the longest one held.
    if (widths_.size() < row.size()) widths_.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) {
      widths_[c] = std::max(widths_[c], DisplayLength(row[c]));
    }
  }
  std::vector<std::vector<std::string>> held;
  held.swap(held_);
  for (const auto& row : held) {
    if (!PrintAligned(row)) return false;
  }
  return true;
}

bool TableWriter::PrintAligned(const std::vector<std::string>& shown) {
  std::string line;
  // Where the line ends and where the current column starts, in
  // terminal columns.
  size_t end = 0, column_start = 0;
  for (size_t c = 0; c < shown.size(); ++c) {
    if (c > 0) {
      column_start += (c - 1 < widths_.size() ? widths_[c - 1] : 0) + kGap;
      // With a first column 3 wide and a cell of 6, the next column would start at 5, but the cell
      // ends at 6, so the next one starts at 8.
      const size_t start = std::max(column_start, end + kGap);
      line.append(start - end, ' ');
      end = start;
    }
    line += shown[c];
    end += DisplayLength(shown[c]);
  }
  return Write(line + '\n');
}

bool TableWriter::Write(const std::string& line) {
  if (fputs(line.c_str(), out_) < 0 || StandardOutput::Failed()) failed_ = true;
  return !failed_;
}
