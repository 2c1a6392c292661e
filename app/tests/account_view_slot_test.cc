// The application object hands out the account tree of its store.
#include <gtest/gtest.h>

#include "app/tests/app_test_support.h"
#include "app/wryx_application.h"
#include "interfaces/WIRyxAccountView.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"

namespace {

class AccountViewSlotTest : public app_test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    app_ = new WRyxApplication();
  }
  void TearDown() override {
    app_ = nullptr;
    ProfileTest::TearDown();
  }

  nsCOMPtr<WRyxApplication> app_;
};

TEST_F(AccountViewSlotTest, GivesATreeOfTheCurrentAccount) {
  EXPECT_EQ(app_->PrepareAccountView(nullptr), NS_ERROR_NULL_POINTER);

  AccountItem record;
  record.Init("1234567890");
  record.set_customer_id(555);
  ASSERT_GE(app_->database()->statements()->InsertAccount(&record), 0);
  app_->database()->SetCurrentAccount(record.login_id());
  const int32_t account_id = app_->database()->account().local_id();
  ASSERT_GE(account_id, 0);

  nsCOMPtr<nsITreeView> view;
  ASSERT_EQ(app_->PrepareAccountView(getter_AddRefs(view)), NS_OK);
  ASSERT_TRUE(view);
  int32_t count = 0;
  ASSERT_EQ(view->GetRowCount(&count), NS_OK);
  EXPECT_EQ(count, 1);
  nsString name;
  ASSERT_EQ(view->GetCellText(0, nullptr, name), NS_OK);
  EXPECT_EQ(NS_ConvertUTF16toUTF8(name), "123-456-7890");

  nsCOMPtr<WIRyxAccountView> scriptable = do_QueryInterface<WIRyxAccountView>(view);
  ASSERT_TRUE(scriptable);
  int32_t id = -2;
  ASSERT_EQ(scriptable->GetLocalId(0, &id), NS_OK);
  EXPECT_EQ(id, account_id);
}

}  // namespace
