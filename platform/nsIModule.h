// What a component library hands the runtime: a module that registers its
// components and gives their factories, and the static description from
// which the runtime's generic module is built.
#ifndef PLATFORM_NSIMODULE_H_
#define PLATFORM_NSIMODULE_H_

#include <cstdint>

#include "platform/nsID.h"
#include "platform/nsISupports.h"
#include "platform/nscore.h"

class nsIComponentManager;
class nsIFile;
class nsIModule;

#define NS_IMODULE_IID                                                             \
  {                                                                                \
    0xe9a580df, 0x37c3, 0x48d5, { 0xb5, 0x01, 0x4e, 0x2f, 0x5b, 0x6d, 0x2e, 0x57 } \
  }

class nsIModule : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IMODULE_IID)

  // The factory of |cid| as |iid|. NS_ERROR_FACTORY_NOT_REGISTERED for a
  // class the module lacks; NS_ERROR_NULL_POINTER for a null |result|.
  NS_IMETHOD GetClassObject(nsIComponentManager* manager, const nsCID& cid, const nsIID& iid,
                            void** result) = 0;
  // Runs every component's self-register hook; the first failure is
  // returned after all have run.
  NS_IMETHOD RegisterSelf(nsIComponentManager* manager, nsIFile* location,
                          const char* registry_location, const char* component_type) = 0;
  // Runs every component's self-unregister hook; NS_OK.
  NS_IMETHOD UnregisterSelf(nsIComponentManager* manager, nsIFile* location,
                            const char* registry_location) = 0;
};

struct nsModuleComponentInfo;

// The constructor of a component: refuses aggregation, makes the object and
// queries it for |iid|.
typedef nsresult (*NSConstructorProcPtr)(nsISupports* outer, const nsIID& iid, void** result);
typedef nsresult (*NSRegisterSelfProcPtr)(nsIComponentManager* manager, nsIFile* location,
                                          const char* registry_location, const char* component_type,
                                          const nsModuleComponentInfo* info);
typedef nsresult (*NSUnregisterSelfProcPtr)(nsIComponentManager* manager, nsIFile* location,
                                            const char* registry_location,
                                            const nsModuleComponentInfo* info);
typedef void (*NSFactoryDestructorProcPtr)();
typedef nsresult (*NSModuleConstructorProcPtr)(nsIModule* module);
typedef void (*NSModuleDestructorProcPtr)(nsIModule* module);

// One component of a module. The fields after the self-unregister hook are
// kept for the record's shape; the generic module uses only the destructor.
struct nsModuleComponentInfo {
  const char* description;
  nsCID cid;
  const char* contract_id;
  NSConstructorProcPtr constructor;
  NSRegisterSelfProcPtr register_self;
  NSUnregisterSelfProcPtr unregister_self;
  NSFactoryDestructorProcPtr factory_destructor;
  void* get_interfaces;
  void* get_language_helper;
  void* class_info_global;
  uint32_t flags;
};

// The module description's version that this runtime reads.
constexpr uint32_t NS_MODULEINFO_VERSION = 0x00015000;

struct nsModuleInfo {
  uint32_t version;
  const char* module_name;
  const nsModuleComponentInfo* components;
  uint32_t count;
  NSModuleConstructorProcPtr ctor;
  NSModuleDestructorProcPtr dtor;
};

// The entry point a component library exports.
typedef nsresult (*nsGetModuleProc)(nsIComponentManager* manager, nsIFile* location,
                                    nsIModule** result);

// Builds a module over |info| (which must outlive it), AddRef'ed in
// |*result|. NS_ERROR_NULL_POINTER for a null argument; NS_ERROR_INVALID_ARG
// for a version other than NS_MODULEINFO_VERSION; the module constructor's
// failure. Any thread.
nsresult NS_NewGenericModule2(const nsModuleInfo* info, nsIModule** result);

#endif  // PLATFORM_NSIMODULE_H_
