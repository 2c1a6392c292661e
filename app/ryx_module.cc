#include "app/ryx_module.h"

#include <new>

#include "app/work_hooks.h"
#include "app/wryx_application.h"
#include "app/wryx_mac_menu_corrector.h"
#include "exchange/wzip_writer.h"
#include "interfaces/ryx_iids.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsICategoryManager.h"
#include "platform/nsICommandLineHandler.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

const char kCommandLineEntry[] = "m-ryx";

template <class T>
nsresult Construct(nsISupports* outer, const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (outer) return NS_ERROR_NO_AGGREGATION;
  T* object = new (std::nothrow) T();
  if (!object) return NS_ERROR_OUT_OF_MEMORY;
  object->AddRef();
  nsresult rv = object->QueryInterface(iid, result);
  object->Release();
  return rv;
}

}  // namespace

nsresult WRyxApplicationConstructor(nsISupports* outer, const nsIID& iid, void** result) {
  return Construct<WRyxApplication>(outer, iid, result);
}

nsresult WRyxMacMenuCorrectorConstructor(nsISupports* outer, const nsIID& iid, void** result) {
  return Construct<WRyxMacMenuCorrector>(outer, iid, result);
}

nsresult RegisterCommandLineHandlers(nsIComponentManager*, nsIFile*, const char*, const char*,
                                     const nsModuleComponentInfo*) {
  nsCOMPtr<nsICategoryManager> categories =
      do_GetService<nsICategoryManager>(NS_CATEGORYMANAGER_CONTRACTID);
  if (!categories) return NS_ERROR_FAILURE;
  nsresult rv = categories->AddCategoryEntry(NS_COMMANDLINE_HANDLER_CATEGORY, kCommandLineEntry,
                                             RYX_APPLICATION_CONTRACTID, true, true, nullptr);
  return NS_SUCCEEDED(rv) ? NS_OK : NS_ERROR_FAILURE;
}

nsresult UnregisterCommandLineHandlers(nsIComponentManager*, nsIFile*, const char*,
                                       const nsModuleComponentInfo*) {
  nsCOMPtr<nsICategoryManager> categories =
      do_GetService<nsICategoryManager>(NS_CATEGORYMANAGER_CONTRACTID);
  if (!categories) return NS_ERROR_FAILURE;
  categories->DeleteCategoryEntry(NS_COMMANDLINE_HANDLER_CATEGORY, kCommandLineEntry, true);
  return NS_OK;
}

namespace {

const nsModuleComponentInfo kComponents[] = {
    {"RYX Application", RYX_APPLICATION_CID, RYX_APPLICATION_CONTRACTID, WRyxApplicationConstructor,
     RegisterCommandLineHandlers, UnregisterCommandLineHandlers, nullptr, nullptr, nullptr, nullptr,
     0},
    {"ZipWriter", RYX_ZIPWRITER_CID, RYX_ZIPWRITER_CONTRACTID, WZipWriterConstructor, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {"RYX Mac Menu Corrector", RYX_MACMENUCORRECTOR_CID, RYX_MACMENUCORRECTOR_CONTRACTID,
     WRyxMacMenuCorrectorConstructor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

}  // namespace

const nsModuleInfo kModuleInfo = {NS_MODULEINFO_VERSION,
                                  "RYX",
                                  kComponents,
                                  sizeof(kComponents) / sizeof(kComponents[0]),
                                  nullptr,
                                  nullptr};

extern "C" nsresult NSGetModule(nsIComponentManager*, nsIFile*, nsIModule** result) {
  // The store makes its download managers and upload operations through
  // these.
  WorkHooks::Install();
  return NS_NewGenericModule2(&kModuleInfo, result);
}
