// The scriptable face of a multi-column grid: the item of a row, rows the
// user interface added or deleted, an edit preview and tooltip data.
//
// Failures: NS_ERROR_INVALID_ARG for rows outside the grid and null arrays
// or columns; NS_ERROR_NULL_POINTER for null outputs. Threads:
// user-interface thread only.
#ifndef INTERFACES_WIRYXMULTICOLUMNVIEW_H_
#define INTERFACES_WIRYXMULTICOLUMNVIEW_H_

#include <cstdint>

#include "interfaces/ryx_iids.h"
#include "platform/nsIDOMElement.h"
#include "platform/nsISupports.h"
#include "platform/nsITreeColumn.h"
#include "platform/nsString.h"

class WIRyxMultiColumnView : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXMULTICOLUMNVIEW_IID)

  // The scriptable item of |row| in |*result| and a copy of its interface's
  // IID, allocated with nsMemory, in |*iid|. A non-zero |unblended| always
  // wraps the stored item, never a pending proposal. NS_ERROR_FAILURE for a
  // row item without a parent; the store's code (StoreErrorCode) when the
  // store failed to read the row's item or its proposal.
  NS_IMETHOD GetDbItem(int32_t row, int32_t unblended, nsID** iid, nsISupports** result) = 0;
  // Inserts the row of a new item from |count| local ids in the tab's order
  // and gives its index.
  NS_IMETHOD AddRow(uint32_t count, const int32_t* ids, int32_t* row) = 0;
  // Removes rows |first| to |last| inclusive.
  NS_IMETHOD DeleteRows(int32_t first, int32_t last) = 0;
  // Shows |value| in the |column| cells of the selected rows until
  // DoneFakingImmediateEdit. NS_OK.
  NS_IMETHOD FakeImmediateEdit(const nsAString& column, const nsAString& value,
                               const nsAString& third) = 0;
  NS_IMETHOD DoneFakingImmediateEdit() = 0;
  // Appends the tooltip data nodes of a cell to |element| and gives how many
  // of them to show.
  NS_IMETHOD CollectTooltipData(int32_t row, nsITreeColumn* column, nsIDOMElement* element,
                                int32_t* count) = 0;
};

#endif  // INTERFACES_WIRYXMULTICOLUMNVIEW_H_
