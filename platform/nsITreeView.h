// What a tree widget asks of the object that supplies its rows and cells.
// The methods are in the runtime's order. User-interface thread only.
//
// Failures: NS_ERROR_NULL_POINTER for a null output, NS_ERROR_INVALID_ARG
// for a null array or column where one is needed, NS_ERROR_NOT_IMPLEMENTED
// for what a view does not support; the view's own doc says the rest.
#ifndef PLATFORM_NSITREEVIEW_H_
#define PLATFORM_NSITREEVIEW_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsISupportsArray.h"
#include "platform/nsITreeBoxObject.h"
#include "platform/nsITreeColumn.h"
#include "platform/nsITreeSelection.h"
#include "platform/nsString.h"

#define NS_ITREEVIEW_IID                                                           \
  {                                                                                \
    0xc36c6b1c, 0xb0c5, 0x4df3, { 0xac, 0x32, 0x7d, 0x64, 0xa7, 0x08, 0x04, 0x69 } \
  }

class nsITreeView : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITREEVIEW_IID)

  NS_IMETHOD GetRowCount(int32_t* count) = 0;
  NS_IMETHOD GetSelection(nsITreeSelection** selection) = 0;
  NS_IMETHOD SetSelection(nsITreeSelection* selection) = 0;
  // Appends the row's style atoms to |properties|.
  NS_IMETHOD GetRowProperties(int32_t index, nsISupportsArray* properties) = 0;
  NS_IMETHOD GetCellProperties(int32_t row, nsITreeColumn* column,
                               nsISupportsArray* properties) = 0;
  NS_IMETHOD GetColumnProperties(nsITreeColumn* column, nsISupportsArray* properties) = 0;
  NS_IMETHOD IsContainer(int32_t index, bool* result) = 0;
  NS_IMETHOD IsContainerOpen(int32_t index, bool* result) = 0;
  NS_IMETHOD IsContainerEmpty(int32_t index, bool* result) = 0;
  NS_IMETHOD IsSeparator(int32_t index, bool* result) = 0;
  NS_IMETHOD IsSorted(bool* result) = 0;
  NS_IMETHOD CanDrop(int32_t index, int32_t orientation, bool* result) = 0;
  NS_IMETHOD Drop(int32_t row, int32_t orientation) = 0;
  NS_IMETHOD GetParentIndex(int32_t row, int32_t* result) = 0;
  NS_IMETHOD HasNextSibling(int32_t row, int32_t after_index, bool* result) = 0;
  NS_IMETHOD GetLevel(int32_t index, int32_t* result) = 0;
  NS_IMETHOD GetImageSrc(int32_t row, nsITreeColumn* column, nsAString& result) = 0;
  NS_IMETHOD GetProgressMode(int32_t row, nsITreeColumn* column, int32_t* result) = 0;
  NS_IMETHOD GetCellValue(int32_t row, nsITreeColumn* column, nsAString& result) = 0;
  NS_IMETHOD GetCellText(int32_t row, nsITreeColumn* column, nsAString& result) = 0;
  NS_IMETHOD SetTree(nsITreeBoxObject* tree) = 0;
  NS_IMETHOD ToggleOpenState(int32_t index) = 0;
  NS_IMETHOD CycleHeader(nsITreeColumn* column) = 0;
  NS_IMETHOD SelectionChanged() = 0;
  NS_IMETHOD CycleCell(int32_t row, nsITreeColumn* column) = 0;
  NS_IMETHOD IsEditable(int32_t row, nsITreeColumn* column, bool* result) = 0;
  NS_IMETHOD SetCellValue(int32_t row, nsITreeColumn* column, const nsAString& value) = 0;
  NS_IMETHOD SetCellText(int32_t row, nsITreeColumn* column, const nsAString& value) = 0;
  NS_IMETHOD PerformAction(const PRUnichar* action) = 0;
  NS_IMETHOD PerformActionOnRow(const PRUnichar* action, int32_t row) = 0;
  NS_IMETHOD PerformActionOnCell(const PRUnichar* action, int32_t row, nsITreeColumn* column) = 0;
};

#endif  // PLATFORM_NSITREEVIEW_H_
