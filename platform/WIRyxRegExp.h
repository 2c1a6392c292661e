// The user interface's regular-expression object. The user interface
// implements it and hands it to the application object; local validation
// tests URLs with it. DefaultRegExp (platform/default_regexp.h) is the one a
// host installs when no user interface supplies its own.
#ifndef PLATFORM_WIRYXREGEXP_H_
#define PLATFORM_WIRYXREGEXP_H_

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

#define WIRYXREGEXP_IID \
  { 0xfb4d6da3, 0x0e50, 0x412a, { 0xbc, 0x7f, 0x18, 0xce, 0xa4, 0x5d, 0xa2, 0x49 } }

class WIRyxRegExp : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXREGEXP_IID)

  // Sets |*matched| to whether |pattern| matches somewhere in |text| (the
  // pattern's own ^ and $ anchor it). |flags| holds one letter per option:
  // "i" compares case-insensitively. A failure leaves |*matched| untouched.
  NS_IMETHOD Test(const nsAString& pattern, const nsAString& flags, const nsAString& text,
                  bool* matched) = 0;
};

#endif  // PLATFORM_WIRYXREGEXP_H_
