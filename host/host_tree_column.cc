/*
 * Hands callers the id set at construction, which nothing here changes.
 */
#include "host/host_tree_column.h"

NS_IMPL_QUERY_INTERFACE(HostTreeColumn, nsITreeColumn)

NS_IMETHODIMP HostTreeColumn::GetId(nsAString& id) {
  id = id_;
  return NS_OK;
}
