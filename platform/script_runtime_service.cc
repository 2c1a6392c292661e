/*
 * Keeps the three strings of a number format behind a flag fixed at construction. Without a
 * context both format methods return NS_ERROR_NOT_AVAILABLE and change nothing; with one, a get
 * returns what was last set, or the initial format.
 */
#include "platform/script_runtime_service.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"

NS_IMPL_QUERY_INTERFACE(ScriptRuntimeService, nsIScriptRuntimeService)

nsresult ScriptRuntimeService::Install(bool has_context) {
  nsCOMPtr<nsIScriptRuntimeService> service = new ScriptRuntimeService(has_context);
  return ServiceManager::RegisterInstance(NS_SCRIPTRUNTIMESERVICE_CONTRACTID, service);
}

nsresult ScriptRuntimeService::Uninstall() {
  return ServiceManager::UnregisterService(NS_SCRIPTRUNTIMESERVICE_CONTRACTID);
}

NS_IMETHODIMP ScriptRuntimeService::HasContext(bool* has) {
  if (!has) return NS_ERROR_NULL_POINTER;
  *has = has_context_;
  return NS_OK;
}

NS_IMETHODIMP ScriptRuntimeService::SetNumberFormat(const std::string& thousands,
                                                    const std::string& decimal,
                                                    const std::string& grouping) {
  if (!has_context_) return NS_ERROR_NOT_AVAILABLE;
  // Stored as given, with no check of length or content.
  thousands_ = thousands;
  decimal_ = decimal;
  grouping_ = grouping;
  return NS_OK;
}

NS_IMETHODIMP ScriptRuntimeService::GetNumberFormat(std::string* thousands, std::string* decimal,
                                                    std::string* grouping) {
  if (!has_context_) return NS_ERROR_NOT_AVAILABLE;
  // Each output is optional: a null pointer skips that part, so a caller can ask for the decimal
  // point alone.
  if (thousands) *thousands = thousands_;
  if (decimal) *decimal = decimal_;
  if (grouping) *grouping = grouping_;
  return NS_OK;
}
