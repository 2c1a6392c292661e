/*
 * Keeps one row index that Select writes and the other methods read, with -1 as its only empty
 * value.
 */
#include "host/host_tree_selection.h"

NS_IMPL_QUERY_INTERFACE(HostTreeSelection, nsITreeSelection)

NS_IMETHODIMP HostTreeSelection::GetCount(int32_t* count) {
  if (!count) return NS_ERROR_NULL_POINTER;
  *count = selected_ < 0 ? 0 : 1;
  return NS_OK;
}

// The sign test keeps IsSelected(-1) false while nothing is selected.
NS_IMETHODIMP HostTreeSelection::IsSelected(int32_t index, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = selected_ >= 0 && index == selected_;
  return NS_OK;
}

NS_IMETHODIMP HostTreeSelection::Select(int32_t index) {
  // Every negative index clears the selection: after Select(-5), GetCount gives 0.
  selected_ = index < 0 ? -1 : index;
  return NS_OK;
}

NS_IMETHODIMP HostTreeSelection::GetRangeAt(int32_t i, int32_t* min, int32_t* max) {
  if (!min || !max) return NS_ERROR_NULL_POINTER;
  if (i != 0 || selected_ < 0) return NS_ERROR_INVALID_ARG;
  *min = *max = selected_;
  return NS_OK;
}
