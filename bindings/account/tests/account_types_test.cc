// Compile-time and offline checks of the generated account binding: every
// record, enumeration and operation exists under its contract name.

#include <type_traits>

#include <gtest/gtest.h>

#include "asAccountProxy.h"
#include "asH.h"

namespace {

template <typename Request, typename Response>
using ProxyMethod = int (as::Account::*)(Request *, Response *);

TEST(AccountBindingTypes, OperationsExistWithContractSignatures) {
  ProxyMethod<as::_ns1__createBrovantAccount, as::_ns1__createBrovantAccountResponse> create =
      &as::Account::__ns1__createBrovantAccount;
  ProxyMethod<as::_ns1__setLoginInfo, as::_ns1__setLoginInfoResponse> set_login =
      &as::Account::__ns1__setLoginInfo;
  ProxyMethod<as::_ns1__getCreditCard, as::_ns1__getCreditCardResponse> get_card =
      &as::Account::__ns1__getCreditCard;
  ProxyMethod<as::_ns1__getClientAccounts, as::_ns1__getClientAccountsResponse> get_clients =
      &as::Account::__ns1__getClientAccounts;
  ProxyMethod<as::_ns1__getAccountInfo, as::_ns1__getAccountInfoResponse> get_info =
      &as::Account::__ns1__getAccountInfo;
  ProxyMethod<as::_ns1__updateAccountInfo, as::_ns1__updateAccountInfoResponse> update_info =
      &as::Account::__ns1__updateAccountInfo;
  EXPECT_TRUE(create && set_login && get_card && get_clients && get_info && update_info);

  // The stubs, each (context, endpoint, action, request, response).
  int (*stub)(struct soap *, const char *, const char *, as::_ns1__getAccountInfo *,
              as::_ns1__getAccountInfoResponse *) = &as::soap_call___ns1__getAccountInfo;
  EXPECT_NE(stub, nullptr);
  EXPECT_NE(&as::soap_call___ns1__createBrovantAccount, nullptr);
  EXPECT_NE(&as::soap_call___ns1__setLoginInfo, nullptr);
  EXPECT_NE(&as::soap_call___ns1__getCreditCard, nullptr);
  EXPECT_NE(&as::soap_call___ns1__getClientAccounts, nullptr);
  EXPECT_NE(&as::soap_call___ns1__updateAccountInfo, nullptr);
}

TEST(AccountBindingTypes, ProxyWithoutContextAnswersEom) {
  as::Account proxy;
  ASSERT_NE(proxy.soap, nullptr);
  EXPECT_EQ(proxy.soap->namespaces, as_namespaces);
  EXPECT_STREQ(proxy.soap_endpoint_url,
               ("https://" RYX_TEST_SERVICE_HOST "/api/brovant/v7/AccountService"));
  soap_free(proxy.soap);
  proxy.soap = nullptr;
  as::_ns1__getAccountInfo request;
  as::_ns1__getAccountInfoResponse response;
  EXPECT_EQ(proxy.__ns1__getAccountInfo(&request, &response), SOAP_EOM);
}

}  // namespace
