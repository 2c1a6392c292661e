#include "platform/error_service.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"

NS_IMPL_QUERY_INTERFACE(ErrorService, nsIErrorService)

namespace {

std::mutex& DetailLock() {
  static std::mutex lock;
  return lock;
}

// Under DetailLock. Never destroyed: a worker may fail while statics are
// torn down.
std::map<nsresult, ErrorService::Detail>& Details() {
  static auto* details = new std::map<nsresult, ErrorService::Detail>();
  return *details;
}

}  // namespace

nsresult ErrorService::Install() {
  nsCOMPtr<nsIErrorService> service = new ErrorService();
  return ServiceManager::RegisterInstance(NS_ERRORSERVICE_CONTRACTID, service);
}

nsresult ErrorService::Uninstall() {
  return ServiceManager::UnregisterService(NS_ERRORSERVICE_CONTRACTID);
}

NS_IMETHODIMP ErrorService::RegisterErrorStringBundle(int16_t module, const char* url) {
  if (!url) return NS_ERROR_NULL_POINTER;
  std::lock_guard<std::mutex> hold(lock_);
  bundles_[module] = url;
  return NS_OK;
}

NS_IMETHODIMP ErrorService::UnregisterErrorStringBundle(int16_t module) {
  std::lock_guard<std::mutex> hold(lock_);
  bundles_.erase(module);
  return NS_OK;
}

NS_IMETHODIMP ErrorService::GetErrorStringBundle(int16_t module, nsACString& url) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = bundles_.find(module);
  if (found == bundles_.end()) return NS_ERROR_NOT_AVAILABLE;
  url.Assign(found->second);
  return NS_OK;
}

bool ErrorService::MessageFor(nsresult rv, nsACString* text) {
  nsCOMPtr<nsIErrorService> errors = do_GetService<nsIErrorService>(NS_ERRORSERVICE_CONTRACTID);
  nsCOMPtr<nsIStringBundleService> bundles =
      do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
  if (!errors || !bundles) return false;
  int16_t module = static_cast<int16_t>(((rv >> 16) & 0x1FFF) - NS_ERROR_MODULE_BASE_OFFSET);
  nsCString url;
  if (NS_FAILED(errors->GetErrorStringBundle(module, url))) return false;
  nsCOMPtr<nsIStringBundle> bundle;
  if (NS_FAILED(bundles->CreateBundle(url.get(), getter_AddRefs(bundle)))) return false;
  PRUnichar* message = nullptr;
  if (NS_FAILED(bundle->GetStringFromID(static_cast<int32_t>(rv & 0xFFFF), &message))) return false;
  text->clear();
  CopyUTF16toUTF8(message, *text);
  nsMemory::Free(message);
  return true;
}

void ErrorService::SetDetail(nsresult rv, const Detail& detail) {
  std::lock_guard<std::mutex> hold(DetailLock());
  if (detail.text.empty()) {
    Details().erase(rv);
  } else {
    Details()[rv] = detail;
  }
}

bool ErrorService::DetailFor(nsresult rv, Detail* detail) {
  if (!detail) return false;
  std::lock_guard<std::mutex> hold(DetailLock());
  auto found = Details().find(rv);
  if (found == Details().end()) return false;
  *detail = found->second;
  return true;
}
