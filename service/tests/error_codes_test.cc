#include "service/error_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "envH.h"

namespace {

// The folding as the service documents it, group by group; every fault
// code of the table must be listed here with its canonical code.
const struct {
  int canonical;
  std::vector<int> faults;
} kFolding[] = {
    {0, {21, 126}},
    {1, {2,  3,  6,  8,  12, 13, 15, 19, 20, 22, 23, 24, 25, 26, 27,  28,  29,  30,  31,
         33, 38, 39, 41, 44, 45, 64, 72, 73, 83, 88, 90, 91, 94, 110, 115, 116, 125, 131}},
    {18, {32, 40, 112, 127, 128}},
    {42, {109, 114, 117, 118, 119, 129, 130}},
    {46, {47, 48, 49, 50, 51, 52, 53, 54}},
    {95, {96, 97, 98, 99, 100, 101, 102, 103, 104, 105}},
    {56, {57}},
    {76, {77, 78, 79}},
    {75, {80}},
    {106, {107}},
};

TEST(ErrorCodesTest, TableHoldsEveryPairOnceInGroupOrder) {
  std::vector<std::pair<int, int>> expected;
  for (const auto& group : kFolding) {
    for (int fault : group.faults) expected.emplace_back(fault, group.canonical);
  }
  ASSERT_EQ(expected.size(), static_cast<size_t>(ErrorCodes::kErrorTableSize));
  std::vector<std::pair<int, int>> table;
  for (const auto& pair : ErrorCodes::error_table) table.emplace_back(pair[0], pair[1]);
  EXPECT_EQ(table, expected);
}

TEST(ErrorCodesTest, CanonicalizeFaultCode) {
  ErrorCodes::Init();
  std::set<int> folded;
  for (const auto& group : kFolding) {
    for (int fault : group.faults) {
      EXPECT_EQ(ErrorCodes::CanonicalizeFaultCode(fault), group.canonical) << "fault " << fault;
      folded.insert(fault);
    }
  }
  // Every other code up to the service's highest is returned unchanged,
  // the canonical codes themselves among them; above it, 199.
  for (int code = -5; code <= ErrorCodes::kMaxServiceCode; ++code) {
    if (folded.count(code) == 0) {
      EXPECT_EQ(ErrorCodes::CanonicalizeFaultCode(code), code) << "code " << code;
    }
  }
  for (int code : {132, 199, 100000}) {
    EXPECT_EQ(ErrorCodes::CanonicalizeFaultCode(code), ErrorCodes::kUnknownFault) << code;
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
  struct soap* get() {
    return soap_;
  }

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
      {SOAP_OK, -1},
      {SOAP_EOF, 200},
      {SOAP_TCP_ERROR, 200},
      {407, 200},
      {SOAP_EOM, 202},
      {SOAP_SSL_ERROR, 202},
      {SOAP_TYPE, 202},
      {SOAP_TAG_MISMATCH, 202},
      {SOAP_SVR_FAULT, 202},
      {SOAP_CLI_FAULT, 202},
      {500, 202},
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
  // The service's codes that stop a run, and the store's own failures.
  const std::set<int> bail = {1,  4,  9,  17,  42,  43,  58,  62,  63,  65,  66,  67,  84, 85,
                              86, 87, 89, 108, 199, 200, 201, 202, 210, 211, 212, 213, 214};
  for (int code = -1; code <= 600; ++code) {
    EXPECT_EQ(ErrorCodes::PostBailout(code), bail.count(code) == 1) << "code " << code;
  }
}

}  // namespace
