// The user interface's regular-expression object. The user interface
// implements it and hands it to the application object; local validation
// tests URLs with it. DefaultRegExp (interfaces/default_regexp.h) is the one a
// host installs when no user interface supplies its own.
#ifndef INTERFACES_WIRYXREGEXP_H_
#define INTERFACES_WIRYXREGEXP_H_

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

class WIRyxRegExp : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXREGEXP_IID)

  // Sets |*matched| to whether |pattern| matches somewhere in |text| (the
  // pattern's own ^ and $ anchor it). |flags| holds one letter per option:
  // "i" compares case-insensitively. A failure leaves |*matched| untouched.
  NS_IMETHOD Test(const nsAString& pattern, const nsAString& flags, const nsAString& text,
                  bool* matched) = 0;
};

#endif  // INTERFACES_WIRYXREGEXP_H_
