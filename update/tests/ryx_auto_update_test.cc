// RyxAutoUpdate: the proxy text from the preferences, the check address and
// period from the bundles, and the dialogs shown on the user-interface
// thread through its pumped queue.
#include "update/ryx_auto_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_info.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "platform/string_bundle_service.h"
#include "platform/system_name.h"
#include "platform/ui_thread_queue.h"
#include "testing/wait_until.h"
#include "update/tests/watcher_test_support.h"

namespace {

using update_test::Publish;
using update_test::WriteFile;
using watcher_test::WatcherEnvironment;

class ProxyStringTest : public ::testing::Test {
 protected:
  // Installs the preferences service anew for each test, so no value carries over. The branch puts
  // its prefix before each name: "useProxy" is stored as "application.settings.useProxy".
  void SetUp() override {
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    ASSERT_TRUE(prefs);
    ASSERT_EQ(prefs->GetBranch("application.settings.", getter_AddRefs(branch_)), NS_OK);
  }
  void TearDown() override { PreferencesService::Uninstall(); }

  nsCOMPtr<nsIPrefBranch> branch_;
};

// The form is user:password@host:port. The user name decides whether credentials appear: a
// password alone is dropped, while a user without a password keeps the colon, as in "u:@h:8080".
// Port 0 leaves nothing after the colon. Without a host, or with the switch off, the text is
// empty. The password goes in unescaped.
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
    // All five preferences are written for each case, so none keeps a value from the case before.
    branch_->SetBoolPref("useProxy", c.use_proxy);
    branch_->SetCharPref("proxyUsername", nsCString(c.user));
    branch_->SetCharPref("proxyPassword", nsCString(c.password));
    branch_->SetCharPref("proxyHost", nsCString(c.host));
    branch_->SetIntPref("proxyPort", c.port);
    EXPECT_EQ(RyxAutoUpdate::GetProxyString(), c.expected);
  }
}

// Three states give an empty text: nothing set, a host without the switch, and no preferences
// service at all.
TEST_F(ProxyStringTest, NoneWithoutThePreferencesOrTheSwitch) {
  EXPECT_EQ(RyxAutoUpdate::GetProxyString(), "");
  branch_->SetCharPref("proxyHost", nsCString("h"));
  EXPECT_EQ(RyxAutoUpdate::GetProxyString(), "");
  PreferencesService::Uninstall();
  EXPECT_EQ(RyxAutoUpdate::GetProxyString(), "");
}

// Records each dialog and answers from a script (then the second button).
class FakePromptService : public nsIPromptService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // What one call showed and on which thread, so tests can check that dialogs leave the watcher's
  // thread.
  struct Dialog {
    std::u16string title, text, yes, no;
    uint32_t flags;
    std::thread::id thread;
  };

  // Stores the button index in *pressed: 0 is the first button, "Yes" in these tests, and 1 the
  // second. Parameters without a name are ignored.
  NS_IMETHOD ConfirmEx(nsISupports*, const PRUnichar* title, const PRUnichar* text, uint32_t flags,
                       const PRUnichar* button0, const PRUnichar* button1, const PRUnichar*,
                       const PRUnichar*, bool*, int32_t* pressed) override {
    std::lock_guard<std::mutex> hold(lock);
    dialogs.push_back({title, text, button0, button1, flags, std::this_thread::get_id()});
    // With no answer left the dialog counts as declined, so an unexpected extra dialog ends a
    // watcher instead of keeping it going.
    if (answers.empty()) {
      *pressed = 1;
    } else {
      *pressed = answers.front();
      answers.pop_front();
    }
    return NS_OK;
  }
  size_t count() {
    std::lock_guard<std::mutex> hold(lock);
    return dialogs.size();
  }

  // Guards the dialogs and the answers. Tests touch both directly only before the launch or after
  // the watcher has ended.
  std::mutex lock;
  std::vector<Dialog> dialogs;
  std::deque<int32_t> answers;

 private:
  // Private, so the object can be destroyed only through its reference count and never by a plain
  // delete or at the end of a scope.
  ~FakePromptService() override = default;
};

NS_IMPL_QUERY_INTERFACE(FakePromptService, nsIPromptService)

class RyxAutoUpdateTest : public WatcherEnvironment {
 protected:
  // Installs every service that the updater reads: preferences for the locale, application info
  // for the version, the prompt service, the system name and the string bundles. The defaults
  // describe a complete setup, from which single tests then take parts away.
  void SetUp() override {
    WatcherEnvironment::SetUp();
    ASSERT_EQ(PreferencesService::Install(), NS_OK);
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    nsCOMPtr<nsIPrefBranch> defaults;
    // The address takes its locale from the default branch, so en-US is set here and must win over
    // the user's fr-FR below.
    ASSERT_EQ(prefs->GetDefaultBranch("general.useragent.", getter_AddRefs(defaults)), NS_OK);
    defaults->SetCharPref("locale", nsCString("en-US"));
    // A value the user set is not the one the address takes.
    nsCOMPtr<nsIPrefBranch> user;
    ASSERT_EQ(prefs->GetBranch("general.useragent.", getter_AddRefs(user)), NS_OK);
    user->SetCharPref("locale", nsCString("fr-FR"));
    ASSERT_EQ(AppInfo::Install("Ryx", "2.0.1"), NS_OK);
    prompt_ = new FakePromptService;
    ASSERT_EQ(ServiceManager::RegisterInstance(NS_PROMPTSERVICE_CONTRACTID, prompt_.get()), NS_OK);
    SystemName::SetForTesting("Darwin");
    chrome_ = dir_.File("chrome");
    WriteSettings("check_url=https://h/u\ncheck_url_internal=https://h/i/\ncheck_per=3600\n");
  }

  // The updater goes first, because destroying it ends its watcher, which may still be using the
  // services removed after it.
  void TearDown() override {
    update_.reset();
    SystemName::Reset();
    ServiceManager::UnregisterService(NS_PROMPTSERVICE_CONTRACTID);
    AppInfo::Uninstall();
    StringBundleService::Uninstall();
    PreferencesService::Uninstall();
    WatcherEnvironment::TearDown();
  }

  // Writes both bundles and makes a new bundle service read them.
  void WriteSettings(const std::string& global) {
    ASSERT_EQ(
        system(("mkdir -p '" + chrome_ + "/ryx/content' '" + chrome_ + "/ryx/locale'").c_str()), 0);
    // The check address and period live in the global bundle, while button labels and dialog texts
    // live in the ryx one.
    WriteFile(chrome_ + "/ryx/content/global.properties", global);
    WriteFile(chrome_ + "/ryx/locale/ryx.properties",
              "autoupdate_yes=Yes\nautoupdate_no=No\n"
              "autoupdate_checking_error_title=Update check\n"
              "autoupdate_checking_error_text=The check failed. Keep checking?\n"
              "autoupdate_available_title=Update\n"
              "autoupdate_available_text=An update is ready.\n");
    ASSERT_EQ(StringBundleService::Install(chrome_), NS_OK);
  }

  // A new RyxAutoUpdate launched; the lines printed meanwhile in *printed
  // when given.
  bool Launch(bool internal, const std::string& url, std::string* printed = nullptr) {
    // Order matters: the old updater is destroyed, which ends its watcher, then the shared watcher
    // state is cleared, and only then is a new updater made. A launch is refused while an earlier
    // watcher's state remains.
    update_.reset();
    NsprBasedAutoUpdate::ResetForTesting();
    update_.reset(new RyxAutoUpdate);
    // Capturing starts after the constructor has run, so *printed holds nothing that the
    // constructor wrote.
    if (printed) testing::internal::CaptureStderr();
    nsString override_url;
    CopyASCIItoUTF16(url, override_url);
    const bool launched = update_->LaunchUpdateWatcher(internal, override_url);
    if (printed) *printed = testing::internal::GetCapturedStderr();
    return launched;
  }

  std::string chrome_;
  nsCOMPtr<FakePromptService> prompt_;
  std::unique_ptr<RyxAutoUpdate> update_;
};

TEST_F(RyxAutoUpdateTest, CheckAddresses) {
  struct Case {
    const char* system;
    bool internal;
    const char* override_url;
    const char* expected;
  };
  const Case cases[] = {
      {"Darwin", false, "", "https://h/u/2.0.1/mac/en-US/update.txt"},
      {"Darwin", true, "", "https://h/i/2.0.1/mac/vosk/update.txt"},
      {"Windows_NT", false, "", "https://h/u/2.0.1/win32/en-US/update.txt"},
      {"Linux", false, "https://h/x.txt", "https://h/x.txt"},
      {"Linux", false, "http://127.0.0.1:1/x.txt", "http://127.0.0.1:1/x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    SystemName::SetForTesting(c.system);
    ASSERT_TRUE(Launch(c.internal, c.override_url));
    // The pointer is asserted before it is followed below, so a launch without a watcher fails the
    // test instead of crashing it.
    ASSERT_NE(NsprBasedAutoUpdate::watcher(), nullptr);
    EXPECT_EQ(NsprBasedAutoUpdate::watcher()->check_url, c.expected);
    EXPECT_EQ(NsprBasedAutoUpdate::watcher()->period, 3600);
  }
}

// Removes one requirement at a time and restores it before the next where needed, so each refusal
// has a single cause and its own message.
TEST_F(RyxAutoUpdateTest, IncompleteSettingsStartNoWatcher) {
  std::string printed;
  // Without an override Linux gets no check address, and the launch is refused with a warning.
  SystemName::SetForTesting("Linux");
  EXPECT_FALSE(Launch(false, "", &printed));
  EXPECT_EQ(printed, "Warning! Not launching autoupdater! Ignore me at your extreme peril!!!\n");
  EXPECT_EQ(NsprBasedAutoUpdate::watcher(), nullptr);
  SystemName::SetForTesting("Darwin");

  // Missing application info, which supplies the version, is refused without any message.
  AppInfo::Uninstall();
  EXPECT_FALSE(Launch(false, "", &printed));
  EXPECT_EQ(printed, "");
  ASSERT_EQ(AppInfo::Install("Ryx", "2.0.1"), NS_OK);

  WriteSettings("check_url=\ncheck_per=3600\n");
  EXPECT_FALSE(Launch(false, "", &printed));
  EXPECT_EQ(printed, "No ping url specified in properties.\n");

  // An override replaces only the address: the launch still fails when the properties bundle
  // cannot be read.
  StringBundleService::Uninstall();
  EXPECT_FALSE(Launch(false, "http://h/x.txt", &printed));
  EXPECT_EQ(printed, "Error getting ryx properties bundle.\n");
  EXPECT_EQ(NsprBasedAutoUpdate::watcher(), nullptr);
}

// The reply names the package to run: a check address where anyone on the
// path could answer starts no watcher.
TEST_F(RyxAutoUpdateTest, APlainCheckAddressOffThisMachineStartsNoWatcher) {
  // In the second address the host is h, since the text before '@' is user information. Comparing
  // only the start of the address would take it for the loopback one. The third uses neither HTTP
  // nor HTTPS.
  for (const char* url : {"http://h/x.txt", "http://127.0.0.1@h/x.txt", "file:///tmp/x.txt"}) {
    SCOPED_TRACE(url);
    std::string printed;
    EXPECT_FALSE(Launch(false, url, &printed));
    EXPECT_EQ(printed.rfind("Refusing the update check address ", 0), 0u) << printed;
    // The first line break is also the last character, so exactly one line was printed.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    EXPECT_EQ(NsprBasedAutoUpdate::watcher(), nullptr);
  }
  // An address from the settings meets the same refusal as an override. The message shows it fully
  // built, so the test is made on the final address.
  WriteSettings("check_url=http://h/u\ncheck_per=3600\n");
  std::string printed;
  EXPECT_FALSE(Launch(false, "", &printed));
  EXPECT_EQ(printed.rfind("Refusing the update check address http://h/u/2.0.1/mac/", 0), 0u)
      << printed;
  EXPECT_EQ(NsprBasedAutoUpdate::watcher(), nullptr);
}

// Text that is not a number and a missing entry both give 90000, each with its own message. Zero
// is a valid number: it is raised to 60 without a message, and 7200 passes unchanged.
TEST_F(RyxAutoUpdateTest, CheckPeriods) {
  struct Case {
    const char* settings;
    int period;
    const char* printed;
  };
  const Case cases[] = {
      {"check_url=https://h/u\ncheck_per=abc\n", 90000,
       "Invalid update check period.  Using default.\n"},
      {"check_url=https://h/u\n", 90000, "No update check period.  Using default.\n"},
      {"check_url=https://h/u\ncheck_per=0\n", 60, ""},
      {"check_url=https://h/u\ncheck_per=7200\n", 7200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteSettings(c.settings);
    std::string printed;
    ASSERT_TRUE(Launch(false, "", &printed));
    // The watcher's own lines may follow.
    EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
    // An empty expected text is a prefix of anything, so the check above proves nothing for the
    // quiet cases. This one demands that "period" be printed exactly when a message is expected.
    EXPECT_EQ(printed.find("period") == std::string::npos, *c.printed == '\0') << printed;
    EXPECT_EQ(NsprBasedAutoUpdate::watcher()->period, c.period);
  }
}

TEST_F(RyxAutoUpdateTest, DialogsRunOnTheUserInterfaceThread) {
  FakeService service;
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(Publish(&service, {{"path", "/u.txt"}, {"status", 503}, {"body", "down"}}));
  // Button indexes: the first failed check is answered with "Yes" and followed by a pause, the
  // second with "No".
  prompt_->answers = {0, 1};
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Launch(false, service.base_url() + "/u.txt"));
  // Pumping runs the waiting dialogs on this thread. Without it the watcher would stay blocked in
  // its first one.
  ASSERT_TRUE(PumpUntil([] { return NsprBasedAutoUpdate::HasEnded(); }));
  const std::string printed = testing::internal::GetCapturedStderr();
  // The first answer kept watching, the second ended the watcher.
  ASSERT_EQ(prompt_->count(), 2u);
  const auto& dialog = prompt_->dialogs[0];
  EXPECT_EQ(dialog.title, u"Update check");
  EXPECT_EQ(dialog.text, u"The check failed. Keep checking?");
  EXPECT_EQ(dialog.yes, u"Yes");
  EXPECT_EQ(dialog.no, u"No");
  EXPECT_EQ(dialog.flags, 0x7F7Fu);
  EXPECT_EQ(dialog.thread, std::this_thread::get_id());
  // One pause of 3600 s, taken in 100 steps of 36 s, lies between the two dialogs.
  EXPECT_EQ(clock_.steps().size(), 100u);
  // The body of the failed reply is printed directly before the error line.
  EXPECT_NE(printed.find("down\nError occurred while checking for updates.\n"), std::string::npos)
      << printed;
}

// Destroying the updater must abort the watcher's wait for the dialog. If it waited for the dialog
// to be answered, both threads would block, since this one does not run the queue.
TEST_F(RyxAutoUpdateTest, DestroyedWhileItsDialogWaits) {
  FakeService service;
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(Publish(&service, {{"path", "/u.txt"}, {"status", 503}}));
  ASSERT_TRUE(Launch(false, service.base_url() + "/u.txt"));
  // Nothing pumps: the dialog never shows while the watcher waits for it.
  ASSERT_TRUE(WaitUntil([] { return UiThreadQueue::WaitingCalls() > 0; },
                        "the watcher's wait for its dialog"));
  // Destruction happens on another thread so that this one can put a limit on it.
  auto destroyed = std::async(std::launch::async, [&] { update_.reset(); });
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(NsprBasedAutoUpdate::HasEnded());
  // The aborted call never reached the prompt service.
  EXPECT_EQ(prompt_->count(), 0u);
}

// The constructor looks up the prompt service and reports its absence, so the service is removed
// before the object is made. ShowDialog then returns false, while OnDownloadComplete still returns
// true and so does not depend on a dialog's answer.
TEST_F(RyxAutoUpdateTest, WithoutAPromptServiceEveryDialogAnswersNo) {
  ServiceManager::UnregisterService(NS_PROMPTSERVICE_CONTRACTID);
  testing::internal::CaptureStderr();
  RyxAutoUpdate update;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Could not initialize proxy to prompt service.\n");
  EXPECT_FALSE(update.ShowDialog(u"autoupdate_available_title", u"autoupdate_available_text"));
  EXPECT_TRUE(update.OnDownloadComplete());
}

}  // namespace
