// The application object hands out the accounts' upload operations: the
// store's live one or one resumed from or begun on the saved state, over a
// real main file with the upload work's hooks installed as the component
// installs them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/wryx_application.h"
#include "interfaces/WIRyxUploadOperation.h"
#include "items/wryx_account_info.h"
#include "platform/nsCOMPtr.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/items/upload_state.h"

namespace {

// What GetUploadOperation gave: its result, and the type of the operation
// handed out (-1 for none).
struct Answer {
  nsresult result;
  int16_t type;
  bool operator==(const Answer& other) const {
    return result == other.result && type == other.type;
  }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << std::hex << static_cast<uint32_t>(answer.result) << std::dec << " type "
             << answer.type;
}

class UploadOperationSlotTest : public app_test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    app_ = new WRyxApplication();
    AccountItem record;
    record.Init("owner@example.com");
    record.set_customer_id(5150);
    ASSERT_GE(db()->statements()->InsertAccount(&record), 0);
    account_ = new WRyxAccountInfo(db(), &record);
    account_local_id_ = record.local_id();
    db()->SetCurrentAccount(record.login_id());
  }
  void TearDown() override {
    // Operations go before the store they are registered with.
    for (auto& operation : handed_out_) operation->Finish();
    handed_out_.clear();
    account_ = nullptr;
    app_ = nullptr;
    ProfileTest::TearDown();
  }

  Database* db() { return app_->database(); }

  Answer Get(WIRyxAccountInfo* account, int16_t kind) {
    nsCOMPtr<WIRyxUploadOperation> operation;
    Answer answer{app_->GetUploadOperation(account, kind, getter_AddRefs(operation)), -1};
    if (operation) {
      operation->GetType(&answer.type);
      handed_out_.push_back(operation);
    }
    return answer;
  }

  nsCOMPtr<WRyxApplication> app_;
  nsCOMPtr<WIRyxAccountInfo> account_;
  int32_t account_local_id_ = -1;
  std::vector<nsCOMPtr<WIRyxUploadOperation>> handed_out_;
};

TEST_F(UploadOperationSlotTest, BadRequestsHandOutNothing) {
  nsCOMPtr<WIRyxUploadOperation> operation;
  EXPECT_EQ(app_->GetUploadOperation(nullptr, UPLOAD_OP_POST, getter_AddRefs(operation)),
            NS_ERROR_NULL_POINTER);
  EXPECT_EQ(app_->GetUploadOperation(account_, UPLOAD_OP_POST, nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(Get(account_, 3), (Answer{NS_ERROR_INVALID_ARG, -1}));
  EXPECT_EQ(Get(account_, -1), (Answer{NS_ERROR_INVALID_ARG, -1}));

  // An account the store does not hold: only the look-up succeeds.
  AccountItem unstored;
  unstored.Init("new@example.com");
  nsCOMPtr<WIRyxAccountInfo> stranger = new WRyxAccountInfo(db(), &unstored);
  EXPECT_EQ(Get(stranger, UPLOAD_OP_ANY), (Answer{NS_OK, -1}));
  EXPECT_EQ(Get(stranger, UPLOAD_OP_POST), (Answer{NS_ERROR_INVALID_ARG, -1}));
  EXPECT_EQ(Get(stranger, UPLOAD_OP_VALIDATE), (Answer{NS_ERROR_INVALID_ARG, -1}));
  EXPECT_EQ(db()->upload_operation(account_local_id_), nullptr);
}

TEST_F(UploadOperationSlotTest, TheLiveOperationAnswersForItsKindOnly) {
  EXPECT_EQ(Get(account_, UPLOAD_OP_ANY), (Answer{NS_OK, -1})) << "nothing saved, nothing live";

  EXPECT_EQ(Get(account_, UPLOAD_OP_POST), (Answer{NS_OK, UPLOAD_OP_POST}));
  ASSERT_NE(db()->upload_operation(account_local_id_), nullptr) << "it registered itself";
  // While the upload lives, validation is refused and the look-up finds it.
  EXPECT_EQ(Get(account_, UPLOAD_OP_VALIDATE), (Answer{NS_ERROR_UNEXPECTED, -1}));
  EXPECT_EQ(Get(account_, UPLOAD_OP_ANY), (Answer{NS_OK, UPLOAD_OP_POST}));
  EXPECT_EQ(Get(account_, UPLOAD_OP_POST), (Answer{NS_OK, UPLOAD_OP_POST}));

  // Closed, it makes room for the other kind.
  handed_out_.front()->Finish();
  EXPECT_EQ(db()->upload_operation(account_local_id_), nullptr);
  EXPECT_EQ(Get(account_, UPLOAD_OP_VALIDATE), (Answer{NS_OK, UPLOAD_OP_VALIDATE}));
  EXPECT_EQ(Get(account_, UPLOAD_OP_POST), (Answer{NS_ERROR_UNEXPECTED, -1}));
  EXPECT_EQ(Get(account_, UPLOAD_OP_ANY), (Answer{NS_OK, UPLOAD_OP_VALIDATE}));
}

TEST_F(UploadOperationSlotTest, ASavedOperationIsResumed) {
  UploadState saved(UPLOAD_OP_VALIDATE, UPLOAD_PAUSED, 202, false, 12);
  ASSERT_EQ(db()->statements()->UpdateAccountUploadState(account_local_id_, &saved), 0);
  EXPECT_EQ(Get(account_, UPLOAD_OP_POST), (Answer{NS_ERROR_UNEXPECTED, -1}))
      << "a saved validation is not turned into an upload";
  EXPECT_EQ(Get(account_, UPLOAD_OP_ANY), (Answer{NS_OK, UPLOAD_OP_VALIDATE}));
  int16_t status = -1;
  handed_out_.back()->GetStatus(&status);
  EXPECT_EQ(status, UPLOAD_PAUSED);
}

}  // namespace
