// Byte-string helpers of the update code. Stateless; any thread.
#ifndef UPDATE_STRING_UTILS_H_
#define UPDATE_STRING_UTILS_H_

#include <string>
#include <vector>

class StringUtils {
 public:
  // Reads a signed decimal of at most 9 digits ("-7", "+12", "-" is 0).
  // False, with *number 0, for an empty text, more than 9 digits or any
  // byte that is no digit (white space included).
  static bool ToInt(const std::string& text, int* number);
  // True when |text| ends with |suffix|; an empty suffix always matches.
  static bool EndsWith(const std::string& text, const std::string& suffix);
  // True when both have the same length and match byte by byte after
  // toupper.
  static bool EqualsCaseInsensitive(const std::string& a, const std::string& b);
  // Fills |*segments| with the non-empty segments between |separator|s and
  // returns their number; 0 for an empty text or separator.
  static int Split(const std::string& text, const std::string& separator,
                   std::vector<std::string>* segments);
  // |text| without leading and trailing isspace bytes.
  static std::string Trim(const std::string& text);
};

#endif  // UPDATE_STRING_UTILS_H_
