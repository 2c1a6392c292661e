// Every text the update path reads must be in the bundles the host ships:
// a missing one would show an empty dialog or drop the check settings.
#include <gtest/gtest.h>

#include <string>

#include "platform/nsCOMPtr.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/string_bundle_service.h"
#include "update/ryx_auto_update.h"

namespace {

const char kGlobalBundle[] = "chrome://ryx/content/global.properties";
const char kLocaleBundle[] = "chrome://ryx/locale/ryx.properties";

class HostBundlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StringBundleService::Install(std::string(RYX_HOST_RESOURCES) + "/chrome"), NS_OK);
  }
  void TearDown() override { StringBundleService::Uninstall(); }

  // The text of |key| in the bundle at |url|; false when it cannot be read.
  static bool Read(const char* url, const PRUnichar* key, nsString* text) {
    nsCOMPtr<nsIStringBundleService> bundles =
        do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
    nsCOMPtr<nsIStringBundle> bundle;
    if (!bundles || NS_FAILED(bundles->CreateBundle(url, getter_AddRefs(bundle))) || !bundle) {
      return false;
    }
    PRUnichar* value = nullptr;
    if (NS_FAILED(bundle->GetStringFromName(key, &value)) || !value) return false;
    text->assign(value);
    nsMemory::Free(value);
    return true;
  }
};

TEST_F(HostBundlesTest, HoldsEveryUpdateDialogText) {
  const PRUnichar* const keys[] = {
      u"autoupdate_yes",
      u"autoupdate_no",
      u"autoupdate_available_title",
      u"autoupdate_available_text",
      u"autoupdate_checking_error_title",
      u"autoupdate_checking_error_text",
      u"autoupdate_download_error_title",
      u"autoupdate_download_error_text",
      u"autoupdate_verification_error_title",
      u"autoupdate_verification_error_text",
      u"autoupdate_install_error_title",
      u"autoupdate_install_error_text",
  };
  for (const PRUnichar* key : keys) {
    nsString text;
    EXPECT_TRUE(Read(kLocaleBundle, key, &text)) << NS_ConvertUTF16toUTF8(key).get();
    EXPECT_FALSE(text.empty()) << NS_ConvertUTF16toUTF8(key).get();
  }
}

// The host has no update server: both addresses are present and empty, so
// the watcher refuses to start instead of guessing one, and the period is a
// number of seconds.
TEST_F(HostBundlesTest, HoldsTheCheckSettingsWithoutAnAddress) {
  nsString url, internal_url, period;
  ASSERT_TRUE(Read(kGlobalBundle, RyxAutoUpdate::kPingUrlKey, &url));
  ASSERT_TRUE(Read(kGlobalBundle, RyxAutoUpdate::kPingInternalUrlKey, &internal_url));
  ASSERT_TRUE(Read(kGlobalBundle, RyxAutoUpdate::kPingPerKey, &period));
  EXPECT_TRUE(url.empty());
  EXPECT_TRUE(internal_url.empty());
  const nsCString seconds = NS_ConvertUTF16toUTF8(period);
  EXPECT_FALSE(seconds.empty());
  EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos) << seconds.get();
}

}  // namespace
