// Stored text as the host writes it: texts come from the service, from
// files and from other copies, so none reaches a terminal or a script's
// cell with a control character in it.
//
//   terminal  a control character (U+0000-U+001F, U+007F, U+0080-U+009F)
//             is written visibly: \t, \n and \r, the others \xHH (C0 and
//             DEL) or \u00HH (C1); every other character as it stands.
//   tsv       the same, and a backslash written \\, so that a cell reads
//             back to the stored text and one row stays one line.
//
// Pure functions; any thread.
#ifndef HOST_OUTPUT_TEXT_H_
#define HOST_OUTPUT_TEXT_H_

#include <string>

// |text| (UTF-8) for an aligned table on a terminal.
std::string TerminalText(const std::string& text);

// |text| (UTF-8) for one cell of --tsv output.
std::string TsvCell(const std::string& text);
// TsvCell(|text|) appended to |*line|.
void AppendTsvCell(const std::string& text, std::string* line);

// A grid cell's display text without the right-to-left embedding and pop
// marks (U+202B ... U+202C) the grid wraps around a right-to-left text:
// the stored text. A text the grid did not wrap (it does not read right to
// left inside the marks) is returned as it is.
std::string WithoutDirectionMarks(const std::string& text);
// WithoutDirectionMarks in place.
void StripDirectionMarks(std::string* text);

#endif  // HOST_OUTPUT_TEXT_H_
