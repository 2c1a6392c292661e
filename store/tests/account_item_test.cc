/*
 * Checks how AccountItem takes over account information from the service, copies itself and resets
 * itself. InfoBuilder supplies the service's structure and frees what a test hangs into it, so the
 * tests allocate elements with new and leave the deleting to it. The first two tests load such a
 * structure over an account with values already set, to show which are replaced and which stay.
 * The others cover the ownership of the current interval and what Init resets.
 */
#include "store/items/account_item.h"

#include <gtest/gtest.h>

#include <string>

#include "asH.h"

namespace {

// Account information as the service sends it; every element optional.
struct InfoBuilder {
  InfoBuilder() { info.soap = nullptr; }
  ~InfoBuilder() {
    // Deleting null does nothing, so absent elements need no check; those present must come from
    // new.
    delete info.currencyCode;
    delete info.billingAddress;
    delete info.primaryAddress;
    delete info.emailPromotionsPreferences;
    delete info.languagePreference;
    delete info.timeZoneId;
    delete info.timeZoneEffectiveDate;
    delete info.customerId;
    delete info.descriptiveName;
    delete info.termsAndConditions;
    delete info.primaryBusinessCategory;
    delete info.defaultAdsCoverage;
  }
  static as::ns1__Address* Address(const char* company) {
    auto* address = new as::ns1__Address();
    address->companyName = company;
    return address;
  }
  as::ns1__AccountInfo info;
};

TEST(AccountItemTest, SetFromSoapReadsEveryElement) {
  InfoBuilder b;
  b.info.currencyCode = new std::string("EUR");
  b.info.languagePreference = new std::string("de");
  b.info.timeZoneId = new std::string("Europe/Berlin");
  // Too large for 32 bits, as is the customer id below, so a narrowed copy would not compare
  // equal.
  b.info.timeZoneEffectiveDate = new LONG64(1700000000123LL);
  b.info.customerId = new LONG64(9876543210LL);
  b.info.descriptiveName = new std::string("Shoes");
  b.info.termsAndConditions = new std::string("ignored");
  b.info.primaryBusinessCategory = new std::string("Retail");
  // Two different companies, so the check below shows that the primary address wins.
  b.info.primaryAddress = InfoBuilder::Address("Primary Ltd");
  b.info.billingAddress = InfoBuilder::Address("Billing Ltd");
  b.info.emailPromotionsPreferences = new as::ns1__EmailPromotionsPreferences();
  b.info.emailPromotionsPreferences->promotionsEnabled = true;
  b.info.defaultAdsCoverage = new as::ns1__CoverageType();
  // The opposite of its value in a fresh account, so the check can tell that it was read.
  b.info.defaultAdsCoverage->optInContentNetwork = false;
  b.info.defaultAdsCoverage->optInSearchNetwork = true;

  AccountItem account;
  account.Init("a@example.com");
  // Set before the load, so the checks at the end can show that SetFromSoap leaves these alone.
  account.set_local_id(4);
  account.set_login_id(6);
  account.set_has_updates(UPDATES_RECENT);
  account.set_last_download(77);
  account.SetFromSoap(&b.info);

  EXPECT_EQ(account.customer_id(), 9876543210LL);
  EXPECT_EQ(account.currency_code(), "EUR");
  EXPECT_EQ(account.language_preference(), "de");
  EXPECT_EQ(account.time_zone_id(), "Europe/Berlin");
  EXPECT_EQ(account.time_zone_effective_date(), 1700000000123LL);
  EXPECT_EQ(account.description(), "Shoes");
  EXPECT_EQ(account.primary_business_category(), "Retail");
  EXPECT_EQ(account.company_name(), "Primary Ltd");
  EXPECT_TRUE(account.promotions_enabled());
  EXPECT_FALSE(account.opt_in_content());
  EXPECT_TRUE(account.opt_in_search());
  // What the service does not know stays.
  EXPECT_EQ(account.local_id(), 4);
  EXPECT_EQ(account.login_id(), 6);
  EXPECT_EQ(account.account_email(), "a@example.com");
  EXPECT_EQ(account.has_updates(), UPDATES_RECENT);
  EXPECT_EQ(account.last_download(), 77u);
}

TEST(AccountItemTest, SetFromSoapWithAbsentElements) {
  struct Case {
    const char* primary;  // null: no primary address
    const char* billing;  // null: no billing address
    const char* expected;
  };
  // The primary company wins when it has text; a missing address and an empty name both fall back
  // to the billing one. With neither, the name ends empty and not as the "old" set below.
  const Case cases[] = {
      {nullptr, "X", "X"},    {"", "X", "X"},    {"P", "X", "P"},
      {nullptr, nullptr, ""}, {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    InfoBuilder b;
    if (c.primary) b.info.primaryAddress = InfoBuilder::Address(c.primary);
    if (c.billing) b.info.billingAddress = InfoBuilder::Address(c.billing);
    AccountItem account;
    account.set_company_name("old");
    account.set_currency_code("USD");
    account.set_customer_id(5);
    account.set_time_zone_effective_date(9);
    account.set_promotions_enabled(true);
    account.SetFromSoap(&b.info);
    EXPECT_EQ(account.company_name(), c.expected);
    // Absent texts empty, absent numbers reset, absent choices kept.
    EXPECT_EQ(account.currency_code(), "");
    EXPECT_EQ(account.customer_id(), -1);
    EXPECT_EQ(account.time_zone_effective_date(), 0);
    // The two opt-in choices were not set in this test, so true is their starting value.
    EXPECT_TRUE(account.opt_in_content());
    EXPECT_TRUE(account.opt_in_search());
    EXPECT_TRUE(account.promotions_enabled());
  }
}

TEST(AccountItemTest, CopiesOwnTheirInterval) {
  AccountItem none;
  AccountItem copy_of_none(none);
  EXPECT_EQ(copy_of_none.current_interval(), nullptr);

  auto* original = new AccountItem;
  // The account takes the interval over; nothing in this test deletes it directly.
  original->set_current_interval(new StatsIntervalItem(3, 20240101, 20240131, -1, true));
  original->current_interval()->set_interval_id(8);
  AccountItem copy(*original);
  ASSERT_NE(copy.current_interval(), nullptr);
  // Equal content at another address means the copy has an interval of its own.
  EXPECT_NE(copy.current_interval(), original->current_interval());
  EXPECT_EQ(*copy.current_interval(), *original->current_interval());

  // Assignment replaces the interval the target had, including with none.
  AccountItem assigned;
  assigned.set_current_interval(new StatsIntervalItem(1, 1, 2, 3, false));
  assigned = none;
  EXPECT_EQ(assigned.current_interval(), nullptr);
  assigned = *original;
  // Freed before the checks, so a copy that shared the interval would now read freed memory.
  delete original;
  ASSERT_NE(assigned.current_interval(), nullptr);
  EXPECT_EQ(assigned.current_interval()->interval_id(), 8);
  EXPECT_EQ(copy.current_interval()->end_date(), 20240131);
}

TEST(AccountItemTest, InitResetsIdsAndChoicesButKeepsTexts) {
  AccountItem account;
  account.set_local_id(1);
  account.set_customer_id(2);
  account.set_login_id(3);
  account.set_opt_in_content(false);
  account.set_in_db(true);
  account.set_description("kept");
  account.set_account_email("old@example.com");
  // A null address keeps the old one, while the ids go to -1 and the opt-in choice back to true.
  account.Init(nullptr);
  EXPECT_EQ(account.local_id(), -1);
  EXPECT_EQ(account.customer_id(), -1);
  EXPECT_EQ(account.login_id(), -1);
  EXPECT_TRUE(account.opt_in_content());
  EXPECT_FALSE(account.in_db());
  EXPECT_EQ(account.description(), "kept");
  EXPECT_EQ(account.account_email(), "old@example.com");
  account.Init("new@example.com");
  EXPECT_EQ(account.account_email(), "new@example.com");
}

}  // namespace
