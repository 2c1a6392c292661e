/*
 * Checks the menu corrector against a fake application menu kept in memory and a label file
 * written to a temporary directory. A test writes the properties file, installs the string bundle
 * service on that directory and then runs the corrector, which finds items through the fake and
 * sets their texts on it. The fake and the bundle service are reached through process-wide hooks,
 * so SetUp and TearDown have to install and remove them in pairs. The results are read from the
 * texts and the call count that the fake records.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "app/wryx_mac_menu_corrector.h"
#include "platform/menu_hook.h"
#include "platform/nsCOMPtr.h"
#include "platform/string_bundle_service.h"

namespace {

// An application menu holding the standard items at the usual places, and
// a record of every text set.
class FakeMenus : public MenuHook::Menus {
 public:
  bool FindItemWithCommand(uint32_t command_id, MenuHook::MenuRef* menu, uint16_t* index) override {
    auto found = items_.find(command_id);
    // An unknown command leaves both out parameters unwritten, so a caller may use them only after
    // true.
    if (found == items_.end()) return false;
    *menu = &app_menu_;
    *index = found->second;
    return true;
  }
  bool SetItemText(MenuHook::MenuRef menu, uint16_t index, const nsAString& text) override {
    // The menu reference is just the address of app_menu_. Any other reference is refused and not
    // counted in sets_.
    if (menu != &app_menu_) return false;
    texts_[index] = text;
    ++sets_;
    return true;
  }

  // Index 3 has no command here, so the corrector has to reach the services item without looking
  // it up.
  std::map<uint32_t, uint16_t> items_ = {{MenuHook::CommandId("pref"), 1},
                                         {MenuHook::CommandId("hide"), 5},
                                         {MenuHook::CommandId("hido"), 6},
                                         {MenuHook::CommandId("shal"), 7},
                                         {MenuHook::CommandId("quit"), 9}};
  std::map<uint16_t, std::u16string> texts_;
  int sets_ = 0;
  int app_menu_ = 0;
};

class MacMenuCorrectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/menu-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(std::system(("mkdir -p " + root_ + "/ryx/locale").c_str()), 0);
    MenuHook::SetForTesting(&menus_);
  }
  void TearDown() override {
    // The hook holds a plain pointer to menus_, which dies with the fixture, so it is cleared
    // first.
    MenuHook::SetForTesting(nullptr);
    StringBundleService::Uninstall();
    std::system(("rm -rf " + root_).c_str());
  }
  void WriteBundle(const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Install runs.
    std::ofstream(root_ + "/ryx/locale/ryx.properties") << text;
    ASSERT_EQ(StringBundleService::Install(root_), NS_OK);
  }
  nsresult Correct() {
    nsCOMPtr<WIRyxMacMenuCorrector> corrector = new WRyxMacMenuCorrector();
    return corrector->CorrectMenuItems();
  }

  std::string root_;
  FakeMenus menus_;
};

const char kAllLabels[] =
    "macpreferenceslabel=Settings\nmachidelabel=Hide RYX\nmachideotherslabel=Hide Rest\n"
    "macshowalllabel=Show Everything\nmacquitlabel=Leave\nmacserviceslabel=Helpers\n";

TEST_F(MacMenuCorrectorTest, RelabelsEveryItemAndIsRepeatable) {
  WriteBundle(kAllLabels);
  ASSERT_EQ(Correct(), NS_OK);
  std::map<uint16_t, std::u16string> expected = {{1, u"Settings"},        {3, u"Helpers"},
                                                 {5, u"Hide RYX"},        {6, u"Hide Rest"},
                                                 {7, u"Show Everything"}, {9, u"Leave"}};
  EXPECT_EQ(menus_.texts_, expected);
  ASSERT_EQ(Correct(), NS_OK);
  EXPECT_EQ(menus_.texts_, expected);
  // Six labels set on each of two runs make 12, so the second run writes every text again.
  EXPECT_EQ(menus_.sets_, 12);
}

TEST_F(MacMenuCorrectorTest, MissingServicesLabelSkipsOnlyThatItem) {
  WriteBundle(
      "macpreferenceslabel=P\nmachidelabel=H\nmachideotherslabel=O\n"
      "macshowalllabel=S\nmacquitlabel=Q\n");
  ASSERT_EQ(Correct(), NS_OK);
  EXPECT_EQ(menus_.texts_.count(3), 0u);
  EXPECT_EQ(menus_.sets_, 5);
}

TEST_F(MacMenuCorrectorTest, ServicesUntouchedWhenNoItemIsFound) {
  WriteBundle(kAllLabels);
  menus_.items_.clear();
  ASSERT_EQ(Correct(), NS_OK);
  // The labels are all present, yet index 3 is not written either: it is set only when some other
  // item was found.
  EXPECT_EQ(menus_.sets_, 0);
}

TEST_F(MacMenuCorrectorTest, NoBundleOrNoMenuBarIsStillSuccess) {
  ASSERT_EQ(StringBundleService::Install(root_), NS_OK);  // the file is absent
  EXPECT_EQ(Correct(), NS_OK);
  EXPECT_EQ(menus_.sets_, 0);
  // From here no fake is installed, so this run covers labels without a menu bar.
  MenuHook::SetForTesting(nullptr);
  WriteBundle(kAllLabels);
  EXPECT_EQ(Correct(), NS_OK);
}

}  // namespace
