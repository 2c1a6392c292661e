/*
 * Makes stored text fit for output. One escaping loop serves terminal text and TSV cells alike, so
 * that a control character in the data comes out as a visible code and cannot break a line or a
 * column. Taking off the direction marks around right-to-left text is a separate step, which the
 * escaping does not call.
 */
#include "host/output_text.h"

#include <cstdio>

#include "host/command_support.h"
#include "store/base/local_validation.h"

namespace {

// U+202B and U+202C in UTF-8.
const char kEmbedding[] = "\xE2\x80\xAB";
const char kPop[] = "\xE2\x80\xAC";
constexpr size_t kMarkBytes = 3;

// Appends |text| escaped to |*out|; runs of plain bytes go in at once.
void AppendEscaped(const std::string& text, bool tsv, std::string* out) {
  size_t plain = 0;  // where the run of plain bytes not yet appended starts
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    // A backslash is doubled for TSV only, which keeps a stored backslash and n distinct from an
    // escaped line feed; terminal text shows both alike.
    if (c >= 0x20 && c != 0x7F && !(c == '\\' && tsv) && !c1) continue;
    out->append(text, plain, i - plain);
    char code[8];
    if (c == '\t') {
      *out += "\\t";
    } else if (c == '\n') {
      *out += "\\n";
    } else if (c == '\r') {
      *out += "\\r";
    } else if (c == '\\') {
      *out += "\\\\";
    } else if (c1) {
      // U+0080-U+009F, the C1 controls, two bytes in UTF-8.
      snprintf(code, sizeof(code), "\\u%04X", static_cast<unsigned char>(text[++i]));
      *out += code;
    } else {
      snprintf(code, sizeof(code), "\\x%02X", c);
      *out += code;
    }
    // After a C1 control, i is already on its second byte, so the next run starts past both.
    plain = i + 1;
  }
  out->append(text, plain, std::string::npos);
}

std::string Escaped(const std::string& text, bool tsv) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(text, tsv, &out);
  return out;
}

}  // namespace

std::string TerminalText(const std::string& text) { return Escaped(text, false); }

std::string TsvCell(const std::string& text) { return Escaped(text, true); }

void AppendTsvCell(const std::string& text, std::string* line) { AppendEscaped(text, true, line); }

std::string WithoutDirectionMarks(const std::string& text) {
  std::string stored = text;
  StripDirectionMarks(&stored);
  return stored;
}

// Takes off one outer pair, and only when both marks are present.
void StripDirectionMarks(std::string* text) {
  if (text->size() < 2 * kMarkBytes || text->compare(0, kMarkBytes, kEmbedding) != 0 ||
      text->compare(text->size() - kMarkBytes, kMarkBytes, kPop) != 0) {
    return;
  }
  std::string inner = text->substr(kMarkBytes, text->size() - 2 * kMarkBytes);
  // Marks around text that does not test as right-to-left stay part of it.
  if (IsTextRtl(Utf16(inner))) *text = std::move(inner);
}
