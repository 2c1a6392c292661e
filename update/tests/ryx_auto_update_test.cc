// RyxAutoUpdate's settings: the proxy text from the preferences.
#include "update/ryx_auto_update.h"

#include <gtest/gtest.h>

#include "platform/nsCOMPtr.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"

namespace {

class ProxyStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    ASSERT_TRUE(prefs);
    ASSERT_EQ(prefs->GetBranch("application.settings.", getter_AddRefs(branch_)), NS_OK);
  }
  void TearDown() override { PreferencesService::Uninstall(); }

  nsCOMPtr<nsIPrefBranch> branch_;
};

TEST_F(ProxyStringTest, BuiltFromThePreferences) {
  struct Case {
    bool use_proxy;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* expected;
  };
  const Case cases[] = {
      {true, "u", "p", "h", 8080, "u:p@h:8080"},
      {true, "u", "", "h", 8080, "u:@h:8080"},
      {true, "", "p", "h", 8080, "h:8080"},
      {true, "", "", "p", 0, "p:"},
      {true, "u", "p", "", 8080, ""},
      {false, "u", "p", "h", 8080, ""},
      {true, "u", "p@q:r", "h", 1, "u:p@q:r@h:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    branch_->SetBoolPref("useProxy", c.use_proxy);
    branch_->SetCharPref("proxyUsername", nsCString(c.user));
    branch_->SetCharPref("proxyPassword", nsCString(c.password));
    branch_->SetCharPref("proxyHost", nsCString(c.host));
    branch_->SetIntPref("proxyPort", c.port);
    EXPECT_EQ(RyxAutoUpdate::GetProxyString(), c.expected);
  }
}

TEST_F(ProxyStringTest, NoneWithoutThePreferencesOrTheSwitch) {
  EXPECT_EQ(RyxAutoUpdate::GetProxyString(), "");
  branch_->SetCharPref("proxyHost", nsCString("h"));
  EXPECT_EQ(RyxAutoUpdate::GetProxyString(), "");
  PreferencesService::Uninstall();
  EXPECT_EQ(RyxAutoUpdate::GetProxyString(), "");
}

}  // namespace
