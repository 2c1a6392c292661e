// The texts of a grid row's validation codes as the grids' tooltips show
// them: each code's text from the bundle
// "chrome://ryx/locale/validation.properties", followed by the service's
// detail texts of the code where it sent any, and for a code that one of
// the host's FIELD=VALUE clears, the fields that do.
//
// Main thread only (the grid and the application are the user
// interface's).
#ifndef HOST_VALIDATION_TEXTS_H_
#define HOST_VALIDATION_TEXTS_H_

#include <cstdint>
#include <string>

#include "interfaces/WIRyxApplication.h"
#include "interfaces/WIRyxDbItem.h"
#include "platform/nsITreeView.h"

// "3004 The keyword has no text.; 3009 ..." for the stored item of |row| of
// |grid|: every code but the passed ones, in the order the item holds
// them. A code the bundle lacks reads "validation code N"; a row without
// an item or without codes gives "".
std::string ValidationTexts(WIRyxApplication* application, nsITreeView* grid, int32_t row);

// The same texts for |item| (a stored item of the current account).
std::string ValidationTextsOf(WIRyxApplication* application, WIRyxDbItem* item);

// What clears |code| where the host's fields do: "set search= or
// content=" for a campaign on no network; empty for the other codes.
std::string ClearingFields(int32_t code);

#endif  // HOST_VALIDATION_TEXTS_H_
