#include "views/multi_column_view.h"
NS_IMETHODIMP MultiColumnView::CollectTooltipData(int32_t, nsITreeColumn*, nsIDOMElement*, int32_t*) { return NS_ERROR_NOT_IMPLEMENTED; }
