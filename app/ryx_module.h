// The component library's module: the three components, their factory
// constructors and the self-registration hooks of the application row.
// The library exports NSGetModule alone; the rest is reached through the
// module it returns. Any thread may call the constructors; registration
// runs on the user-interface thread.
#ifndef APP_RYX_MODULE_H_
#define APP_RYX_MODULE_H_

#include "platform/nsIModule.h"

// The static description the generic module is built from.
extern const nsModuleInfo kModuleInfo;

// Each: NS_ERROR_NULL_POINTER for a null |result|; NS_ERROR_NO_AGGREGATION
// for a non-null |outer|; NS_ERROR_OUT_OF_MEMORY; otherwise the new
// object's QueryInterface result (a foreign |iid| destroys the object and
// gives NS_ERROR_NO_INTERFACE). |*result| is null on every failure.
nsresult WRyxApplicationConstructor(nsISupports* outer, const nsIID& iid, void** result);
// The zip writer's constructor is the export work's (exchange/wzip_writer.h).
nsresult WRyxMacMenuCorrectorConstructor(nsISupports* outer, const nsIID& iid, void** result);

// Enters the application in the category "command-line-handler" as "m-ryx".
// NS_ERROR_FAILURE without a category manager or when the entry fails.
nsresult RegisterCommandLineHandlers(nsIComponentManager* manager, nsIFile* location,
                                     const char* registry_location, const char* component_type,
                                     const nsModuleComponentInfo* info);
// Removes that entry; NS_OK also when it was gone. NS_ERROR_FAILURE without
// a category manager.
nsresult UnregisterCommandLineHandlers(nsIComponentManager* manager, nsIFile* location,
                                       const char* registry_location,
                                       const nsModuleComponentInfo* info);

extern "C" nsresult NSGetModule(nsIComponentManager* manager, nsIFile* location,
                                nsIModule** result);

#endif  // APP_RYX_MODULE_H_
