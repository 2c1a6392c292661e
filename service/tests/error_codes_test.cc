#include "service/error_codes.h"

#include <gtest/gtest.h>

#include <set>

#include "envH.h"

namespace {

TEST(ErrorCodesTest, TableFoldsEachFaultCodeOnce) {
  std::set<int> seen;
  for (const auto& pair : ErrorCodes::error_table) {
    EXPECT_TRUE(seen.insert(pair[0]).second) << "fault code " << pair[0] << " twice";
    EXPECT_LE(pair[0], ErrorCodes::kMaxServiceCode);
  }
  EXPECT_EQ(seen.size(), 76u);
}

TEST(ErrorCodesTest, CanonicalizeFaultCode) {
  ErrorCodes::Init();
  const struct {
    int fault;
    int canonical;
  } cases[] = {
      {21, 0},  {126, 0},  {2, 1},     {131, 1},   {88, 1},  {32, 18},  {130, 42}, {48, 46},
      {105, 95}, {57, 56}, {79, 76},   {80, 75},   {107, 106},
      // Not in the table: unchanged.
      {65, 65}, {87, 87},  {122, 122}, {121, 121}, {5, 5},   {17, 17},  {0, 0},    {-5, -5},
      {1, 1},   {46, 46},
      // Above the service's range.
      {132, 199}, {100000, 199},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodes::CanonicalizeFaultCode(c.fault), c.canonical) << "fault " << c.fault;
  }
}

// A context whose last call ended in a SOAP fault carrying |code| in its
// detail, or no detail at all when |code| is null.
class FaultContext {
 public:
  explicit FaultContext(const int* code) : soap_(soap_new()) {
    soap_->fault = soap_new_SOAP_ENV__Fault(soap_);
    if (!code) return;
    soap_->fault->detail = soap_new_SOAP_ENV__Detail(soap_);
    soap_->fault->detail->fault = soap_new_ns1__ApiException(soap_);
    soap_->fault->detail->fault->code = *code;
  }
  ~FaultContext() {
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
  }
  struct soap* get() { return soap_; }

 private:
  struct soap* soap_;
};

TEST(ErrorCodesTest, TranslateSoapResult) {
  ErrorCodes::Init();
  struct soap* plain = soap_new();
  const struct {
    int status;
    int code;
  } cases[] = {
      {SOAP_OK, -1},      {SOAP_EOF, 200},        {SOAP_TCP_ERROR, 200}, {407, 200},
      {SOAP_EOM, 202},    {SOAP_SSL_ERROR, 202},  {SOAP_TYPE, 202},      {SOAP_TAG_MISMATCH, 202},
      {SOAP_SVR_FAULT, 202}, {SOAP_CLI_FAULT, 202}, {500, 202},
      // A fault status without any fault read.
      {SOAP_FAULT, 202},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodes::TranslateSoapResult(c.status, plain), c.code) << "status " << c.status;
  }
  soap_free(plain);
  EXPECT_EQ(ErrorCodes::TranslateSoapResult(SOAP_FAULT, nullptr), 202);

  const int kFolded = 48, kUnknown = 140, kThrottled = 87;
  EXPECT_EQ(ErrorCodes::TranslateSoapResult(SOAP_FAULT, FaultContext(&kFolded).get()), 46);
  EXPECT_EQ(ErrorCodes::TranslateSoapResult(SOAP_FAULT, FaultContext(&kUnknown).get()), 199);
  EXPECT_EQ(ErrorCodes::TranslateSoapResult(SOAP_FAULT, FaultContext(&kThrottled).get()), 87);
  EXPECT_EQ(ErrorCodes::TranslateSoapResult(SOAP_FAULT, FaultContext(nullptr).get()), 202);
  // Only the service's own fault status reads the detail.
  EXPECT_EQ(ErrorCodes::TranslateSoapResult(SOAP_SVR_FAULT, FaultContext(&kFolded).get()), 202);
}

TEST(ErrorCodesTest, PostBailout) {
  const std::set<int> bail = {1,  4,  9,  17, 42, 43, 58, 62,  63,  65,  66,
                              67, 84, 85, 86, 87, 89, 108, 199, 200, 201, 202};
  for (int code = -1; code <= 210; ++code) {
    EXPECT_EQ(ErrorCodes::PostBailout(code), bail.count(code) == 1) << "code " << code;
  }
}

}  // namespace
