// The user interface's regular-expression object. The user interface
// implements it and hands it to the application object; local validation
// tests URLs with it. DefaultRegExp (platform/default_regexp.h) is the one a
// host installs when no user interface supplies its own.
#ifndef PLATFORM_WIRYXREGEXP_H_
#define PLATFORM_WIRYXREGEXP_H_

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"
#include "platform/platform_iids.h"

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
