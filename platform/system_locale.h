// The system's locale as this platform gives it: from the environment,
// LC_ALL, else LC_NUMERIC, else LANG, each only when set and not empty.
// Any thread (it reads the environment only).
#ifndef PLATFORM_SYSTEM_LOCALE_H_
#define PLATFORM_SYSTEM_LOCALE_H_

#include <string>

class SystemLocale {
 public:
  // The identifier, whole ("de_CH.UTF-8": the C library needs the codeset
  // to find the locale); empty when none of the variables is set.
  static std::string Identifier();
  // The country part of the identifier: the text after the first '_' up to
  // a '.' or '@' ("CH"); empty when it has none.
  static std::string CountryCode();
};

#endif  // PLATFORM_SYSTEM_LOCALE_H_
