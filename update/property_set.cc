/*
 * Turns key=value text, from a string or a file, into an ordered map and answers lookups from it.
 * LoadFromFile reads the whole file and hands it to ParseString, which empties the map first, so
 * pairs of two sources are not merged.
 */
#include "update/property_set.h"

#include <cstdio>

#include "update/file_reference.h"
#include "update/string_utils.h"

namespace {

// |text| for the terminal: control characters other than TAB (and DEL) as
// "\xNN", so that a reply cannot move the cursor or rewrite earlier lines.
std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void PropertySet::ParseString(const std::string& text) {
  values_.clear();
  size_t line_start = 0;
  // Goes one step past the last byte so that a final line without a line end is stored too.
  for (size_t p = 0; p <= text.size(); ++p) {
    if (p < text.size() && text[p] != '\r' && text[p] != '\n') continue;
    const size_t equals = text.find('=', line_start);
    // The search for '=' may run into a later line, which equals < p rules out. "a=b=c" gives key
    // "a" and value "b=c".
    if (p > line_start + 1 && equals != std::string::npos && equals > line_start && equals < p) {
      const std::string key = StringUtils::Trim(text.substr(line_start, equals - line_start));
      const std::string value = StringUtils::Trim(text.substr(equals + 1, p - equals - 1));
      values_[key] = value;
      printf("[%s]=[%s]\n", Printable(key).c_str(), Printable(value).c_str());
    }
    line_start = p + 1;
  }
}

bool PropertySet::LoadFromFile(const std::string& path) {
  FileReference file;
  file.Init(path);
  std::string contents;
  if (!file.GetContents(&contents)) {
    values_.clear();
    return false;
  }
  ParseString(contents);
  return true;
}

std::string PropertySet::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

int PropertySet::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  int number = 0;
  return StringUtils::ToInt(it->second, &number) ? number : fallback;
}
