// The keyword links an archive import reads once must answer as the store's
// own look-ups do, row by row, or not at all.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "exchange/keyword_links.h"
#include "exchange/tests/import_fixture.h"
#include "store/items/statements.h"

namespace {

class KeywordLinksTest : public export_test::ImportFixture {
 protected:
  // A keyword row with its own local id, service id and state, in the ad
  // group with service id 200.
  void Row(int32_t local_id, int64_t keyword_id, State state) {
    Exec(
        "insert into Keywords (localId, keywordId, localAdGroupId, adGroupId, localCampaignId, "
        "campaignId, text, negative, state) values (" +
        std::to_string(local_id) + ", " + std::to_string(keyword_id) + ", 1, 200, -1, -1, 'k" +
        std::to_string(local_id) + "', 0, " + std::to_string(state) + ");");
  }
  void Delta(const std::string& base, const std::string& annex, const std::string& advisory) {
    Exec("insert into KeywordDeltas (baseId, annexId, advisoryId) values (" + base + ", " + annex +
         ", " + advisory + ");");
  }
};

TEST_F(KeywordLinksTest, AnswersAsTheStoresLookUpsDoOrNotAtAll) {
  Row(1, 10, NORMAL);  // no links
  Row(2, 11, EDITED);  // a user's edit
  Row(3, 11, IS_EDIT);
  Delta("2", "3", "-1");
  Row(4, 12, NORMAL);  // a proposal
  Row(5, 12, PROPOSED_IS_EDIT);
  Delta("4", "-1", "5");
  Row(6, 13, EDITED);  // both
  Row(7, 13, IS_EDIT);
  Row(8, 13, PROPOSED_IS_EDIT);
  Delta("6", "7", "8");
  Row(9, 14, NORMAL);  // two Deltas rows: not told from memory
  Delta("9", "-1", "30");
  Delta("9", "-1", "31");
  Row(10, 15, NORMAL);  // NULL advisory: the one through the annex column counts
  Delta("10", "-1", "null");
  Delta("40", "10", "32");
  Row(11, 16, NORMAL);  // one pair of ids on two base rows: the look-up takes one
  Row(12, 16, DELETED);
  Row(13, 17, PROPOSED_IS_EDIT);  // a lower proposal with the ids: passed over
  Row(14, 17, NORMAL);
  Row(15, 18, MOVED_FROM);
  Row(16, 18, MOVED_TO);

  Statements* s = db_->statements();
  KeywordLinks links;
  ASSERT_TRUE(links.Load(s));
  const State kBase[] = {NORMAL, EDITED, DELETED, MOVED_FROM, MOVED_FROM_EDITED};
  for (int32_t id = 1; id <= 16; ++id) {
    SCOPED_TRACE("row " + std::to_string(id));
    const int64_t keyword_id =
        Int("select keywordId from Keywords where localId = " + std::to_string(id));
    const int64_t state = Int("select state from Keywords where localId = " + std::to_string(id));
    if (std::find(std::begin(kBase), std::end(kBase), state) == std::end(kBase)) continue;
    EXPECT_EQ(links.IsFoundRow(keyword_id, 200, id), s->IdFromRemoteKeyword(200, keyword_id) == id);
    KeywordLinks::Partners partners;
    const bool told = links.PartnersOf(id, &partners);
    EXPECT_EQ(told, id != 9);
    if (told) {
      EXPECT_EQ(partners.annex_id, s->GetAnnexIdKeyword(id));
      EXPECT_EQ(partners.advisory_id, s->GetAdvisoryIdKeyword(id));
    }
  }
  // The cases above reach every branch.
  EXPECT_EQ(s->GetAdvisoryIdKeyword(10), 32);
  EXPECT_FALSE(links.IsFoundRow(16, 200, 12));
  EXPECT_TRUE(links.IsFoundRow(17, 200, 14));

  // A row whose links the import changed is no longer answered for.
  links.Forget(6);
  KeywordLinks::Partners partners;
  EXPECT_FALSE(links.PartnersOf(6, &partners));
  EXPECT_TRUE(links.PartnersOf(4, &partners));
}

}  // namespace
