// A regular-expression object over ICU's regular expressions, for hosts whose
// user interface supplies none. Patterns are ICU's syntax, which covers what
// the core's patterns use (anchors, classes with ranges and escapes, groups,
// ?, + and *, \d). Flags: "i" case-insensitive, "m" multi-line anchors.
//
// Compiled patterns are kept for the life of the object. Use one object on
// one thread (the user-interface thread).
#ifndef INTERFACES_DEFAULT_REGEXP_H_
#define INTERFACES_DEFAULT_REGEXP_H_

#include <unicode/uversion.h>

#include <map>
#include <memory>
#include <utility>

#include "interfaces/WIRyxRegExp.h"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

class DefaultRegExp : public WIRyxRegExp {
  NS_DECL_ISUPPORTS

 public:
  DefaultRegExp();

  // NS_ERROR_NULL_POINTER for a null |matched|; NS_ERROR_INVALID_ARG for an
  // unknown flag or a pattern that does not compile, leaving |*matched|
  // untouched; otherwise NS_OK.
  NS_IMETHOD Test(const nsAString& pattern, const nsAString& flags, const nsAString& text,
                  bool* matched) override;

 private:
  ~DefaultRegExp() override;

  // Compiled patterns by (pattern, ICU flags).
  std::map<std::pair<nsString, uint32_t>, std::unique_ptr<icu::RegexPattern>> compiled_;
};

#endif  // INTERFACES_DEFAULT_REGEXP_H_
