/*
 * Finds out whether a pattern occurs in a text, using ICU and keeping each pattern that compiles.
 * Test turns the flag letters into ICU bits, looks the pair of pattern and bits up in compiled_,
 * compiles it on a miss and runs a new matcher over the text.
 */
#include "interfaces/default_regexp.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

NS_IMPL_QUERY_INTERFACE(DefaultRegExp, WIRyxRegExp)

DefaultRegExp::DefaultRegExp() = default;

DefaultRegExp::~DefaultRegExp() = default;

NS_IMETHODIMP DefaultRegExp::Test(const nsAString& pattern, const nsAString& flags,
                                  const nsAString& text, bool* matched) {
  if (!matched) return NS_ERROR_NULL_POINTER;
  uint32_t icu_flags = 0;
  for (char16_t flag : flags) {
    switch (flag) {
      case u'i': icu_flags |= UREGEX_CASE_INSENSITIVE; break;
      case u'm': icu_flags |= UREGEX_MULTILINE; break;
      default: return NS_ERROR_INVALID_ARG;
    }
  }

  auto key = std::make_pair(nsString(pattern), icu_flags);
  auto it = compiled_.find(key);
  if (it == compiled_.end()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error;
    // The false says that the buffer need not end in a NUL; the UnicodeString reads it in place,
    // without a copy.
    icu::UnicodeString source(false, pattern.data(), static_cast<int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, icu_flags, parse_error, status));
    if (U_FAILURE(status) || !compiled) return NS_ERROR_INVALID_ARG;
    it = compiled_.emplace(std::move(key), std::move(compiled)).first;
  }

  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to this string, so it must live until find is done.
  icu::UnicodeString subject(false, text.data(), static_cast<int32_t>(text.size()));
  std::unique_ptr<icu::RegexMatcher> matcher(it->second->matcher(subject, status));
  if (U_FAILURE(status) || !matcher) return NS_ERROR_FAILURE;
  bool found = matcher->find(status);
  if (U_FAILURE(status)) return NS_ERROR_FAILURE;
  *matched = found;
  return NS_OK;
}
