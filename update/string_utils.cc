/*
 * Parses, compares and cuts byte strings using nothing but the arguments; ToInt and Split reset
 * their output before they look at the input, so a former value never survives a failure.
 */
#include "update/string_utils.h"

#include <cctype>

bool StringUtils::ToInt(const std::string& text, int* number) {
  *number = 0;
  if (text.empty()) return false;
  size_t start = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') start = 1;
  // Nine digits reach at most 999999999, which fits a 32-bit int, so neither the sum below nor its
  // negation can overflow.
  if (text.size() - start > 9) return false;
  int value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  *number = negative ? -value : value;
  return true;
}

bool StringUtils::EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StringUtils::EqualsCaseInsensitive(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // toupper is defined for unsigned char values and EOF only; without the cast a byte above 0x7f
    // could arrive as a negative number.
    if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int StringUtils::Split(const std::string& text, const std::string& separator,
                       std::vector<std::string>* segments) {
  segments->clear();
  if (separator.empty()) return 0;
  // The added separator closes the last segment, so the loop needs no special end: "a,,b" becomes
  // "a,,b," and yields "a" and "b".
  const std::string work = text + separator;
  size_t start = 0;
  while (start < work.size()) {
    const size_t end = work.find(separator, start);
    if (end == std::string::npos) break;
    if (end > start) segments->push_back(work.substr(start, end - start));
    start = end + separator.size();
  }
  return static_cast<int>(segments->size());
}

std::string StringUtils::Trim(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  // Stops at |begin|, so a text of nothing but white space gives an empty result.
  size_t end = text.size();
  while (end > begin && isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}
