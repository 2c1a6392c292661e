// The scriptable face of the account tree: turns the selected row into a
// grid and tells which item a row stands for.
//
// Failures: NS_ERROR_NULL_POINTER for null outputs; NS_ERROR_INVALID_ARG for
// rows outside 0 .. row count - 1; the methods below name the rest.
// Threads: user-interface thread only.
#ifndef INTERFACES_WIRYXACCOUNTVIEW_H_
#define INTERFACES_WIRYXACCOUNTVIEW_H_

#include <cstdint>

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsITreeView.h"
#include "platform/nsIWritablePropertyBag2.h"

class WIRyxAccountView : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXACCOUNTVIEW_IID)

  // Writes the selected row's "context_type" and "context_id" into
  // |request| and gives the grid the store builds for it. |*view| is
  // cleared first. NS_ERROR_INVALID_ARG for a null |request|;
  // NS_ERROR_UNEXPECTED without a selection; NS_ERROR_FAILURE unless
  // exactly one row is selected; NS_ERROR_OUT_OF_MEMORY when no grid came;
  // the store's result code (0x810D00D2 to 0x810D00D6) when the grid's query
  // failed, with no grid.
  NS_IMETHOD PrepareMultiColumnView(nsIWritablePropertyBag2* request, nsITreeView** view) = 0;
  // The local id of the row's account, campaign or ad group.
  NS_IMETHOD GetLocalId(int32_t row, int32_t* local_id) = 0;
  // The row's type: 0 the account, 1 a campaign, 2 an ad group.
  NS_IMETHOD GetContextType(int32_t row, int16_t* type) = 0;
  // The first row of that type and local id, or -1 (also for an ad group
  // of a closed campaign).
  NS_IMETHOD GetRow(int16_t type, int32_t local_id, int32_t* row) = 0;
  // Re-reads the rows, firing the selection's events.
  // NS_ERROR_UNEXPECTED unless both a tree and a selection are attached.
  NS_IMETHOD Update() = 0;
};

#endif  // INTERFACES_WIRYXACCOUNTVIEW_H_
