// The component library loaded from its file, the way the runtime loads it:
// the module description, registration, and the three factories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interfaces/WIRyxApplication.h"
#include "interfaces/WIRyxMacMenuCorrector.h"
#include "interfaces/WIRyxRegExpHolder.h"
#include "interfaces/default_regexp.h"
#include "interfaces/ryx_iids.h"
#include "platform/category_manager.h"
#include "platform/component_manager.h"
#include "platform/directory_service.h"
#include "platform/generic_module.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsICommandLineHandler.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/nspr.h"
#include "platform/preferences_service.h"

#include <prlink.h>

namespace {

// The ids are copied into constants so that they can be compared with the module's table and
// listed in a loop.
const nsCID kApplicationCid = RYX_APPLICATION_CID;
const nsCID kZipWriterCid = RYX_ZIPWRITER_CID;
const nsCID kMenuCorrectorCid = RYX_MACMENUCORRECTOR_CID;

// Gives each test a temporary profile, the four platform services and the library's entry point.
// Registering the library with the component manager is left to the tests that need it.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "module-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer. The final name is copied to profile_ afterwards.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    profile_ = pattern;
    ASSERT_EQ(DirectoryService::Install(), NS_OK);
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    ASSERT_EQ(CategoryManager::Install(), NS_OK);
    ASSERT_EQ(ComponentManager::Install(), NS_OK);
    nsCOMPtr<nsIDirectoryService> dirs =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    // The profile directory is set before any component is created, so that an application made by
    // a test finds the temporary directory.
    dirs->SetPath(NS_APP_USER_PROFILES_LOCAL_ROOT_DIR, nsCString(profile_));
    library_ = PR_LoadLibrary(RYX_COMPONENT_LIBRARY);
    ASSERT_NE(library_, nullptr);
    // The entry point is looked up by its plain symbol name, and the cast has to agree with the
    // signature the library exports.
    get_module_ = reinterpret_cast<nsGetModuleProc>(PR_FindFunctionSymbol(library_, "NSGetModule"));
    ASSERT_NE(get_module_, nullptr);
  }
  void TearDown() override {
    // The services go in the reverse order of their installation, and the profile directory is
    // removed last.
    ComponentManager::Uninstall();
    CategoryManager::Uninstall();
    PreferencesService::Uninstall();
    DirectoryService::Uninstall();
    std::system(("rm -rf '" + profile_ + "'").c_str());
  }

  // Asks the entry point directly, without the component manager, so a test can look at the module
  // even before registration.
  nsCOMPtr<nsIModule> Module() {
    nsCOMPtr<nsIModule> module;
    EXPECT_EQ(get_module_(nullptr, nullptr, getter_AddRefs(module)), NS_OK);
    return module;
  }
  std::string HandlerEntry() {
    nsCOMPtr<nsICategoryManager> categories =
        do_GetService<nsICategoryManager>(NS_CATEGORYMANAGER_CONTRACTID);
    char* value = nullptr;
    if (NS_FAILED(categories->GetCategoryEntry(NS_COMMANDLINE_HANDLER_CATEGORY, "m-ryx", &value)))
      return "<none>";
    // The category manager hands over an allocated text, which is copied before it is freed.
    std::string text(value);
    nsMemory::Free(value);
    return text;
  }

  std::string profile_;
  PRLibrary* library_ = nullptr;
  nsGetModuleProc get_module_ = nullptr;
};

TEST_F(ModuleTest, DescriptionNamesTheThreeComponents) {
  nsCOMPtr<nsIModule> module = Module();
  ASSERT_TRUE(module);
  // The cast relies on the library building its module as a GenericModule, and it gives access to
  // the static table behind it.
  const nsModuleInfo* info = static_cast<GenericModule*>(module.get())->info();
  EXPECT_EQ(info->version, 0x00015000u);
  EXPECT_STREQ(info->module_name, "RYX");
  ASSERT_EQ(info->count, 3u);
  // The order of the table matters to this file: the registration test takes entry 0 as the one
  // that carries the hooks.
  EXPECT_EQ(info->components[0].cid, kApplicationCid);
  EXPECT_EQ(info->components[1].cid, kZipWriterCid);
  EXPECT_EQ(info->components[2].cid, kMenuCorrectorCid);
  EXPECT_STREQ(info->components[0].contract_id, "@ryx.example/ryx/RyxApplication;1");
  EXPECT_STREQ(info->components[1].contract_id, "@ryx.example/ryx/ZipWriter;1");
  EXPECT_STREQ(info->components[2].contract_id, "@ryx.example/ryx/RyxMacMenuCorrector;1");
  EXPECT_STREQ(info->components[0].description, "RYX Application");
  EXPECT_EQ(info->ctor, nullptr);
  EXPECT_EQ(info->dtor, nullptr);
}

TEST_F(ModuleTest, RegistrationEntersOneCommandLineHandler) {
  nsCOMPtr<ComponentManager> manager = ComponentManager::Get();
  ASSERT_EQ(manager->LoadComponentLibrary(RYX_COMPONENT_LIBRARY), NS_OK);
  // The module is now registered a second time, through its entry point instead of its file. The
  // category must still hold a single entry.
  ASSERT_EQ(manager->RegisterStaticModule(get_module_), NS_OK);
  EXPECT_EQ(HandlerEntry(), RYX_APPLICATION_CONTRACTID);
  nsCOMPtr<nsICategoryManager> categories =
      do_GetService<nsICategoryManager>(NS_CATEGORYMANAGER_CONTRACTID);
  EXPECT_EQ(categories->Entries(NS_COMMANDLINE_HANDLER_CATEGORY).size(), 1u);

  nsCOMPtr<nsIModule> module = Module();
  EXPECT_EQ(module->UnregisterSelf(manager, nullptr, ""), NS_OK);
  EXPECT_EQ(HandlerEntry(), "<none>");
  // Removing an entry that is already gone also counts as success.
  EXPECT_EQ(module->UnregisterSelf(manager, nullptr, ""), NS_OK);

  // Without a category manager the hooks fail.
  CategoryManager::Uninstall();
  // The hooks are called straight from the table, since they need no manager or path to reach the
  // missing category manager. TearDown uninstalls that service once more, which has to be
  // harmless.
  const nsModuleInfo* info = static_cast<GenericModule*>(module.get())->info();
  EXPECT_EQ(info->components[0].register_self(nullptr, nullptr, "", "", &info->components[0]),
            NS_ERROR_FAILURE);
  EXPECT_EQ(info->components[0].unregister_self(nullptr, nullptr, "", &info->components[0]),
            NS_ERROR_FAILURE);
}

TEST_F(ModuleTest, FactoriesRefuseAggregationAndForeignInterfaces) {
  nsCOMPtr<ComponentManager> manager = ComponentManager::Get();
  ASSERT_EQ(manager->LoadComponentLibrary(RYX_COMPONENT_LIBRARY), NS_OK);
  // This object serves only as a non-null outer, which is enough to make a factory refuse.
  nsCOMPtr<nsISupports> outer = new DefaultRegExp();
  // None of the three components implements this interface, so each must answer that it has no
  // such interface.
  const nsIID foreign = NS_GET_IID(nsICategoryManager);
  for (const nsCID& cid : {kApplicationCid, kZipWriterCid, kMenuCorrectorCid}) {
    SCOPED_TRACE(cid.ToString());
    // The result starts as a non-null dummy, so the null check below proves that the factory
    // cleared it on failure.
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(manager->CreateInstance(cid, outer, NS_GET_IID(nsISupports), &result),
              NS_ERROR_NO_AGGREGATION);
    EXPECT_EQ(result, nullptr);
    result = reinterpret_cast<void*>(1);
    EXPECT_EQ(manager->CreateInstance(cid, nullptr, foreign, &result), NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(result, nullptr);
    // The plain request must succeed after both refusals, which shows that a refused call leaves
    // the factory usable.
    nsCOMPtr<nsISupports> made;
    EXPECT_EQ(manager->CreateInstance(cid, nullptr, NS_GET_IID(nsISupports),
                                      reinterpret_cast<void**>(getter_AddRefs(made))),
              NS_OK);
    EXPECT_TRUE(made);
  }
  nsCOMPtr<WIRyxMacMenuCorrector> corrector;
  ASSERT_EQ(manager->CreateInstance(kMenuCorrectorCid, nullptr, NS_GET_IID(WIRyxMacMenuCorrector),
                                    reinterpret_cast<void**>(getter_AddRefs(corrector))),
            NS_OK);
  // SetUp installs no string bundle service, and the call still has to report success.
  EXPECT_EQ(corrector->CorrectMenuItems(), NS_OK);
}

TEST_F(ModuleTest, InstancesAreNewButTheServiceIsShared) {
  nsCOMPtr<ComponentManager> manager = ComponentManager::Get();
  // The contract ids used below can be resolved only after the library has been registered.
  ASSERT_EQ(manager->LoadComponentLibrary(RYX_COMPONENT_LIBRARY), NS_OK);
  nsCOMPtr<WIRyxApplication> first, second;
  ASSERT_EQ(manager->CreateInstanceByContractID(RYX_APPLICATION_CONTRACTID, nullptr,
                                                NS_GET_IID(WIRyxApplication),
                                                reinterpret_cast<void**>(getter_AddRefs(first))),
            NS_OK);
  ASSERT_EQ(manager->CreateInstanceByContractID(RYX_APPLICATION_CONTRACTID, nullptr,
                                                NS_GET_IID(WIRyxApplication),
                                                reinterpret_cast<void**>(getter_AddRefs(second))),
            NS_OK);
  EXPECT_NE(first.get(), second.get());

  nsCOMPtr<WIRyxApplication> service = do_GetService<WIRyxApplication>(RYX_APPLICATION_CONTRACTID);
  ASSERT_TRUE(service);
  // The second lookup returns a temporary reference, and only the addresses are compared. Equal
  // addresses mean that both lookups reached one shared object.
  EXPECT_EQ(service.get(), do_GetService<WIRyxApplication>(RYX_APPLICATION_CONTRACTID).get());
  EXPECT_NE(service.get(), first.get());

  // Local validation reaches the user interface's expression through the
  // service's holder face.
  nsCOMPtr<WIRyxRegExpHolder> holder = do_GetService<WIRyxRegExpHolder>(RYX_APPLICATION_CONTRACTID);
  ASSERT_TRUE(holder);
  nsCOMPtr<WIRyxRegExp> none;
  // Before SetRegExp the holder reports an error and does not hand out a null expression as
  // success.
  EXPECT_EQ(holder->GetRegExp(getter_AddRefs(none)), NS_ERROR_UNEXPECTED);
  nsCOMPtr<WIRyxRegExp> regexp = new DefaultRegExp();
  ASSERT_EQ(service->SetRegExp(regexp), NS_OK);
  // The refused null must not disturb the expression set just before, which the next lookup
  // confirms.
  EXPECT_EQ(service->SetRegExp(nullptr), NS_ERROR_INVALID_ARG);
  nsCOMPtr<WIRyxRegExp> found;
  ASSERT_EQ(holder->GetRegExp(getter_AddRefs(found)), NS_OK);
  EXPECT_EQ(found.get(), regexp.get());
  nsCOMPtr<nsICommandLineHandler> handler =
      do_GetService<nsICommandLineHandler>(RYX_APPLICATION_CONTRACTID);
  ASSERT_TRUE(handler);
  // Drops the shared application before TearDown takes away the preference and directory services.
  ServiceManager::UnregisterService(RYX_APPLICATION_CONTRACTID);
}

}  // namespace
