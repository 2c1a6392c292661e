// A profile folder with the runtime services the application object looks
// up, made fresh for each test and removed after it, and the store's hooks
// installed as the component installs them where it is loaded.
#ifndef APP_TESTS_APP_TEST_SUPPORT_H_
#define APP_TESTS_APP_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/work_hooks.h"
#include "app/wryx_application.h"
#include "interfaces/WIRyxLoginHandler.h"
#include "platform/directory_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"

namespace app_test {

// A login handler that fails without a message of its own; registered, it
// turns internal mode on.
class FailingLoginHandler : public WIRyxLoginHandler {
  NS_DECL_THREADSAFE_ISUPPORTS
 public:
  NS_IMETHOD Login(const nsAString&, const nsAString&, nsAString&, nsACString&) override {
    return NS_ERROR_FAILURE;
  }

 private:
  ~FailingLoginHandler() override = default;
};
inline NS_IMPL_QUERY_INTERFACE(FailingLoginHandler, WIRyxLoginHandler)

    class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "app-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    profile_ = pattern;
    ASSERT_EQ(DirectoryService::Install(), NS_OK);
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    nsCOMPtr<nsIDirectoryService> directories =
        do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
    directories->SetPath(NS_APP_USER_PROFILES_LOCAL_ROOT_DIR, nsCString(profile_));
    WRyxApplication::ResetForTesting();
    WorkHooks::Install();
  }
  void TearDown() override {
    WorkHooks::Remove();
    WRyxApplication::ResetForTesting();
    PreferencesService::Uninstall();
    DirectoryService::Uninstall();
    std::system(("rm -rf '" + profile_ + "'").c_str());
  }

  std::string profile_;
};

}  // namespace app_test

#endif  // APP_TESTS_APP_TEST_SUPPORT_H_
