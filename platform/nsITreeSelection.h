// The selected rows of a tree widget. The methods are in the runtime's
// order. User-interface thread only.
//
// Failures: NS_ERROR_NULL_POINTER for a null output; an index outside the
// selection's ranges gives NS_ERROR_INVALID_ARG from GetRangeAt.
#ifndef PLATFORM_NSITREESELECTION_H_
#define PLATFORM_NSITREESELECTION_H_

#include <cstdint>

#include "platform/nsISupports.h"

class nsITreeBoxObject;

#define NS_ITREESELECTION_IID                                                      \
  {                                                                                \
    0xf3185e64, 0xc7a9, 0x4d25, { 0xbc, 0x3b, 0x7d, 0x6e, 0x49, 0x7f, 0xe6, 0x3c } \
  }

class nsITreeSelection : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITREESELECTION_IID)

  // The widget told of selection changes; null detaches it, so that no
  // select event can reach it.
  NS_IMETHOD SetTree(nsITreeBoxObject* tree) = 0;
  // How many rows are selected.
  NS_IMETHOD GetCount(int32_t* count) = 0;
  // Whether row |index| is selected.
  NS_IMETHOD IsSelected(int32_t index, bool* result) = 0;
  // Makes row |index| the only selected one; a select event follows unless
  // events are suppressed or no widget is attached.
  NS_IMETHOD Select(int32_t index) = 0;
  // The first and last row of selected range |i| (0 is the first range).
  NS_IMETHOD GetRangeAt(int32_t i, int32_t* min, int32_t* max) = 0;
  // While suppressed no select event fires; lifting the suppression fires
  // one when a widget is attached.
  NS_IMETHOD SetSelectEventsSuppressed(bool suppressed) = 0;
};

#endif  // PLATFORM_NSITREESELECTION_H_
