// Objects the application hands out that cannot be allocated give
// NS_ERROR_OUT_OF_MEMORY and leak nothing; a string bundle that answers
// without a text relabels nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "app/tests/app_test_support.h"
#include "app/wryx_application.h"
#include "app/wryx_mac_menu_corrector.h"
#include "platform/menu_hook.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/database.h"
#include "store/items/statements.h"

namespace {

class AllocationFailureTest : public app_test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    app_ = new WRyxApplication();
    for (const char* email : {"a@example.com", "b@example.com", "c@example.com"}) {
      AccountItem record;
      record.Init(email);
      record.set_customer_id(static_cast<int64_t>(email[0]));
      ASSERT_GE(app_->database()->statements()->InsertAccount(&record), 0);
    }
  }
  void TearDown() override {
    app_ = nullptr;
    ProfileTest::TearDown();
  }
  nsCOMPtr<WRyxApplication> app_;
};

TEST_F(AllocationFailureTest, AccountObjectsThatCannotBeMadeFailTheCall) {
  // The third of three records fails: the two made are released with the
  // array (the leak check of the sanitizer build sees any that stays).
  for (int allowed : {0, 2}) {
    SCOPED_TRACE(allowed);
    WRyxApplication::LimitAccountInfoAllocationsForTesting(allowed);
    uint32_t count = 7;
    WIRyxAccountInfo** accounts = reinterpret_cast<WIRyxAccountInfo**>(&count);
    EXPECT_EQ(app_->GetAccounts(&count, &accounts), NS_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(accounts, nullptr);
  }
  WRyxApplication::LimitAccountInfoAllocationsForTesting(0);
  nsCOMPtr<WIRyxAccountInfo> current;
  EXPECT_EQ(app_->GetCurrentAccount(getter_AddRefs(current)), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(current, nullptr);

  WRyxApplication::LimitAccountInfoAllocationsForTesting(-1);
  uint32_t count = 0;
  WIRyxAccountInfo** accounts = nullptr;
  ASSERT_EQ(app_->GetAccounts(&count, &accounts), NS_OK);
  EXPECT_EQ(count, 3u);
  for (uint32_t i = 0; i < count; ++i) accounts[i]->Release();
  nsMemory::Free(accounts);
}

// A bundle that reports success without a text, for one key.
class SilentBundle : public nsIStringBundle {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  NS_IMETHOD GetStringFromName(const PRUnichar* name, PRUnichar** result) override {
    const std::u16string key(name);
    *result = nullptr;
    if (key == u"macquitlabel") return NS_OK;  // no text
    if (key != u"machidelabel") return NS_ERROR_FAILURE;
    static const char16_t kText[] = u"Hide";
    *result = static_cast<PRUnichar*>(nsMemory::Clone(kText, sizeof(kText)));
    return NS_OK;
  }
  NS_IMETHOD GetStringFromID(int32_t, PRUnichar** result) override {
    *result = nullptr;
    return NS_ERROR_FAILURE;
  }
  NS_IMETHOD FormatStringFromName(const PRUnichar*, const PRUnichar**, uint32_t,
                                  PRUnichar** result) override {
    *result = nullptr;
    return NS_ERROR_FAILURE;
  }

 private:
  ~SilentBundle() override = default;
};
NS_IMPL_QUERY_INTERFACE(SilentBundle, nsIStringBundle)

class SilentBundleService : public nsIStringBundleService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  NS_IMETHOD CreateBundle(const char*, nsIStringBundle** result) override {
    nsCOMPtr<nsIStringBundle> bundle = new SilentBundle();
    *result = bundle.forget();
    return NS_OK;
  }

 private:
  ~SilentBundleService() override = default;
};
NS_IMPL_QUERY_INTERFACE(SilentBundleService, nsIStringBundleService)

class RecordingMenus : public MenuHook::Menus {
 public:
  bool FindItemWithCommand(uint32_t command_id, MenuHook::MenuRef* menu, uint16_t* index) override {
    *menu = &menu_;
    *index = static_cast<uint16_t>(command_id & 0xff);
    return true;
  }
  bool SetItemText(MenuHook::MenuRef, uint16_t index, const nsAString& text) override {
    texts_[index] = text;
    return true;
  }
  std::map<uint16_t, std::u16string> texts_;
  int menu_ = 0;
};

TEST(MenuBundleWithoutTextTest, ARowWithoutATextIsSkipped) {
  RecordingMenus menus;
  MenuHook::SetForTesting(&menus);
  nsCOMPtr<nsIStringBundleService> service = new SilentBundleService();
  ASSERT_EQ(ServiceManager::RegisterInstance(NS_STRINGBUNDLE_CONTRACTID, service.get()), NS_OK);
  nsCOMPtr<WIRyxMacMenuCorrector> corrector = new WRyxMacMenuCorrector();
  EXPECT_EQ(corrector->CorrectMenuItems(), NS_OK);
  ServiceManager::UnregisterService(NS_STRINGBUNDLE_CONTRACTID);
  MenuHook::SetForTesting(nullptr);
  const std::map<uint16_t, std::u16string> expected = {
      {static_cast<uint16_t>(MenuHook::CommandId("hide") & 0xff), u"Hide"}};
  EXPECT_EQ(menus.texts_, expected);
}

}  // namespace
