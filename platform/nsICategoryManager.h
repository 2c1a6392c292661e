// The category manager: named lists of entries, each naming a value (a
// contract ID), through which components announce roles such as handling
// the command line.
#ifndef PLATFORM_NSICATEGORYMANAGER_H_
#define PLATFORM_NSICATEGORYMANAGER_H_

#include <string>
#include <vector>

#include "platform/nsISupports.h"
#include "platform/nscore.h"

#define NS_CATEGORYMANAGER_CONTRACTID "@platform/categorymanager;1"

#define NS_ICATEGORYMANAGER_IID                                                    \
  {                                                                                \
    0x07962dd8, 0x7951, 0x44b0, { 0xac, 0x97, 0xf4, 0x4c, 0x0d, 0x65, 0x94, 0x88 } \
  }

class nsICategoryManager : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICATEGORYMANAGER_IID)

  // Adds |entry| = |value| to |category|. An entry already there is
  // replaced when |replace| is set, else NS_ERROR_INVALID_ARG. |old_value|,
  // when given, receives a copy (nsMemory) of the value replaced, or null.
  // |persist| is kept for the record's shape (nothing is written to disk).
  // NS_ERROR_NULL_POINTER for a null name or value.
  NS_IMETHOD AddCategoryEntry(const char* category, const char* entry, const char* value,
                              bool persist, bool replace, char** old_value) = 0;
  // Removes |entry|; NS_OK also when it was not there. NS_ERROR_NULL_POINTER
  // for a null name.
  NS_IMETHOD DeleteCategoryEntry(const char* category, const char* entry, bool persist) = 0;
  // A copy (nsMemory) of the value of |entry| in |*value|.
  // NS_ERROR_NOT_AVAILABLE when there is none; NS_ERROR_NULL_POINTER.
  NS_IMETHOD GetCategoryEntry(const char* category, const char* entry, char** value) = 0;
  // The entries of |category| in name order, as (entry, value) pairs; empty
  // for an unknown category.
  virtual std::vector<std::pair<std::string, std::string>> Entries(const char* category) = 0;
};

#endif  // PLATFORM_NSICATEGORYMANAGER_H_
