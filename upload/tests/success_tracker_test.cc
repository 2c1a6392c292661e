// The success tracker counts each entered item once, whatever notes follow.
#include "upload/success_tracker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsIObserver.h"
#include "store/items/upload_report.h"

namespace {

// Counts notifications, so a test can tell whether the report announced anything. It is reference
// counted and has to live on the heap.
class CountingObserver : public nsIObserver {
  NS_DECL_ISUPPORTS
 public:
  NS_IMETHOD Observe(nsISupports*, const char*, const PRUnichar*) override {
    ++calls;
    return NS_OK;
  }
  int calls = 0;

 private:
  // Private, so that only Release can destroy the object.
  ~CountingObserver() override = default;
};

NS_IMPL_QUERY_INTERFACE(CountingObserver, nsIObserver)

TEST(SuccessTrackerTest, EachItemCountsOnceWithItsFirstOutcome) {
  UploadReport report(nullptr);
  SuccessTracker tracker(nullptr, &report);
  tracker.Enter(1, 7, LINE_KEYWORD_BID_CHANGED);
  tracker.Enter(2, 7, LINE_KEYWORD_ADDED);
  tracker.Enter(3, -1, LINE_CAMPAIGN_EDITED);
  // An item with LINE_NONE is tracked but adds to no line or total when it is noted.
  tracker.Enter(4, 7, LINE_NONE);

  tracker.NoteSuccessOrFailure(1, true);
  tracker.NoteSuccessOrFailure(1, false);  // already counted
  tracker.NoteSuccessOrFailure(99, true);  // never entered
  // The repeated id counts once, giving {0, 1} rather than {0, 2}.
  tracker.NoteSuccessesOrFailures(std::vector<int32_t>{2, 2}, false);
  tracker.NoteSuccessesOrFailures(std::set<int32_t>{4}, false);
  EXPECT_EQ(report.lines(), (UploadReport::Lines{{{7, 300}, {1, 0}}, {{7, 303}, {0, 1}}}));
  // Only item 3 has had no note yet.
  EXPECT_EQ(tracker.entries().size(), 1u);

  tracker.NoteSavedSuccessesOrFailures(false);
  EXPECT_TRUE(tracker.entries().empty());
  // Nothing is left to count here, so item 3 ends as a single success.
  tracker.NoteSavedSuccessesOrFailures(true);
  EXPECT_EQ(report.lines().at({-1, 101}), UploadReport::LineCounts(1, 0));
  // Items 1 and 3 are the successes and item 2 the failure.
  EXPECT_EQ(report.positive_total(), 2);
  EXPECT_EQ(report.negative_total(), 1);

  tracker.SuggestUpdate();
  EXPECT_TRUE(report.update_suggested());
}

TEST(SuccessTrackerTest, SuspendedNotesNeitherCountNorBracket) {
  CountingObserver* observer = new CountingObserver();
  // Holds a reference for the whole test, so that observer->calls stays readable.
  nsCOMPtr<nsIObserver> keep(observer);
  UploadReport report(observer);
  SuccessTracker tracker(nullptr, &report);
  tracker.Enter(1, 3, LINE_WEBSITE_ADDED);
  tracker.set_suspended(true);
  tracker.NoteSuccessOrFailure(1, false);
  tracker.NoteSuccessesOrFailures(std::vector<int32_t>{1}, true);
  EXPECT_TRUE(report.lines().empty());
  EXPECT_EQ(observer->calls, 0);  // no bracket was opened
  tracker.set_suspended(false);
  tracker.NoteSuccessesOrFailures(std::vector<int32_t>{1}, true);
  // The failure noted during suspension was the item's first outcome, so it wins over the later
  // true: {0, 1}.
  EXPECT_EQ(report.lines(), (UploadReport::Lines{{{3, 500}, {0, 1}}}));
  EXPECT_EQ(observer->calls, 1);
}

}  // namespace
