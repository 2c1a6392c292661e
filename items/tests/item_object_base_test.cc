// What every scriptable item object shares, on real account files: its
// identity and interfaces, its life, the proposal flags, pointing it at a
// row, the change operations handed to the store with the comment saving,
// and the validation results handed to script.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "items/tests/item_object_fixture.h"
#include "platform/nsIPrefService.h"

namespace {

using item_objects::ItemObjectTest;
using item_objects::TakeIds;
using item_objects::TakeTexts;

// Counts destroyed raw items. It is global because the items die inside an object's last Release,
// out of the test's reach, and a test that relies on it has to reset it first.
int g_raw_items_deleted = 0;

// A raw item that counts its destruction.
template <class Raw>
class Counted : public Raw {
 public:
  // The override compiles only if the base destructor is virtual, which is also what makes the
  // count work when an object deletes its item through a base pointer.
  ~Counted() override { ++g_raw_items_deleted; }
};

// The order matters: a kind's number is used as an index into the table of answered interfaces, so
// kCampaign has to stay 0 and a new kind needs a row at the same place there.
enum Kind { kCampaign, kAdGroup, kKeyword, kWebsite, kCreative };
const Kind kAllKinds[] = {kCampaign, kAdGroup, kKeyword, kWebsite, kCreative};

// Gives every kind a stored row of its own, so that a test can loop over all kinds. Make builds an
// unfilled object, RowOf names the row to point it at, and the two keyword helpers read the
// database directly to show what was really stored, whatever the object believes.
class ItemObjectBaseTest : public ItemObjectTest {
 protected:
  void SetUp() override {
    ItemObjectTest::SetUp();
    campaign_ = InsertCampaign(0);
    ad_group_ = InsertAdGroup(campaign_, "shoes", NORMAL, 100000);
    keyword_ = InsertKeyword(ad_group_, "red shoes");
    website_ = InsertWebsite(ad_group_, "news.example");
    creative_ = InsertCreative(ad_group_, "Red shoes");
  }

  // A new object of |kind| over a counted raw item, holding one reference.
  nsCOMPtr<WIRyxDbItem> Make(Kind kind, bool has_proposal = false, bool conflicting = false) {
    WIRyxDbItem* object = nullptr;
    switch (kind) {
      case kCampaign:
        object =
            new WRyxCampaignItem(new Counted<RyxCampaignItem>(), db_, has_proposal, conflicting);
        break;
      case kAdGroup:
        object = new WRyxAdGroupItem(new Counted<RyxAdGroupItem>(), db_, has_proposal, conflicting);
        break;
      case kKeyword:
        object = new WRyxKeywordItem(new Counted<RyxKeywordItem>(), db_, has_proposal, conflicting);
        break;
      case kWebsite:
        object = new WRyxWebsiteItem(new Counted<RyxWebsiteItem>(), db_, has_proposal, conflicting);
        break;
      case kCreative:
        object =
            new WRyxCreativeItem(new Counted<RyxCreativeItem>(), db_, has_proposal, conflicting);
        break;
    }
    // This takes the first reference to an object that starts with none. The release test depends
    // on that count: after forget it expects AddRef to return 2.
    return nsCOMPtr<WIRyxDbItem>(object);
  }

  int32_t RowOf(Kind kind) const {
    switch (kind) {
      case kCampaign: return campaign_;
      case kAdGroup: return ad_group_;
      case kKeyword: return keyword_;
      case kWebsite: return website_;
      case kCreative: return creative_;
    }
    // Reached only for a value outside the enum, since each kind returns above.
    return -1;
  }

  int64_t KeywordState(int32_t id) {
    return Int("select state from keywords where localid = " + std::to_string(id) + ";");
  }
  std::string KeywordComment(int32_t id) {
    return Text("select comment from keywords where localid = " + std::to_string(id) + ";");
  }

  int32_t campaign_ = -1;
  int32_t ad_group_ = -1;
  int32_t keyword_ = -1;
  int32_t website_ = -1;
  int32_t creative_ = -1;
};

TEST_F(ItemObjectBaseTest, EachKindAnswersExactlyItsChainWithOneIdentity) {
  // The order of this list gives the columns of the answer strings below. Keyword's "110011000"
  // has ones at 0, 1, 4 and 5: nsISupports, WIRyxDbItem, WIRyxCriterionItem and WIRyxKeywordItem.
  // The last entry has nothing to do with items, and every kind must turn it down.
  const nsIID iids[] = {
      NS_GET_IID(nsISupports),      NS_GET_IID(WIRyxDbItem),        NS_GET_IID(WIRyxCampaignItem),
      NS_GET_IID(WIRyxAdGroupItem), NS_GET_IID(WIRyxCriterionItem), NS_GET_IID(WIRyxKeywordItem),
      NS_GET_IID(WIRyxWebsiteItem), NS_GET_IID(WIRyxCreativeItem),  NS_GET_IID(nsIPrefService)};
  // Which of |iids| each kind answers, in order.
  const char* const answers[] = {
      "111000000",  // campaign
      "110100000",  // ad group
      "110011000",  // keyword
      "110010100",  // website
      "110000010",  // creative
  };
  for (Kind kind : kAllKinds) {
    SCOPED_TRACE(kind);
    nsCOMPtr<WIRyxDbItem> object = Make(kind);
    void* identity = nullptr;
    // COM takes the pointer returned for nsISupports as an object's identity, and it must be the
    // same whichever interface is asked.
    ASSERT_EQ(NS_OK, object->QueryInterface(NS_GET_IID(nsISupports), &identity));
    // Only the address is needed for comparing. The reference that came with it is given back at
    // once, and the smart pointer keeps the object alive.
    static_cast<nsISupports*>(identity)->Release();
    for (size_t i = 0; i < sizeof(iids) / sizeof(iids[0]); ++i) {
      SCOPED_TRACE(iids[i].ToString());
      // Starts from a pointer that is not null, so that a refused request is seen to clear the
      // output and not just to leave it.
      void* result = reinterpret_cast<void*>(1);
      nsresult rv = object->QueryInterface(iids[i], &result);
      if (answers[kind][i] == '1') {
        ASSERT_EQ(NS_OK, rv);
        ASSERT_NE(nullptr, result);
        // Every interface of the chain is the same object.
        nsISupports* as_supports = static_cast<nsISupports*>(result);
        void* again = nullptr;
        ASSERT_EQ(NS_OK, as_supports->QueryInterface(NS_GET_IID(nsISupports), &again));
        // The interface pointers themselves may differ in address, so identity is compared only
        // after asking each for nsISupports.
        EXPECT_EQ(identity, again);
        static_cast<nsISupports*>(again)->Release();
        // Each successful QueryInterface added a reference, so both pointers are released here, or
        // the object would outlive the loop.
        as_supports->Release();
      } else {
        EXPECT_EQ(NS_ERROR_NO_INTERFACE, rv);
        EXPECT_EQ(nullptr, result);
      }
    }
    EXPECT_EQ(NS_ERROR_NULL_POINTER, object->QueryInterface(NS_GET_IID(WIRyxDbItem), nullptr));
  }
}

TEST_F(ItemObjectBaseTest, TheLastReleaseFreesTheRawItemOnce) {
  for (Kind kind : kAllKinds) {
    SCOPED_TRACE(kind);
    g_raw_items_deleted = 0;
    // forget hands over the smart pointer's reference without dropping it, so from here the count
    // is managed by hand and starts at 1.
    WIRyxDbItem* object = Make(kind).forget();
    EXPECT_EQ(2u, object->AddRef());
    void* other = nullptr;
    // The count goes 1, then 2 by AddRef, then 3 by this call. The releases then return 2, 1 and
    // 0, and releasing through another pointer draws on the same count.
    ASSERT_EQ(NS_OK, object->QueryInterface(NS_GET_IID(WIRyxDbItem), &other));
    EXPECT_EQ(2u, object->Release());
    EXPECT_EQ(1u, static_cast<nsISupports*>(other)->Release());
    // With one reference left the raw item must still exist. Only the release that returns 0 may
    // destroy it, and just once.
    EXPECT_EQ(0, g_raw_items_deleted);
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(1, g_raw_items_deleted);
  }
}

TEST_F(ItemObjectBaseTest, AShownProposalMakesAnyItemUndeletable) {
  for (Kind kind : kAllKinds) {
    SCOPED_TRACE(kind);
    // The proposal flags are fixed when the object is made and do not come from the row. Plain and
    // proposed are pointed at the same row, so the flag alone accounts for their different
    // answers.
    nsCOMPtr<WIRyxDbItem> plain = Make(kind);
    nsCOMPtr<WIRyxDbItem> proposed = Make(kind, true, false);
    nsCOMPtr<WIRyxDbItem> conflicting = Make(kind, true, true);
    ASSERT_EQ(NS_OK, plain->SetLocalId(RowOf(kind)));
    ASSERT_EQ(NS_OK, proposed->SetLocalId(RowOf(kind)));
    // The expected answers below alternate between true and false, so one variable is enough: each
    // call has to overwrite what the call before it left.
    bool flag = false;
    ASSERT_EQ(NS_OK, plain->GetDeletable(&flag));
    EXPECT_TRUE(flag);
    ASSERT_EQ(NS_OK, proposed->GetDeletable(&flag));
    EXPECT_FALSE(flag);
    ASSERT_EQ(NS_OK, proposed->GetHasProposal(&flag));
    EXPECT_TRUE(flag);
    ASSERT_EQ(NS_OK, proposed->GetHasConflictingProposal(&flag));
    EXPECT_FALSE(flag);
    ASSERT_EQ(NS_OK, conflicting->GetHasConflictingProposal(&flag));
    EXPECT_TRUE(flag);
    ASSERT_EQ(NS_OK, plain->GetHasProposal(&flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(NS_ERROR_NULL_POINTER, plain->GetDeletable(nullptr));
    EXPECT_EQ(NS_ERROR_NULL_POINTER, plain->GetHasProposal(nullptr));
  }
}

TEST_F(ItemObjectBaseTest, RevertableOnlyForLocalChanges) {
  nsCOMPtr<WIRyxDbItem> object = Make(kKeyword);
  // Walks the states as consecutive numbers. A state added to the enum inside this stretch is
  // tested without further work and has to fall on the right side of the range checked below.
  for (int state = NORMAL; state <= PROPOSED_MOVED_TO_IS_EDIT; ++state) {
    SCOPED_TRACE(state);
    // Only the item in memory gets the state, and no row is needed, so the answer depends on that
    // state alone.
    object->GetRawItem()->set_state(static_cast<State>(state));
    bool revertable = !IsChangedState(state);
    ASSERT_EQ(NS_OK, object->GetRevertable(&revertable));
    EXPECT_EQ(state >= IS_EDIT && state <= MOVED_TO_IS_EDIT, revertable);
  }
}

TEST_F(ItemObjectBaseTest, SetLocalIdPointsAtARowOrFailsWithoutChange) {
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  ASSERT_EQ(NS_OK, keyword->SetText(u"blue shoes"));
  ASSERT_EQ(NS_OK, keyword->SetComment(NS_LITERAL_CSTRING("check later")));

  // A missing row: the call fails and the object keeps its row and edits,
  // comment included.
  for (int32_t missing : {9999, 0, -7}) {
    SCOPED_TRACE(missing);
    // 0 and -7 fail like an id with no row. Among the negative ids -1 is special: it is accepted,
    // as the next test shows. The fill has to succeed before anything in the object is replaced.
    EXPECT_EQ(NS_ERROR_FAILURE, keyword->SetLocalId(missing));
    int32_t id = 0;
    ASSERT_EQ(NS_OK, keyword->GetLocalId(&id));
    EXPECT_EQ(keyword_, id);
    nsString text;
    ASSERT_EQ(NS_OK, keyword->GetText(text));
    EXPECT_EQ(u"blue shoes", text);
  }
  // A later Change lands on the original row alone, with the comment.
  int32_t other = InsertKeyword(ad_group_, "green shoes");
  // -2 is neither a row id nor the -1 that reports no result, so an output left unwritten would
  // show.
  int32_t result = -2;
  ASSERT_EQ(NS_OK, keyword->Change(&result));
  EXPECT_EQ(keyword_, result);
  EXPECT_EQ(IS_EDIT, KeywordState(keyword_));
  EXPECT_EQ("check later", KeywordComment(keyword_));
  EXPECT_EQ(NORMAL, KeywordState(other));
  EXPECT_EQ("green shoes",
            Text("select text from keywords where localid = " + std::to_string(other) + ";"));

  // Pointing at a row refills every field and forgets the unsaved comment.
  nsCOMPtr<WRyxKeywordItem> reused = Keyword(keyword_);
  // This comment is pending when the object moves on to another row. Were it kept, the next Change
  // would save it on a row it was not written for.
  ASSERT_EQ(NS_OK, reused->SetComment(NS_LITERAL_CSTRING("dropped")));
  ASSERT_EQ(NS_OK, reused->SetLocalId(other));
  nsCString comment;
  ASSERT_EQ(NS_OK, reused->GetComment(comment));
  EXPECT_EQ("", comment);
  EXPECT_EQ(0u, reused->GetRawItem()->field_mask());
  ASSERT_EQ(NS_OK, reused->Change(&result));
  // -1 together with NS_OK says that there was nothing to store: the refill cleared the mask and
  // no field differs from the row.
  EXPECT_EQ(-1, result);
  EXPECT_EQ("", KeywordComment(other));
}

TEST_F(ItemObjectBaseTest, SetLocalIdMinusOneChangesOnlyTheId) {
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  ASSERT_EQ(NS_OK, keyword->SetComment(NS_LITERAL_CSTRING("not saved")));
  // -1 detaches the object from its row without a lookup, so the fields filled earlier remain for
  // use as a new item.
  ASSERT_EQ(NS_OK, keyword->SetLocalId(-1));
  RyxKeywordItem* raw = static_cast<RyxKeywordItem*>(keyword->GetRawItem());
  EXPECT_EQ(-1, raw->local_id());
  EXPECT_EQ("red shoes", raw->text());
  EXPECT_EQ(ad_group_, raw->local_ad_group_id());
  EXPECT_EQ("not saved", raw->comment());
  // The comment is no longer pending: a Change of the row saves nothing.
  raw->set_local_id(keyword_);
  int32_t result = -2;
  ASSERT_EQ(NS_OK, keyword->Change(&result));
  EXPECT_EQ(-1, result);
  EXPECT_EQ("", KeywordComment(keyword_));
}

TEST_F(ItemObjectBaseTest, ChangeHandsTheEditToTheStoreAndSavesAPendingComment) {
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  ASSERT_EQ(NS_OK, keyword->SetMaxCpc(400000));
  int32_t result = -2;
  ASSERT_EQ(NS_OK, keyword->Change(&result));
  EXPECT_EQ(keyword_, result);
  EXPECT_EQ(IS_EDIT, KeywordState(keyword_));
  EXPECT_EQ(1, Int("select count(*) from keywords where state = 2;"));

  // A comment alone: no field differs, yet the comment is saved, and only
  // once (a second Change writes nothing new).
  nsCOMPtr<WRyxWebsiteItem> website = Website(website_);
  ASSERT_EQ(NS_OK, website->SetComment(NS_LITERAL_CSTRING("ask the client \xC3\xA9")));
  ASSERT_EQ(NS_OK, website->Change(&result));
  // The result speaks of the item's fields only: it is -1 although the comment was written. The
  // row also stays NORMAL, so a comment does not count as an edit.
  EXPECT_EQ(-1, result);
  EXPECT_EQ("ask the client \xC3\xA9",
            Text("select comment from websites where localid = " + std::to_string(website_) + ";"));
  EXPECT_EQ(NORMAL,
            Int("select state from websites where localid = " + std::to_string(website_) + ";"));
  // Changes the row behind the object's back. If the second Change wrote the comment again, this
  // text would be lost.
  Exec("update websites set comment = 'overwritten elsewhere';");
  ASSERT_EQ(NS_OK, website->Change(&result));
  EXPECT_EQ("overwritten elsewhere", Text("select comment from websites;"));
  EXPECT_EQ(NS_ERROR_NULL_POINTER, website->Change(nullptr));
}

TEST_F(ItemObjectBaseTest, AddSavesAnyCommentTheItemCarries) {
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword();
  ASSERT_EQ(NS_OK, keyword->SetLocalAdGroupId(ad_group_));
  ASSERT_EQ(NS_OK, keyword->SetText(u"new shoes"));
  // Filled natively, as a copy or an import does, not through SetComment.
  keyword->GetRawItem()->set_comment("from the archive");
  int32_t id = -2;
  ASSERT_EQ(NS_OK, keyword->Add(&id));
  ASSERT_GT(id, 0);
  EXPECT_EQ(NEW, KeywordState(id));
  // Add looks at whether the item has a comment and not at the pending mark that SetComment
  // leaves. Change needs that mark, and would have skipped a comment filled in this way.
  EXPECT_EQ("from the archive", KeywordComment(id));

  nsCOMPtr<WRyxCreativeItem> creative = Creative();
  ASSERT_EQ(NS_OK, creative->SetLocalAdGroupId(ad_group_));
  ASSERT_EQ(NS_OK, creative->SetHeadline(u"Plain"));
  ASSERT_EQ(NS_OK, creative->Add(&id));
  ASSERT_GT(id, 0);
  // With no comment on the item, the column of the new row reads as empty.
  EXPECT_EQ("", Text("select comment from creatives where localid = " + std::to_string(id) + ";"));
}

TEST_F(ItemObjectBaseTest, RemoveAndRevertThroughTheStore) {
  int32_t result = -2;
  // Remove, then Revert brings the row back.
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  ASSERT_EQ(NS_OK, keyword->Remove(&result));
  EXPECT_EQ(keyword_, result);
  EXPECT_EQ(DELETED, KeywordState(keyword_));
  // The object still holds the state it read before the removal. It is filled again so that Revert
  // works from DELETED.
  ASSERT_EQ(NS_OK, keyword->SetLocalId(keyword_));
  ASSERT_EQ(NS_OK, keyword->Revert(false, &result));
  EXPECT_EQ(keyword_, result);
  EXPECT_EQ(NORMAL, KeywordState(keyword_));

  // Creations only: a NORMAL row stays, a NEW one goes, an edit stays.
  ASSERT_EQ(NS_OK, keyword->SetLocalId(keyword_));
  ASSERT_EQ(NS_OK, keyword->Revert(true, &result));
  // A row that is left alone comes back as its own id, the same answer as for a completed revert.
  // Only the stored state tells the two apart.
  EXPECT_EQ(keyword_, result);
  EXPECT_EQ(NORMAL, KeywordState(keyword_));

  int32_t created = InsertKeyword(ad_group_, "fresh", NEW);
  nsCOMPtr<WRyxKeywordItem> fresh = Keyword(created);
  ASSERT_EQ(NS_OK, fresh->Revert(true, &result));
  // Reverting a creation takes the row away, so there is no id to return and the result is -1.
  EXPECT_EQ(-1, result);
  EXPECT_EQ(0,
            Int("select count(*) from keywords where localid = " + std::to_string(created) + ";"));

  ASSERT_EQ(NS_OK, keyword->SetText(u"edited"));
  ASSERT_EQ(NS_OK, keyword->Change(&result));
  // Change wrote the edit to the database. The object is refilled to take over the new state, and
  // the next line makes sure that Revert really starts from an edited item.
  ASSERT_EQ(NS_OK, keyword->SetLocalId(keyword_));
  ASSERT_EQ(IS_EDIT, keyword->GetRawItem()->state());
  ASSERT_EQ(NS_OK, keyword->Revert(true, &result));
  EXPECT_EQ(keyword_, result);
  EXPECT_EQ(IS_EDIT, KeywordState(keyword_));
  // Without the flag the edit is undone.
  ASSERT_EQ(NS_OK, keyword->Revert(false, &result));
  EXPECT_EQ(keyword_, result);
  EXPECT_EQ(NORMAL, KeywordState(keyword_));
  EXPECT_EQ("red shoes",
            Text("select text from keywords where localid = " + std::to_string(keyword_) + ";"));
  EXPECT_EQ(NS_ERROR_NULL_POINTER, keyword->Revert(true, nullptr));
}

TEST_F(ItemObjectBaseTest, RevertingAProposedCreationRejectsIt) {
  int32_t proposed = InsertKeyword(ad_group_, "proposed", PROPOSED_NEW);
  // Needed before the revert: without pending proposals a rejection leaves the row as it is, as
  // the next test shows for Reject.
  SetProposalsPending();
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(proposed);
  int32_t result = -2;
  ASSERT_EQ(NS_OK, keyword->Revert(true, &result));
  // A proposed creation counts as a creation, so the flag for creations only does not protect it.
  // The row is gone and the result is -1, as for a NEW one.
  EXPECT_EQ(-1, result);
  EXPECT_EQ(0,
            Int("select count(*) from keywords where localid = " + std::to_string(proposed) + ";"));
}

TEST_F(ItemObjectBaseTest, ARefusedChangeIsNoFailure) {
  // Moving a keyword leaves its old row MOVED_FROM; deleting that trace is
  // refused by the store.
  int32_t second_group = InsertAdGroup(campaign_, "boots", NORMAL, 100000);
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  // A new parent turns the following Change into a move. It returns the id of another row, the one
  // in the second group, and not that of the row it started from.
  ASSERT_EQ(NS_OK, keyword->SetLocalAdGroupId(second_group));
  int32_t moved = -2;
  ASSERT_EQ(NS_OK, keyword->Change(&moved));
  ASSERT_GT(moved, 0);
  ASSERT_NE(keyword_, moved);
  nsCOMPtr<WRyxKeywordItem> trace = Keyword(moved);
  int32_t result = -2;
  // A refusal by the store shows in the result, which is -1, and not in the return code. A caller
  // that looks only at NS_OK would take the row for deleted.
  EXPECT_EQ(NS_OK, trace->Remove(&result));
  EXPECT_EQ(-1, result);
  EXPECT_EQ(MOVED_TO, KeywordState(moved));

  // A Change that changes nothing.
  nsCOMPtr<WRyxWebsiteItem> website = Website(website_);
  EXPECT_EQ(NS_OK, website->Change(&result));
  EXPECT_EQ(-1, result);
  // Reject without pending proposals leaves the row as it is.
  EXPECT_EQ(NS_OK, website->Reject(true, &result));
  // Here the answer is the row's own id, because the row still exists after the call.
  EXPECT_EQ(website_, result);
}

TEST_F(ItemObjectBaseTest, InferFromAttributesFindsTheStoredRow) {
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword();
  RyxKeywordItem* raw = static_cast<RyxKeywordItem*>(keyword->GetRawItem());
  // A plain item, filled straight from the row, supplies the service ids that the fixture gave the
  // keyword and that the test cannot know beforehand.
  RyxKeywordItem stored;
  stored.set_local_id(keyword_);
  ASSERT_TRUE(stored.FillFromLocalId(statements()));
  // Copies what identifies the row but leaves out the local id, so the local id found afterwards
  // can only have come from the lookup.
  raw->set_criterion_id(stored.criterion_id());
  raw->set_ad_group_id(stored.ad_group_id());
  raw->set_local_ad_group_id(ad_group_);
  raw->set_text("red shoes");
  bool found = false;
  ASSERT_EQ(NS_OK, keyword->InferFromAttributes(&found));
  EXPECT_TRUE(found);
  EXPECT_EQ(keyword_, raw->local_id());

  nsCOMPtr<WRyxKeywordItem> stranger = Keyword();
  static_cast<RyxKeywordItem*>(stranger->GetRawItem())->set_text("nowhere");
  ASSERT_EQ(NS_OK, stranger->InferFromAttributes(&found));
  // found is still true from the first lookup, so the call must write false itself. Finding
  // nothing is an ordinary answer and returns NS_OK.
  EXPECT_FALSE(found);
  EXPECT_EQ(NS_ERROR_NULL_POINTER, stranger->InferFromAttributes(nullptr));
}

TEST_F(ItemObjectBaseTest, ValidationResultsForScript) {
  RyxKeywordItem stored;
  stored.set_local_id(keyword_);
  ASSERT_TRUE(stored.FillFromLocalId(statements()));
  // The codes are written as one transaction, which must have ended well before the object reads
  // them back.
  db_->Begin();
  statements()->AddErrorCodeKeyword(&stored, RyxKeywordItem::KEYWORD_PASSED_PCF,
                                    "\xC3\xA9t\xC3\xA9");
  statements()->AddErrorCodeKeyword(&stored, RyxKeywordItem::KEYWORD_PASSED_PCF, "second");
  statements()->AddErrorCodeKeyword(&stored, RyxKeywordItem::KEYWORD_TEXT_TOO_LONG);
  ASSERT_TRUE(db_->TryEnd(false));

  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  uint32_t count = 0;
  int32_t* codes = nullptr;
  ASSERT_EQ(NS_OK, keyword->GetValidationCodes(&count, &codes));
  std::vector<int32_t> got = TakeIds(count, codes);
  // The test does not rely on the order of the codes, so it sorts them. The code added twice, once
  // for each text, is expected only once.
  std::sort(got.begin(), got.end());
  EXPECT_EQ((std::vector<int32_t>{RyxKeywordItem::KEYWORD_TEXT_TOO_LONG,
                                  RyxKeywordItem::KEYWORD_PASSED_PCF}),
            got);
  PRUnichar** details = nullptr;
  ASSERT_EQ(NS_OK,
            keyword->GetValidationDetails(RyxKeywordItem::KEYWORD_PASSED_PCF, &count, &details));
  std::vector<std::u16string> texts = TakeTexts(count, details);
  // Sorting compares UTF-16 units, so "second" comes first: its s is 0x73 and the accented letter
  // is 0xE9.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ((std::vector<std::u16string>{u"second", u"\u00e9t\u00e9"}), texts);

  // Each allocation in turn fails: nothing is handed out and the copies
  // made before it are freed.
  for (uint32_t n = 1; n <= 3; ++n) {
    // Two texts take three allocations: the array and a copy of each text. Failing the first,
    // second and third in turn covers every point at which the call can break off.
    SCOPED_TRACE(n);
    nsMemory::FailNthAllocationForTesting(n);
    // Both outputs start with junk, so that the failed call is seen to clear them. The junk
    // pointer is never followed. Script must not receive a count without an array, or an array
    // that is already freed.
    count = 9;
    details = reinterpret_cast<PRUnichar**>(&count);
    EXPECT_EQ(NS_ERROR_OUT_OF_MEMORY,
              keyword->GetValidationDetails(RyxKeywordItem::KEYWORD_PASSED_PCF, &count, &details));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, details);
  }
  // For the codes it is enough to fail the first allocation, after which the count must be 0 and
  // the pointer null.
  nsMemory::FailNthAllocationForTesting(1);
  EXPECT_EQ(NS_ERROR_OUT_OF_MEMORY, keyword->GetValidationCodes(&count, &codes));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, codes);
  // Turns the forced failure off, since the calls below have to succeed.
  nsMemory::FailNthAllocationForTesting(0);

  // No codes, and kinds that keep no detail texts: 0 and null.
  for (Kind kind : {kCampaign, kAdGroup, kCreative}) {
    SCOPED_TRACE(kind);
    nsCOMPtr<WIRyxDbItem> object = Make(kind);
    // The objects are pointed at real rows, so the empty answer describes a stored item without
    // results and not an unfilled one.
    ASSERT_EQ(NS_OK, object->SetLocalId(RowOf(kind)));
    count = 9;
    codes = reinterpret_cast<int32_t*>(&count);
    ASSERT_EQ(NS_OK, object->GetValidationCodes(&count, &codes));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, codes);
    details = reinterpret_cast<PRUnichar**>(&count);
    ASSERT_EQ(NS_OK, object->GetValidationDetails(1010, &count, &details));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, details);
  }
  // Each output is required: a null count is refused as well as a null array.
  EXPECT_EQ(NS_ERROR_NULL_POINTER, keyword->GetValidationCodes(nullptr, &codes));
  EXPECT_EQ(NS_ERROR_NULL_POINTER, keyword->GetValidationDetails(1, &count, nullptr));
}

}  // namespace
