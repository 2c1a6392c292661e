// A real store with one account for export tests, and readers of what an
// export wrote.
#ifndef EXCHANGE_TESTS_EXPORT_TEST_SUPPORT_H_
#define EXCHANGE_TESTS_EXPORT_TEST_SUPPORT_H_

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/local_file.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"

namespace export_test {

// An unopenable file and an empty one both come back as an empty string, so a test that must tell
// them apart asks Exists first. Binary mode keeps the bytes as written, which matters for zip
// output.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the command's own exit code, so 0 means success. A shell killed by a signal, or one that
// could not be started, has no exit code and gives -1.
inline int RunShell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The three hide-deleted preferences set for the life of the object.
class HidingPreferences {
 public:
  // Install must come first, because the service looked up next is the one it puts in place. The
  // branch prefixes each name, so the first preference set is
  // "application.settings.hideDeletedCampaigns".
  HidingPreferences() {
    EXPECT_EQ(NS_OK, PreferencesService::Install());
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    nsCOMPtr<nsIPrefBranch> branch;
    EXPECT_EQ(NS_OK, prefs->GetBranch("application.settings.", getter_AddRefs(branch)));
    for (const char* name :
         {"hideDeletedCampaigns", "hideDeletedAdGroups", "hideDeletedCreatives"}) {
      EXPECT_EQ(NS_OK, branch->SetBoolPref(name, true));
    }
  }
  ~HidingPreferences() { PreferencesService::Uninstall(); }
  HidingPreferences(const HidingPreferences&) = delete;
  HidingPreferences& operator=(const HidingPreferences&) = delete;
};

// Each test gets its own temporary folder and store. SetUp leaves a transaction open, so the Add
// methods write into it. Commit has to come before anything reads the files from outside, as a
// copy of them would lack the pending rows. Parents are added before their children, because a
// child looks up its parent's service id in service_ids_.
class StoreFixture : public testing::Test {
 protected:
  // The store's account file is named after this number: the import fixture copies "ryx_5150.db"
  // by that literal name, so the two must change together.
  static constexpr int64_t kCustomerId = 5150;

  void SetUp() override {
    std::string pattern = testing::TempDir() + "export_XXXXXX";
    // mkdtemp replaces the X's in the buffer itself, so it needs a writable string, and the
    // folder's real name is known only afterwards.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(kCustomerId);
    ASSERT_GE(db_->statements()->InsertAccount(&account), 0);
    // Read after the insert, since the row's login id is known only once the account is stored.
    // Tests use it to select the same account in a copy of the store.
    login_id_ = account.login_id();
    db_->SetCurrentAccount(login_id_);
    ASSERT_NE(nullptr, RawConnections::Account(*db_));
    db_->Begin();
  }

  // Runs even when SetUp stopped at a failed assertion. db_ may then still be null, which delete
  // accepts. The store is deleted before its folder, so it does not outlive its files.
  void TearDown() override {
    delete db_;
    RunShell("rm -rf '" + dir_ + "'");
  }

  // Commits the rows added since SetUp, or since the last Begin.
  void Commit() { ASSERT_TRUE(db_->TryEnd(false)); }
  void Begin() { db_->Begin(); }

  int32_t AddCampaign(const std::string& name, int64_t budget, int32_t status = 0,
                      State state = NORMAL, int32_t targeting = 0) {
    RyxCampaignItem campaign;
    // One counter serves every kind, so service ids depend on the order of all adds. After three
    // campaigns (100, 101, 102) the first ad group gets 203, not 200. Adding a row early in a
    // fixture shifts the ids of those after it.
    campaign.set_campaign_id(100 + next_++);
    campaign.set_name(name);
    campaign.set_daily_budget(budget);
    campaign.set_status(status);
    campaign.set_state(state);
    campaign.set_targeting(targeting);
    int32_t id = campaign.Insert(db_->statements());
    // The kind is part of the key because a campaign and an ad group can have the same local id in
    // their separate tables.
    service_ids_[{0, id}] = campaign.campaign_id();
    return id;
  }

  int32_t AddAdGroup(int32_t campaign, const std::string& name, int64_t max_cpc, int32_t status = 0,
                     State state = NORMAL, int64_t max_cpm = 0) {
    RyxAdGroupItem ad_group;
    ad_group.set_ad_group_id(200 + next_++);
    ad_group.set_local_campaign_id(campaign);
    // A campaign that AddCampaign did not make is missing from the map, and the lookup then
    // quietly yields service id 0 instead of failing.
    ad_group.set_campaign_id(service_ids_[{0, campaign}]);
    ad_group.set_name(name);
    ad_group.set_max_cpc(max_cpc);
    ad_group.set_max_cpm(max_cpm);
    ad_group.set_status(status);
    ad_group.set_state(state);
    int32_t id = ad_group.Insert(db_->statements());
    service_ids_[{1, id}] = ad_group.ad_group_id();
    return id;
  }

  // |ad_group| -1 makes a campaign-level keyword of |campaign|.
  int32_t AddKeyword(int32_t campaign, int32_t ad_group, const std::string& text,
                     int32_t match_type, bool negative, int64_t max_cpc, State state = NORMAL) {
    RyxKeywordItem keyword;
    keyword.set_criterion_id(300 + next_++);
    keyword.set_local_ad_group_id(ad_group);
    // A row has one local parent and the other is -1. With an ad group given, |campaign| is
    // ignored.
    keyword.set_local_campaign_id(ad_group < 0 ? campaign : -1);
    if (ad_group < 0) {
      keyword.set_campaign_id(service_ids_[{0, campaign}]);
    } else {
      keyword.set_ad_group_id(service_ids_[{1, ad_group}]);
    }
    keyword.set_campaign_negative(ad_group < 0);
    keyword.set_text(text);
    keyword.set_match_type(match_type);
    // Taken from the caller even for a campaign-level keyword, so such calls pass true themselves.
    // AddWebsite derives it instead.
    keyword.set_negative(negative);
    keyword.set_max_cpc(max_cpc);
    keyword.set_state(state);
    return keyword.Insert(db_->statements());
  }

  int32_t AddWebsite(int32_t campaign, int32_t ad_group, const std::string& url, int64_t max_cpm,
                     State state = NORMAL) {
    RyxWebsiteItem website;
    website.set_criterion_id(400 + next_++);
    website.set_local_ad_group_id(ad_group);
    website.set_local_campaign_id(ad_group < 0 ? campaign : -1);
    if (ad_group < 0) {
      website.set_campaign_id(service_ids_[{0, campaign}]);
    } else {
      website.set_ad_group_id(service_ids_[{1, ad_group}]);
    }
    website.set_campaign_negative(ad_group < 0);
    // Campaign-level websites are negative and those in an ad group are not, so there is no
    // parameter for it.
    website.set_negative(ad_group < 0);
    website.set_url(url);
    website.set_max_cpm(max_cpm);
    website.set_state(state);
    return website.Insert(db_->statements());
  }

  // Only the headline, status and state vary. The other texts are fixed, so tests tell creatives
  // apart by headline.
  int32_t AddCreative(int32_t ad_group, const std::string& headline, int32_t status = 0,
                      State state = NORMAL) {
    RyxCreativeItem creative;
    creative.set_creative_id(500 + next_++);
    creative.set_local_ad_group_id(ad_group);
    creative.set_ad_group_id(service_ids_[{1, ad_group}]);
    creative.set_headline(headline);
    creative.set_description1("Line one");
    creative.set_description2("Line two");
    creative.set_display_url("shop.example");
    creative.set_destination_url("https://shop.example/");
    creative.set_status(status);
    creative.set_state(state);
    return creative.Insert(db_->statements());
  }

  // The name is resolved inside the test's folder, so whatever is written there goes away with
  // TearDown. The file need not exist yet, as when it is the target of an export.
  nsCOMPtr<nsIFile> File(const std::string& name) {
    nsCOMPtr<nsIFile> file;
    EXPECT_EQ(NS_OK, NS_NewNativeLocalFile(nsCString(dir_ + "/" + name), getter_AddRefs(file)));
    return file;
  }

  // The stored row |id| of the kind.
  template <class Item>
  std::unique_ptr<Item> Stored(int32_t id) {
    // The local id set here is the key the read goes by. If no row is found the test is marked
    // failed but goes on, and the caller still gets a non-null item.
    std::unique_ptr<Item> item(new Item());
    item->set_local_id(id);
    EXPECT_TRUE(item->FillFromLocalId(db_->statements()));
    return item;
  }

  bool Exists(const std::string& name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }

  // The folder's entries other than the store's own files.
  std::string OtherFiles() {
    std::string listing;
    DIR* dir = opendir(dir_.c_str());
    // A folder that cannot be opened gives an empty listing, the same as one with nothing else in
    // it. Entries come in the order readdir gives them, which is not sorted.
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
      std::string name = entry->d_name;
      // The prefix covers "ryx.db" and "ryx_5150.db", but also hides an export that a test names
      // "ryx_out.zip".
      if (name == "." || name == ".." || name.compare(0, 3, "ryx") == 0) continue;
      listing += name + "\n";
    }
    if (dir) closedir(dir);
    return listing;
  }

  std::string dir_;
  Database* db_ = nullptr;
  int32_t login_id_ = -1;
  int next_ = 0;
  // Service ids by (0 campaign, 1 ad group) and local id.
  std::map<std::pair<int, int32_t>, int32_t> service_ids_;
};

}  // namespace export_test

#endif  // EXCHANGE_TESTS_EXPORT_TEST_SUPPORT_H_
