/*
 * Takes the view's row-count notices and drops them, answering success.
 */
#include "host/host_tree_box.h"

NS_IMPL_QUERY_INTERFACE(HostTreeBox, nsITreeBoxObject)

NS_IMETHODIMP HostTreeBox::RowCountChanged(int32_t, int32_t) { return NS_OK; }
