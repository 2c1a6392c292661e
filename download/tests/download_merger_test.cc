// Merging downloaded items into a real account file: first download,
// refresh cases, history rows, pending edits and criteria gone from the
// service.
#include "download/download_merger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/items/moved_child_links.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/update_tracker.h"
#include "store/rows/item_state.h"
#include "store/tests/item_test_support.h"

namespace {

constexpr int64_t kCriterionId = 5000000000LL;

class DownloadMergerTest : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    campaign_.set_name("c");
    campaign_.set_state(NORMAL);
    campaign_.Insert(statements_);
    ad_group_.set_local_campaign_id(campaign_.local_id());
    ad_group_.set_name("ag");
    ad_group_.set_state(NORMAL);
    ad_group_.Insert(statements_);
  }

  // A keyword as the service sends it, under the test's ad group.
  RyxKeywordItem Downloaded(int64_t max_cpc, const std::string& url) {
    RyxKeywordItem keyword;
    keyword.set_state(NORMAL);
    keyword.set_criterion_id(kCriterionId);
    keyword.set_local_ad_group_id(ad_group_.local_id());
    keyword.set_ad_group_id(200);
    keyword.set_local_campaign_id(campaign_.local_id());
    keyword.set_campaign_id(100);
    keyword.set_text("red shoes");
    keyword.set_match_type(RyxKeywordItem::MATCH_PHRASE);
    keyword.set_max_cpc(max_cpc);
    keyword.set_destination_url(url);
    return keyword;
  }

  int32_t Refresh(RyxKeywordItem keyword) { return merger_.InsertOrRefresh(true, &keyword, db_); }

  // Every keyword row as "localId:state:maxCpc:url", by local id.
  std::string Keywords() {
    return Text(
        "select group_concat(r, ' ') from (select localId || ':' || state || ':' || "
        "maxCpc || ':' || destinationUrl as r from keywords order by localId)");
  }
  std::string Deltas() {
    return Text(
        "select group_concat(r, ' ') from (select baseId || ':' || annexId || ':' || "
        "advisoryId as r from keywordDeltas order by deltaId)");
  }

  std::unique_ptr<RyxKeywordItem> Stored(int32_t local_id) {
    std::unique_ptr<RyxKeywordItem> keyword(new RyxKeywordItem);
    keyword->set_local_id(local_id);
    EXPECT_TRUE(keyword->FillFromLocalId(statements_));
    return keyword;
  }

  RyxCampaignItem campaign_;
  RyxAdGroupItem ad_group_;
  UpdateTracker tracker_;
  DownloadMerger merger_{&tracker_};
};

TEST_F(DownloadMergerTest, FirstDownloadInsertsAsBuilt) {
  RyxKeywordItem keyword = Downloaded(100, "http://a.example/");
  const int32_t id = merger_.InsertOrRefresh(false, &keyword, db_);
  EXPECT_EQ(id, keyword.local_id());
  EXPECT_EQ(Keywords(), std::to_string(id) + ":1:100:http://a.example/");
  EXPECT_EQ(Deltas(), "NULL");
  EXPECT_FALSE(tracker_.HasUpdates());
}

TEST_F(DownloadMergerTest, NewOnTheServiceGetsAMarkThatItDidNotExist) {
  RyxKeywordItem keyword = Downloaded(100, "http://a.example/");
  const int32_t id = merger_.InsertOrRefresh(true, &keyword, db_);
  EXPECT_EQ(id, keyword.local_id());
  const int32_t history = id - 1;
  EXPECT_EQ(Keywords(), std::to_string(history) + ":" + std::to_string(NO_FORMER_EXISTENCE) +
                            ":100:http://a.example/ " + std::to_string(id) +
                            ":1:100:http://a.example/");
  EXPECT_EQ(Deltas(), std::to_string(id) + ":-1:" + std::to_string(history));
  EXPECT_EQ(tracker_.ad_groups().count(ad_group_.local_id()), 1u);
}

// One keyword through a run of refreshes: unchanged, changed (history
// kept), changed again (the first history stays), back to the recorded
// version (history gone).
TEST_F(DownloadMergerTest, HistoryKeepsTheOldestVersionUntilTheServiceGoesBack) {
  RyxKeywordItem first = Downloaded(100, "http://a.example/");
  const int32_t id = merger_.InsertOrRefresh(false, &first, db_);
  const std::string sid = std::to_string(id);
  const std::string old_id = std::to_string(id + 1);

  EXPECT_EQ(Refresh(Downloaded(100, "http://a.example/")), id);
  EXPECT_EQ(Keywords(), sid + ":1:100:http://a.example/");
  EXPECT_FALSE(tracker_.HasUpdates());

  EXPECT_EQ(Refresh(Downloaded(200, "http://a.example/")), id);
  EXPECT_EQ(Keywords(), sid + ":1:200:http://a.example/ " + old_id + ":" + std::to_string(OLD) +
                            ":100:http://a.example/");
  EXPECT_EQ(Deltas(), sid + ":-1:" + old_id);
  EXPECT_TRUE(tracker_.HasUpdates());

  EXPECT_EQ(Refresh(Downloaded(300, "http://a.example/")), id);
  EXPECT_EQ(Keywords(), sid + ":1:300:http://a.example/ " + old_id + ":" + std::to_string(OLD) +
                            ":100:http://a.example/");

  EXPECT_EQ(Refresh(Downloaded(100, "http://a.example/")), id);
  EXPECT_EQ(Keywords(), sid + ":1:100:http://a.example/");
  EXPECT_EQ(Deltas(), "NULL");
}

// The user's bid survives a refresh that changes the URL: the pending edit
// keeps its bid and takes the new URL; the refreshed result is the edit's id.
TEST_F(DownloadMergerTest, PendingEditKeepsTheUsersFieldsAndFollowsTheRest) {
  RyxKeywordItem first = Downloaded(100, "http://a.example/");
  const int32_t id = merger_.InsertOrRefresh(false, &first, db_);
  std::unique_ptr<RyxKeywordItem> edit = Stored(id);
  edit->set_max_cpc(900);
  // The edit keeps the keyword's local id; the service version moves.
  const int32_t annex_id = db_->ScheduleEdit(edit.get()).made_id;
  ASSERT_EQ(annex_id, id);
  const int32_t base_id = static_cast<int32_t>(
      Int("select localId from keywords where state = " + std::to_string(EDITED)));
  ASSERT_NE(base_id, id);

  EXPECT_EQ(Refresh(Downloaded(100, "http://b.example/")), annex_id);
  std::unique_ptr<RyxKeywordItem> after = Stored(annex_id);
  EXPECT_EQ(after->max_cpc(), 900);
  EXPECT_EQ(after->destination_url(), "http://b.example/");
  EXPECT_EQ(Stored(base_id)->destination_url(), "http://b.example/");
  EXPECT_EQ(Stored(base_id)->max_cpc(), 100);

  // The service now has the user's bid too: the edit merges away and the
  // keyword lives on in one NORMAL row.
  const int32_t merged = Refresh(Downloaded(900, "http://b.example/"));
  EXPECT_EQ(merged, annex_id);
  int64_t normal_rows = Int("select count(*) from keywords where state = 1 and maxCpc = 900");
  EXPECT_EQ(normal_rows, 1);
  EXPECT_EQ(Int("select count(*) from keywords where state in (" + std::to_string(IS_EDIT) + ", " +
                std::to_string(EDITED) + ")"),
            0);
}

// A criterion the service no longer has: its not-on-server warning goes,
// an edit survives as a NEW criterion, and a later refresh does not list
// it again.
TEST_F(DownloadMergerTest, GoneCriterionKeepsTheEditAsNewAndLosesItsWarning) {
  for (bool with_edit : {false, true}) {
    SCOPED_TRACE(with_edit ? "with an edit" : "without an edit");
    item_test::Exec(account_,
                    "delete from keywords; delete from keywordDeltas; "
                    "delete from keywordErrWarn");
    RyxKeywordItem first = Downloaded(100, "http://a.example/");
    const int32_t id = merger_.InsertOrRefresh(false, &first, db_);
    if (with_edit) {
      std::unique_ptr<RyxKeywordItem> edit = Stored(id);
      edit->set_max_cpc(900);
      ASSERT_GE(db_->ScheduleEdit(edit.get()).made_id, 0);
    }
    // The service's version: the keyword's own row, or the row it moved to
    // when the user edited it.
    const int32_t base_id =
        with_edit ? static_cast<int32_t>(
                        Int("select localId from keywords where state = " + std::to_string(EDITED)))
                  : id;
    std::unique_ptr<RyxKeywordItem> stored = Stored(id);
    statements_->AddErrorCodeKeyword(stored.get(), RyxKeywordItem::KEYWORD_PROBABLY_NOT_ON_SERVER);
    statements_->CriteriaInAdGroupSetNotFound(ad_group_.local_id());
    std::vector<int32_t> unfound;
    statements_->GetNotFoundIdsKeyword(0, &unfound);
    ASSERT_EQ(unfound, std::vector<int32_t>{base_id});

    merger_.TransformUnfoundCriteria<RyxKeywordItem>(statements_, unfound);
    EXPECT_EQ(Int("select state from keywords where localId = " + std::to_string(base_id)),
              NO_LONGER_ON_SERVER);
    EXPECT_EQ(Int("select count(*) from keywords where state = " + std::to_string(NEW) +
                  " and maxCpc = 900"),
              with_edit ? 1 : 0);
    EXPECT_EQ(Int("select count(*) from keywordErrWarn where code = " +
                  std::to_string(RyxKeywordItem::KEYWORD_PROBABLY_NOT_ON_SERVER)),
              0);
    EXPECT_EQ(tracker_.ad_groups().count(ad_group_.local_id()), 1u);

    statements_->CriteriaInAdGroupSetNotFound(ad_group_.local_id());
    unfound.clear();
    statements_->GetNotFoundIdsKeyword(0, &unfound);
    EXPECT_TRUE(unfound.empty());
  }
}

TEST_F(DownloadMergerTest, MarkUpdatesWritesTheCounts) {
  RyxKeywordItem keyword = Downloaded(100, "http://a.example/");
  merger_.InsertOrRefresh(true, &keyword, db_);
  merger_.MarkUpdates(statements_);
  EXPECT_GT(Int("select containsUpdate from adgroups where localId = " +
                std::to_string(ad_group_.local_id())),
            0);
  EXPECT_GT(Int("select containsUpdate from campaigns where localId = " +
                std::to_string(campaign_.local_id())),
            0);
}

}  // namespace

// This copy's unsent new keyword, sent by another copy: the service's
// keyword becomes the new row's server version, with no history of its own;
// a bid this copy changed since stays its pending edit.
TEST_F(DownloadMergerTest, OwnNewItemSentElsewhereBecomesItsServerVersion) {
  for (int64_t own_cpc : {100, 900}) {
    SCOPED_TRACE(own_cpc);
    item_test::Exec(account_, "delete from keywords; delete from keywordDeltas");
    RyxKeywordItem own = Downloaded(own_cpc, "http://a.example/");
    own.set_criterion_id(-1);
    const int32_t own_id = db_->ScheduleNew(&own);
    ASSERT_GE(own_id, 0);
    UpdateTracker tracker;
    DownloadMerger merger(&tracker);
    RyxKeywordItem service = Downloaded(100, "http://a.example/");

    EXPECT_EQ(merger.InsertOrRefresh(true, &service, db_), own_id);
    EXPECT_EQ(
        Int("select count(*) from keywords where keywordId = " + std::to_string(kCriterionId)),
        own_cpc == 100 ? 1 : 2);
    EXPECT_EQ(Int("select state from keywords where localId = " + std::to_string(own_id)),
              own_cpc == 100 ? NORMAL : IS_EDIT);
    EXPECT_EQ(Stored(own_id)->max_cpc(), own_cpc);
    EXPECT_EQ(Int("select count(*) from keywords where state in (" + std::to_string(NEW) + ", " +
                  std::to_string(NO_FORMER_EXISTENCE) + ")"),
              0);
    EXPECT_FALSE(tracker.HasUpdates());
  }
}

// This copy's unsent move, sent by another copy: the new half takes the
// service's keyword, and the old half goes once the service no longer
// lists it, as after this copy's own upload of the move.
TEST_F(DownloadMergerTest, OwnMoveSentElsewhereEndsAsTheUploadWouldLeaveIt) {
  RyxAdGroupItem other;
  other.set_local_campaign_id(campaign_.local_id());
  other.set_name("other");
  other.set_ad_group_id(201);
  other.set_state(NORMAL);
  other.Insert(statements_);
  RyxKeywordItem first = Downloaded(100, "http://a.example/");
  const int32_t old_id = merger_.InsertOrRefresh(false, &first, db_);
  std::unique_ptr<RyxKeywordItem> move = Stored(old_id);
  move->set_local_ad_group_id(other.local_id());
  move->set_ad_group_id(201);
  const int32_t moved_id = db_->ScheduleEdit(move.get()).made_id;
  ASSERT_GE(moved_id, 0);
  ASSERT_EQ(Int("select state from keywords where localId = " + std::to_string(moved_id)),
            MOVED_TO);

  RyxKeywordItem service = Downloaded(100, "http://a.example/");
  service.set_criterion_id(kCriterionId + 1);
  service.set_local_ad_group_id(other.local_id());
  service.set_ad_group_id(201);
  EXPECT_EQ(Refresh(service), moved_id);
  statements_->CriteriaInAdGroupSetNotFound(ad_group_.local_id());
  std::vector<int32_t> unfound;
  statements_->GetNotFoundIdsKeyword(0, &unfound);
  ASSERT_EQ(unfound, std::vector<int32_t>{old_id});
  merger_.TransformUnfoundCriteria<RyxKeywordItem>(statements_, unfound);

  EXPECT_EQ(Keywords(), std::to_string(moved_id) + ":1:100:http://a.example/");
  EXPECT_EQ(Deltas(), "NULL");
  EXPECT_FALSE(tracker_.HasUpdates());
}

// A proposal waiting from an import keeps the file's bid and takes the URL
// the service changed since, so that accepting it sends only the bid.
TEST_F(DownloadMergerTest, WaitingProposalFollowsTheServiceOutsideItsChange) {
  RyxKeywordItem first = Downloaded(100, "http://a.example/");
  const int32_t id = merger_.InsertOrRefresh(false, &first, db_);
  RyxKeywordItem proposal = Downloaded(700, "http://a.example/");
  proposal.set_state(PROPOSED_IS_EDIT);
  const int32_t proposal_id = proposal.Insert(statements_);
  ASSERT_GE(proposal_id, 0);
  Stored(id)->AddOrUpdateDelta(statements_, id, -1, proposal_id);

  EXPECT_EQ(Refresh(Downloaded(100, "http://b.example/")), id);
  EXPECT_EQ(Stored(proposal_id)->max_cpc(), 700);
  EXPECT_EQ(Stored(proposal_id)->destination_url(), "http://b.example/");
  EXPECT_EQ(Deltas(), std::to_string(id) + ":-1:" + std::to_string(proposal_id));
}

// A keyword another user added to an ad group this copy moved and has not
// sent is stored where the service holds it and the refresh names it, at
// the move's old place, and follows the move as the group's other
// children: a new copy under the moved row, linked to it, for the upload
// to post in the new ad group.
TEST_F(DownloadMergerTest, NewItemOfAMovedAdGroupFollowsTheMove) {
  RyxCampaignItem other;
  other.set_name("c2");
  other.set_state(NORMAL);
  ASSERT_GE(other.Insert(statements_), 0);
  RyxAdGroupItem moved;
  moved.set_local_id(ad_group_.local_id());
  ASSERT_TRUE(moved.FillFromLocalId(statements_));
  moved.set_local_campaign_id(other.local_id());
  moved.set_campaign_id(101);
  const int32_t moved_id = db_->ScheduleEdit(&moved).made_id;
  ASSERT_GT(moved_id, ad_group_.local_id());

  RyxKeywordItem keyword = Downloaded(100, "http://a.example/");
  const int32_t id = Refresh(keyword);
  ASSERT_GE(id, 0);
  const std::string old_place = std::to_string(ad_group_.local_id());
  const std::string copy = std::to_string(moved_id);
  EXPECT_EQ(std::to_string(id) + ":1:" + old_place + ":5000000000:-1 " + std::to_string(id + 1) +
                ":5:" + copy + ":-1:" + std::to_string(id),
            Text("select group_concat(r, ' ') from (select localId || ':' || state || ':' || "
                 "localAdGroupId || ':' || keywordId || ':' || originId as r from keywords "
                 "where state in (1, 5) order by localId)"));
}

// A child's copy that waits for review (another copy's child under an ad
// group whose move was accepted alone) takes the service's change of its
// origin and stays a proposal: the refresh accepts nothing for the user.
TEST_F(DownloadMergerTest, AProposedCopyTakesTheServiceChangeAndStaysAProposal) {
  RyxKeywordItem first = Downloaded(100, "http://a.example/");
  const int32_t id = merger_.InsertOrRefresh(false, &first, db_);
  ASSERT_GE(id, 0);
  RyxCampaignItem other;
  other.set_name("c2");
  other.set_state(NORMAL);
  ASSERT_GE(other.Insert(statements_), 0);
  ad_group_.set_state(MOVED_FROM);
  ASSERT_EQ(ad_group_.Update(statements_), 0);
  RyxAdGroupItem moved = ad_group_;
  moved.set_local_id(-1);
  moved.set_local_campaign_id(other.local_id());
  moved.set_state(MOVED_TO);
  ASSERT_GE(moved.Insert(statements_), 0);
  RyxKeywordItem proposed = *Stored(id);
  proposed.set_local_id(-1);
  proposed.set_state(PROPOSED_NEW);
  proposed.set_local_ad_group_id(moved.local_id());
  proposed.set_ad_group_id(-1);
  proposed.set_criterion_id(-1);
  ASSERT_GE(proposed.Insert(statements_), 0);
  ASSERT_GT(proposed.local_id(), id);
  ASSERT_TRUE(MovedChildLinks::Link(statements_, proposed, id));

  ASSERT_GE(Refresh(Downloaded(100, "http://b.example/")), 0);
  std::unique_ptr<RyxKeywordItem> copy = Stored(proposed.local_id());
  EXPECT_EQ(copy->state(), PROPOSED_NEW);
  EXPECT_EQ(copy->destination_url(), "http://b.example/");
  EXPECT_EQ(Stored(id)->destination_url(), "http://b.example/");
}
