/*
 * Parses properties text into a map once, in the constructor, and answers all later lookups from
 * that map. The text is widened to UTF-16 and joined into logical lines; each line is split at its
 * first unescaped separator, and only then are escapes resolved. Lookup by number uses the
 * number's decimal text as the name. Results are new copies made by ToNewUnicode, which the caller
 * must free.
 */
#include "platform/string_bundle.h"

#include <string>
#include <vector>

#include "platform/nsMemory.h"

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }

// Joins continued lines into logical lines: a line ending in an odd number
// of backslashes goes on with the next one, whose leading blanks are dropped.
std::vector<std::u16string> LogicalLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string current;
  bool continuing = false;
  size_t pos = 0;
  // The bound includes text.size(), so a final line break yields one more, empty line. That line
  // also completes a continuation still pending.
  while (pos <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(pos, end - pos);
    // CR LF counts as one break; otherwise the LF would make an empty line and end a continuation
    // too early.
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
      ++end;
    pos = end + 1;
    size_t start = 0;
    if (continuing) {
      while (start < line.size() && IsBlank(line[start])) ++start;
    }
    line.erase(0, start);
    size_t slashes = 0;
    while (slashes < line.size() && line[line.size() - 1 - slashes] == u'\\') ++slashes;
    // Backslashes pair up as escapes, so only an odd one continues the line: two end it with a
    // literal backslash, three leave a pair and join the next line.
    if (slashes % 2 == 1) {
      line.pop_back();
      current += line;
      continuing = true;
      // The text ended right after the backslash, so no later pass would store this line.
      if (pos > text.size()) lines.push_back(current);
      continue;
    }
    current += line;
    lines.push_back(current);
    current.clear();
    continuing = false;
  }
  return lines;
}

// Resolves the backslash escapes of |raw|.
std::u16string Unescape(const std::u16string& raw) {
  std::u16string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char16_t c = raw[i];
    if (c != u'\\' || i + 1 == raw.size()) {
      out.push_back(c);
      continue;
    }
    char16_t next = raw[++i];
    switch (next) {
      case u'n': out.push_back(u'\n'); break;
      case u't': out.push_back(u'\t'); break;
      case u'r': out.push_back(u'\r'); break;
      case u'f': out.push_back(u'\f'); break;
      case u'u': {
        int value = 0;
        size_t digits = 0;
        while (digits < 4 && i + 1 < raw.size() && HexValue(raw[i + 1]) >= 0) {
          value = value * 16 + HexValue(raw[++i]);
          ++digits;
        }
        // A short escape keeps its text rather than inventing a character.
        if (digits == 4) {
          // Each escape gives one UTF-16 unit, so a character above U+FFFF takes two escapes.
          out.push_back(static_cast<char16_t>(value));
        } else {
          out += u"\\u";
          // |i| is on the last digit read, so the digits start at i + 1 - digits.
          out += raw.substr(i + 1 - digits, digits);
        }
        break;
      }
      // Any other character stands for itself, which is how an escaped separator or backslash
      // loses its escape.
      default: out.push_back(next); break;
    }
  }
  return out;
}

// Splits a logical line into key and value; false for a blank line or a
// comment.
bool SplitLine(const std::u16string& line, std::u16string* key, std::u16string* value) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] == u'#' || line[i] == u'!') return false;
  size_t key_start = i;
  while (i < line.size()) {
    char16_t c = line[i];
    if (c == u'\\' && i + 1 < line.size()) {
      // Steps over the escaped character so that it cannot end the key: a\=b=c gives key "a=b" and
      // value "c".
      i += 2;
      continue;
    }
    if (c == u'=' || c == u':' || IsBlank(c)) break;
    ++i;
  }
  *key = Unescape(line.substr(key_start, i - key_start));
  while (i < line.size() && IsBlank(line[i])) ++i;
  // At most one separator is dropped: "a = b" and "a b" both give "b", while "a==b" gives "=b".
  if (i < line.size() && (line[i] == u'=' || line[i] == u':')) ++i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  *value = Unescape(line.substr(i));
  return !key->empty();
}

nsresult CopyOut(const nsString& text, PRUnichar** result) {
  *result = ToNewUnicode(text);
  return *result ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

}  // namespace

NS_IMPL_QUERY_INTERFACE(StringBundle, nsIStringBundle)

StringBundle::StringBundle(const std::string& text) {
  nsString wide;
  CopyUTF8toUTF16(text, wide);
  // A byte-order mark is not part of the first key.
  if (!wide.empty() && wide[0] == 0xFEFF) wide.erase(0, 1);
  for (const std::u16string& line : LogicalLines(wide)) {
    std::u16string key, value;
    // A repeated key keeps its last value.
    if (SplitLine(line, &key, &value)) strings_[key] = value;
  }
}

bool StringBundle::Lookup(const std::u16string& name, nsString* value) const {
  auto found = strings_.find(name);
  if (found == strings_.end()) return false;
  *value = found->second;
  return true;
}

NS_IMETHODIMP StringBundle::GetStringFromName(const PRUnichar* name, PRUnichar** result) {
  if (!name || !result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  nsString value;
  if (!Lookup(name, &value)) return NS_ERROR_FAILURE;
  return CopyOut(value, result);
}

NS_IMETHODIMP StringBundle::GetStringFromID(int32_t id, PRUnichar** result) {
  nsString name;
  name.AppendInt(id);
  return GetStringFromName(name.get(), result);
}

NS_IMETHODIMP StringBundle::FormatStringFromName(const PRUnichar* name, const PRUnichar** params,
                                                 uint32_t length, PRUnichar** result) {
  if (!name || !result || (length > 0 && !params)) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  nsString pattern;
  if (!Lookup(name, &pattern)) return NS_ERROR_FAILURE;

  nsString out;
  uint32_t next = 0;
  auto append_param = [&](uint32_t index) {
    // A missing or null parameter adds nothing, but its placeholder still disappears from the
    // result.
    if (index < length && params[index]) out.Append(params[index]);
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != u'%' || i + 1 == pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    char16_t c = pattern[i + 1];
    if (c == u'%') {
      out.push_back(u'%');
      ++i;
    } else if (c == u'S' || c == u's') {
      // Only unnumbered placeholders advance |next|, so "%2$S %S" gives the second parameter and
      // then the first.
      append_param(next++);
      ++i;
    } else if (c >= u'1' && c <= u'9') {
      size_t j = i + 1;
      uint32_t index = 0;
      // The bound stops after four digits, so |index| cannot overflow.
      while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9' && index < 1000) {
        index = index * 10 + (pattern[j] - u'0');
        ++j;
      }
      if (j + 1 < pattern.size() && pattern[j] == u'$' &&
          (pattern[j + 1] == u'S' || pattern[j + 1] == u's')) {
        // Placeholders count from 1. The first digit is not 0, so the subtraction cannot wrap.
        append_param(index - 1);
        i = j + 1;
      } else {
        // Only the percent sign is copied here; the following passes copy the rest, so "%5 off"
        // comes out unchanged.
        out.push_back(u'%');
      }
    } else {
      out.push_back(u'%');
    }
  }
  return CopyOut(out, result);
}
