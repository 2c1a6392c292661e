// The upload operation as the user interface drives it: through scriptable
// wrappers whose observers are told "status" and "progress" on the pumped
// user-interface queue, over a real profile (main and account files) and
// the loopback test service. A run is started, paused while a call is held,
// resumed, completed, closed; its state survives in AccountUploadState.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include <algorithm>
#include <string>
#include <vector>

#include "platform/event_queue_service.h"
#include "platform/nsMemory.h"
#include "platform/thread_start.h"
#include "platform/ui_thread_queue.h"
#include "store/items/account_item.h"
#include "store/test_support/raw_connections.h"
#include "upload/upload_operation.h"
#include "upload/wryx_upload_operation.h"

namespace {

using nlohmann::json;
using upload_test::kCustomerId;
using upload_test::PostingFixture;

// What one observer was told: the topic and the status its wrapper showed.
struct Told {
  std::string topic;
  int16_t status;
  bool operator==(const Told& other) const {
    return topic == other.topic && status == other.status;
  }
};

// gtest prints a failed comparison through this operator, so a mismatch shows as "status@" and a
// number instead of raw bytes. It has to stay in the namespace of Told, where argument-dependent
// lookup finds it.
std::ostream& operator<<(std::ostream& out, const Told& told) {
  return out << told.topic << "@" << told.status;
}

// Lives by reference count: the destructor is private, so an instance on the stack does not
// compile and the last Release deletes it. Tests keep their own nsCOMPtr so that the record can
// still be read after the observer has been removed from a wrapper.
class RecordingObserver : public nsIObserver {
  NS_DECL_ISUPPORTS

 public:
  NS_IMETHOD Observe(nsISupports* subject, const char* topic, const PRUnichar*) override {
    // The status is asked of the subject during the call, so each entry pairs a topic with what
    // the wrapper showed at that moment, not with what it shows when the test looks. A subject
    // that is no upload operation leaves -1.
    nsCOMPtr<WIRyxUploadOperation> operation = do_QueryInterface<WIRyxUploadOperation>(subject);
    int16_t status = -1;
    if (operation) operation->GetStatus(&status);
    told.push_back({topic, status});
    return NS_OK;
  }

  std::vector<Told> told;

 private:
  ~RecordingObserver() override = default;
};

NS_IMPL_QUERY_INTERFACE(RecordingObserver, nsIObserver)

class UploadOperationTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    // The queue and this thread's event queue have to stand before a run starts, because the runs
    // are followed by pumping them. The hooks come before any Wrap, which asks the store for an
    // operation.
    UiThreadQueue::Restart();
    ASSERT_EQ(EventQueueService::InstallForCurrentThread(), NS_OK);
    UploadOperation::InstallHooks();
    AccountItem account;
    account.Init(service_test::kLogin);
    account.set_customer_id(kCustomerId);
    // The ids below are read from the item after the insert has been seen to succeed; every later
    // lookup of an operation or stored row goes by account_id_.
    ASSERT_GE(statements_->InsertAccount(&account), 0);
    account_id_ = account.local_id();
    login_id_ = account.login_id();
    db_->AddPassword(service_test::kLogin, "", service_test::kPassword);
    // The service starts with one campaign, one ad group and no keyword, so a copy found by
    // ServiceCopies in a test that adds no other seed was put there by the run under test.
    SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}, {"status", "Active"}}}},
                 {"ad_groups", {{{"id", 200}, {"campaignId", 100}, {"name", "g"}}}},
                 {"criteria", json::array()}});
  }

  void TearDown() override {
    service_.Release();
    // Operations go before the store they are registered with.
    for (auto& wrapper : wrappers_) {
      // Finish is harmless on an operation that is already closed: it returns NS_OK and tells
      // nobody. Tests that closed or deleted theirs therefore need no special case here.
      if (wrapper) wrapper->Finish();
    }
    wrappers_.clear();
    // Runs whatever the closed operations left on the queue while the hooks and the event queue
    // are still in place; both are taken away next.
    UiThreadQueue::Pump(0);
    Database::SetUploadOperationHooks(nullptr);
    EventQueueService::Uninstall();
    PostingFixture::TearDown();
  }

  // A new wrapper of the account's operation of |kind|, or null.
  WIRyxUploadOperation* Wrap(int16_t kind) {
    // The store decides whether an operation may be handed out. It gives null when the account's
    // live or stored operation is of the other kind, and for UPLOAD_OP_ANY when there is neither;
    // the null passes through FromJob.
    UploadOperation* operation =
        UploadOperation::FromJob(db_->GetUploadOperation(account_id_, kCustomerId, kind));
    if (!operation) return nullptr;
    wrappers_.emplace_back(new WRyxUploadOperation(operation, login_id_));
    // The pointer is borrowed: wrappers_ holds the reference, so it is good until wrappers_ is
    // cleared. Further calls of Wrap may move the vector's elements but not the wrapper itself.
    return wrappers_.back().get();
  }

  static nsCOMPtr<RecordingObserver> Observe(WIRyxUploadOperation* operation) {
    nsCOMPtr<RecordingObserver> observer = new RecordingObserver();
    EXPECT_EQ(operation->AddObserver(observer.get()), NS_OK);
    return observer;
  }

  static int16_t Status(WIRyxUploadOperation* operation) {
    int16_t status = -1;
    operation->GetStatus(&status);
    return status;
  }

  static uint32_t Error(WIRyxUploadOperation* operation) {
    // Starts at 1 because 0 means no error: a getter that wrote nothing would otherwise pass for a
    // run without one.
    uint32_t error = 1;
    operation->GetError(&error);
    return error;
  }

  // Pumps the user-interface queue until |operation| no longer runs.
  static void PumpUntilEnded(WIRyxUploadOperation* operation) {
    // Notifications arrive through the queue, so waiting has to pump it. The limit of 1200 turns
    // makes a stuck run fail at the assertion below instead of hanging the test.
    for (int i = 0; i < 1200 && Status(operation) == UPLOAD_RUNNING; ++i) UiThreadQueue::Pump(50);
    ASSERT_NE(Status(operation), UPLOAD_RUNNING);
    // The status can change before everything posted with it has been delivered; this last turn
    // lets observers hear the rest before the test reads their record.
    UiThreadQueue::Pump(0);
  }

  // The stored row as {operation, status, error}; empty when none.
  std::vector<int64_t> StoredState() {
    UploadState state;
    EXPECT_TRUE(state.FillFromDB(statements_, account_id_));
    // A state without a row reads as UPLOAD_NONE, and the fill still succeeds, so an absent row is
    // told by the status and not by the return value.
    if (state.status() == UPLOAD_NONE) return {};
    return {state.operation(), state.status(), state.error()};
  }

  // The service's keywords with |text|.
  int ServiceCopies(const std::string& text) {
    int copies = 0;
    // The local keeps the model alive for the whole loop; the array walked below is a reference
    // into it.
    const json model = service_.Model();
    // Entries without a text read as "" and so do not match a real keyword. The comparison binds
    // tighter than +=, which makes each match add 1.
    for (const json& criterion : model["accounts"][0]["criteria"])
      copies += criterion.value("text", "") == text;
    return copies;
  }

  // Takes over what GetReport or GetProgress handed out: it releases every line and frees the
  // array, so call it once per successful call and do not touch the pointer afterwards. Only the
  // type and the positive count are kept; negative counts have to be checked elsewhere.
  static std::vector<std::pair<int32_t, int32_t>> Lines(uint32_t count,
                                                        WIRyxUploadReportLine** lines) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (uint32_t i = 0; i < count; ++i) {
      int16_t type = 0;
      int32_t positive = 0;
      lines[i]->GetLineType(&type);
      lines[i]->GetPositiveCount(&positive);
      out.emplace_back(type, positive);
      lines[i]->Release();
    }
    nsMemory::Free(lines);
    return out;
  }

  // Waits until the service has seen every held call's client go, so that
  // none of them is applied later.
  void WaitUntilNothingHeld() {
    for (int i = 0; i < 200 && service_.HeldCount() > 0; ++i) UiThreadQueue::Pump(20);
    ASSERT_EQ(service_.HeldCount(), 0);
  }

  // Script this before Start. The hold catches one add and is then used up: a resumed run's add
  // goes through without the service being told to let go.
  bool HoldAdds() {
    return service_.Script(
        {{"service", "CriterionService"}, {"operation", "addCriteria"}, {"action", "hold"}});
  }

  int32_t account_id_ = -1;
  int32_t login_id_ = -1;
  // Holds the references behind the pointers Wrap returns. Tests that loop over cases finish and
  // clear these first, since a live operation would decide what the next case is given.
  std::vector<nsCOMPtr<WIRyxUploadOperation>> wrappers_;
};

TEST_F(UploadOperationTest, ARunIsToldRunningThenEndsCompletedOnceAndIsStored) {
  AddKeyword("blue shoes", NEW);
  AddKeyword("red shoes", NEW);
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  ASSERT_TRUE(upload);
  nsCOMPtr<RecordingObserver> observer = Observe(upload);

  uint32_t count = 0;
  WIRyxUploadReportLine** lines = nullptr;
  ASSERT_EQ(upload->GetReport(&count, &lines), NS_OK);
  // The fixture's new ad group and its text ad go too.
  const std::vector<std::pair<int32_t, int32_t>> all{{200, 1}, {300, 2}, {400, 1}};
  EXPECT_EQ(Lines(count, lines), all);
  int32_t total = 0;
  upload->GetTotalToProcess(&total);
  // One ad group, two keywords and one text ad: 1 + 2 + 1 = 4.
  EXPECT_EQ(total, 4);

  ASSERT_EQ(upload->Start(), NS_OK);
  // Told at once, before anything was pumped.
  ASSERT_EQ(observer->told, (std::vector<Told>{{"status", UPLOAD_RUNNING}}));
  // The row says paused while the wrapper says running. If the process dies in the middle, the
  // next session therefore finds an operation it can resume, not one that claims to be running.
  EXPECT_EQ(StoredState(), (std::vector<int64_t>{UPLOAD_OP_POST, UPLOAD_PAUSED, -1}));
  uint32_t no_count = 0;
  EXPECT_EQ(upload->GetReport(&no_count, &lines), NS_ERROR_UNEXPECTED);

  PumpUntilEnded(upload);
  EXPECT_EQ(Status(upload), UPLOAD_COMPLETED);
  EXPECT_EQ(Error(upload), 0u);
  // The end is seen once, by whichever notification arrived first.
  int ended = 0;
  for (const Told& told : observer->told) ended += told.status == UPLOAD_COMPLETED;
  EXPECT_EQ(ended, 1);
  // Together with the count of one, this shows that nothing is told after the end.
  EXPECT_EQ(observer->told.back().status, UPLOAD_COMPLETED);
  EXPECT_EQ(StoredState(), (std::vector<int64_t>{UPLOAD_OP_POST, UPLOAD_COMPLETED, -1}));
  EXPECT_EQ(ServiceCopies("blue shoes"), 1);
  int32_t processed = 0;
  upload->GetTotalProcessed(&processed);
  EXPECT_EQ(processed, 4);
  ASSERT_EQ(upload->GetProgress(&count, &lines), NS_OK);
  // Every item went through, so the progress ends up line for line equal to the report taken
  // before the start.
  EXPECT_EQ(Lines(count, lines), all);

  // A completed operation must be closed before the next run.
  const size_t told = observer->told.size();
  EXPECT_EQ(upload->Start(), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(observer->told.size(), told);
  // Pausing what is no longer running succeeds, changes nothing and tells nobody.
  EXPECT_EQ(upload->Pause(), NS_OK);
  EXPECT_EQ(observer->told.size(), told);
}

TEST_F(UploadOperationTest, APauseDuringAHeldCallEndsWithoutErrorAndTheResumeFinishesTheRun) {
  AddKeyword("blue shoes", NEW);
  ASSERT_TRUE(HoldAdds());
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  nsCOMPtr<RecordingObserver> observer = Observe(upload);
  ASSERT_EQ(upload->Start(), NS_OK);
  // Waits until the service really holds the add, so that the pause falls inside the call. Without
  // it the pause could come before anything was sent, and the test would depend on timing.
  ASSERT_TRUE(service_.WaitHeld(1));

  ASSERT_EQ(upload->Pause(), NS_OK);
  // Nothing has been pumped since Pause, so the new status, its notification and the stored row
  // are all in place by the time it returns.
  EXPECT_EQ(Status(upload), UPLOAD_PAUSED);
  EXPECT_EQ(Error(upload), 0u);
  EXPECT_EQ(observer->told.back(), (Told{"status", UPLOAD_PAUSED}));
  EXPECT_EQ(StoredState(), (std::vector<int64_t>{UPLOAD_OP_POST, UPLOAD_PAUSED, -1}));
  // No answer came back, so the keyword stays NEW locally and the resumed run still has it to deal
  // with.
  EXPECT_EQ(State(1), std::to_string(NEW));
  WaitUntilNothingHeld();

  // The resumption is told "status" at once, then the refilled counts.
  observer->told.clear();
  ASSERT_EQ(upload->Start(), NS_OK);
  EXPECT_EQ(observer->told, (std::vector<Told>{{"status", UPLOAD_RUNNING}}));
  PumpUntilEnded(upload);
  EXPECT_EQ(Status(upload), UPLOAD_COMPLETED);
  // Fatal, because the next check indexes the second entry.
  ASSERT_GE(observer->told.size(), 2u);
  EXPECT_EQ(observer->told[1].topic, "progress");
  EXPECT_EQ(State(1), std::to_string(NORMAL));
  EXPECT_EQ(ServiceCopies("blue shoes"), 1);
}

TEST_F(UploadOperationTest, FinishWhileRunningTellsOnlyTheOtherWrappersPausedThenFinished) {
  AddKeyword("blue shoes", NEW);
  ASSERT_TRUE(HoldAdds());
  WIRyxUploadOperation* mine = Wrap(UPLOAD_OP_POST);
  // Asking for any kind while the upload lives gives the same operation, so the two wrappers share
  // one run and each has its own observers.
  WIRyxUploadOperation* other = Wrap(UPLOAD_OP_ANY);
  ASSERT_TRUE(other);
  nsCOMPtr<RecordingObserver> my_observer = Observe(mine);
  nsCOMPtr<RecordingObserver> other_observer = Observe(other);
  ASSERT_EQ(mine->Start(), NS_OK);
  ASSERT_TRUE(service_.WaitHeld(1));
  my_observer->told.clear();
  other_observer->told.clear();

  // Closing a running operation goes through paused to finished, without pumping. The wrapper that
  // asked is not told, as its caller knows; then both the stored row and the store's registration
  // are gone.
  ASSERT_EQ(mine->Finish(), NS_OK);
  EXPECT_TRUE(my_observer->told.empty());
  EXPECT_EQ(other_observer->told,
            (std::vector<Told>{{"status", UPLOAD_PAUSED}, {"status", UPLOAD_FINISHED}}));
  EXPECT_TRUE(StoredState().empty());
  EXPECT_EQ(db_->upload_operation(account_id_), nullptr);

  // A closed operation does nothing more; the next request makes a new one.
  other_observer->told.clear();
  // Observers can still be added to a closed operation; they just hear nothing.
  nsCOMPtr<RecordingObserver> late = Observe(other);
  EXPECT_EQ(other->Start(), NS_ERROR_UNEXPECTED);
  uint32_t count = 0;
  WIRyxUploadReportLine** lines = nullptr;
  EXPECT_EQ(other->GetReport(&count, &lines), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(other->Finish(), NS_OK);
  // Gives a notification that was posted by mistake the chance to arrive before the records are
  // checked for being empty.
  UiThreadQueue::Pump(0);
  EXPECT_TRUE(other_observer->told.empty());
  EXPECT_TRUE(late->told.empty());
  WIRyxUploadOperation* next = Wrap(UPLOAD_OP_POST);
  ASSERT_TRUE(next);
  // The row went with the closed operation, so the new one starts from nothing and not as paused.
  EXPECT_EQ(Status(next), UPLOAD_NONE);
}

TEST_F(UploadOperationTest, AWorkerThatCannotStartEndsTheRunPausedWithError202) {
  AddKeyword("blue shoes", NEW);
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  nsCOMPtr<RecordingObserver> observer = Observe(upload);
  // With 0 no thread start succeeds first, so the run's worker is the one that fails.
  ThreadStart::FailAfterForTesting(0);
  EXPECT_EQ(upload->Start(), NS_ERROR_FAILURE);
  // Reset before any check that could leave the test, and before the second Start, which needs a
  // worker that does start.
  ThreadStart::ResetForTesting();
  EXPECT_EQ(observer->told,
            (std::vector<Told>{{"status", UPLOAD_RUNNING}, {"status", UPLOAD_PAUSED}}));
  EXPECT_EQ(Status(upload), UPLOAD_PAUSED);
  // 202 is 0xCA, shown on top of the base 0x810D0000; the stored row below keeps the bare 202.
  EXPECT_EQ(Error(upload), 0x810D00CAu);
  EXPECT_EQ(StoredState(), (std::vector<int64_t>{UPLOAD_OP_POST, UPLOAD_PAUSED, 202}));

  // Nothing is left running: the next Start resumes and goes through.
  ASSERT_EQ(upload->Start(), NS_OK);
  PumpUntilEnded(upload);
  EXPECT_EQ(Status(upload), UPLOAD_COMPLETED);
  EXPECT_EQ(ServiceCopies("blue shoes"), 1);
}

TEST_F(UploadOperationTest, AStopCodeFromTheServiceEndsTheRunPausedWithErrorCarryingIt) {
  // Replaces the seed from SetUp by the same data plus a refusal: the first item of an addCriteria
  // call is answered with code 17.
  SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}, {"status", "Active"}}}},
               {"ad_groups", {{{"id", 200}, {"campaignId", 100}, {"name", "g"}}}},
               {"criteria", json::array()},
               {"upload_refusals", {{{"operation", "addCriteria"}, {"index", 0}, {"code", 17}}}}});
  AddKeyword("blue shoes", NEW);
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  ASSERT_TRUE(upload);
  nsCOMPtr<RecordingObserver> observer = Observe(upload);
  ASSERT_EQ(upload->Start(), NS_OK);
  PumpUntilEnded(upload);

  // The wrapper shows the service's code under the network-error base, and
  // the stored row keeps the bare code for the next session.
  EXPECT_EQ(Status(upload), UPLOAD_PAUSED);
  // 17 is 0x11, so the base 0x810D0000 gives 0x810D0011.
  EXPECT_EQ(Error(upload), 0x810D0011u);
  EXPECT_EQ(observer->told.back().status, UPLOAD_PAUSED);
  EXPECT_EQ(StoredState(), (std::vector<int64_t>{UPLOAD_OP_POST, UPLOAD_PAUSED, 17}));
  EXPECT_EQ(ServiceCopies("blue shoes"), 0);
}

TEST_F(UploadOperationTest, OneOperationPerAccountAndKindBlocksTheOther) {
  // For each case the live operation or the stored row is set up first, then an operation of the
  // wanted kind is requested. No case sets both live and stored.
  struct Case {
    const char* what;
    int16_t live;    // kind of the live operation, or 0 for none
    int16_t stored;  // kind of the stored row, or 0 for none
    int16_t wanted;
    int16_t expected;  // kind handed out, -1 for none
  };
  const Case cases[] = {
      {"validate while an upload lives", UPLOAD_OP_POST, 0, UPLOAD_OP_VALIDATE, -1},
      {"any while an upload lives", UPLOAD_OP_POST, 0, UPLOAD_OP_ANY, UPLOAD_OP_POST},
      {"the same kind while it lives", UPLOAD_OP_POST, 0, UPLOAD_OP_POST, UPLOAD_OP_POST},
      {"any with nothing stored", 0, 0, UPLOAD_OP_ANY, -1},
      {"any after a crashed validation", 0, UPLOAD_OP_VALIDATE, UPLOAD_OP_ANY, UPLOAD_OP_VALIDATE},
      {"upload after a crashed validation", 0, UPLOAD_OP_VALIDATE, UPLOAD_OP_POST, -1},
      {"validate after a crashed validation", 0, UPLOAD_OP_VALIDATE, UPLOAD_OP_VALIDATE,
       UPLOAD_OP_VALIDATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& wrapper : wrappers_) wrapper->Finish();
    wrappers_.clear();
    // A default state clears the account's row, so a case with nothing stored does not see the row
    // of the case before.
    UploadState().UpdateDB(statements_, account_id_);
    if (c.stored) {
      // After kind, status and error (-1 for none) come the update-suggested flag and the total to
      // process.
      UploadState(static_cast<UploadOp>(c.stored), UPLOAD_PAUSED, -1, false, 3)
          .UpdateDB(statements_, account_id_);
    }
    nsCOMPtr<WIRyxUploadOperation> live;
    if (c.live) {
      live = Wrap(c.live);
      ASSERT_TRUE(live);
    }
    UploadOperation* found =
        UploadOperation::FromJob(db_->GetUploadOperation(account_id_, kCustomerId, c.wanted));
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    if (c.live) {
      // The live object itself is handed out, not a second one for the same account.
      EXPECT_EQ(found, db_->upload_operation(account_id_));
    }
    EXPECT_EQ(found->validate(), c.expected == UPLOAD_OP_VALIDATE);
    // A stored run comes back paused and without error, as it was cut off.
    if (c.stored) {
      EXPECT_EQ(found->status(), UPLOAD_PAUSED);
      EXPECT_EQ(found->error(), -1);
    }
    // Wrapped so that the next case or TearDown can close it. For a live case this is a second
    // wrapper on the same operation, and finishing it twice does no harm.
    wrappers_.emplace_back(new WRyxUploadOperation(found, login_id_));
  }
}

TEST_F(UploadOperationTest, APausedOperationAfterARestartShowsItsStoredCounts) {
  // The row and the counts are written before any operation exists, as an earlier session would
  // have left them. The wrapper then has to answer from the store alone, without a run.
  UploadState(UPLOAD_OP_POST, UPLOAD_PAUSED, -1, true, 9).UpdateDB(statements_, account_id_);
  Exec(
      "insert into UploadProgress (localCampaignId, lineType, positiveCount, negativeCount) "
      "values (1, 300, 4, 1), (-1, 101, 2, 0);");
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_ANY);
  ASSERT_TRUE(upload);
  int16_t type = 0;
  upload->GetType(&type);
  EXPECT_EQ(type, WIRyxNetworkOperation::TYPE_UPLOAD);
  int32_t value = 0;
  upload->GetTotalProcessed(&value);
  // Positive and negative counts both count as processed, over all campaigns: (4 + 1) + (2 + 0) =
  // 7.
  EXPECT_EQ(value, 7);
  upload->GetTotalToProcess(&value);
  EXPECT_EQ(value, 9);
  upload->GetUpdateSuggested(&value);
  EXPECT_EQ(value, 1);
  uint32_t count = 0;
  WIRyxUploadReportLine** lines = nullptr;
  ASSERT_EQ(upload->GetProgress(&count, &lines), NS_OK);
  // The lines come back by type, not in the order of insertion, and show the positive counts.
  EXPECT_EQ(Lines(count, lines), (std::vector<std::pair<int32_t, int32_t>>{{101, 2}, {300, 4}}));
  nsCOMPtr<WIRyxAccountInfo> account;
  ASSERT_EQ(upload->GetAccount(getter_AddRefs(account)), NS_OK);
  int64_t customer = 0;
  account->GetCustomerId(&customer);
  EXPECT_EQ(customer, kCustomerId);

  EXPECT_EQ(upload->GetStatus(nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(upload->AddObserver(nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(upload->GetProgress(&count, nullptr), NS_ERROR_NULL_POINTER);
  // The count was 2 from the earlier call; a refused call sets it to 0, so a caller that ignores
  // the result does not walk old lines.
  EXPECT_EQ(count, 0u);
}

TEST_F(UploadOperationTest, AWrapperIsToldOnlyWhileItHasObservers) {
  AddKeyword("blue shoes", NEW);
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  nsCOMPtr<RecordingObserver> observer = new RecordingObserver();
  // Added twice, told twice; one removal leaves the other.
  upload->AddObserver(observer.get());
  upload->AddObserver(observer.get());
  EXPECT_EQ(upload->RemoveObserver(observer.get()), NS_OK);
  nsCOMPtr<RecordingObserver> stranger = new RecordingObserver();
  EXPECT_EQ(upload->RemoveObserver(stranger.get()), NS_OK);
  ASSERT_EQ(upload->Start(), NS_OK);
  // One entry tells the cases apart: had the removal dropped both registrations there would be
  // none, had it dropped neither there would be two. Nothing has been pumped yet, so only the
  // start can have been told.
  EXPECT_EQ(observer->told.size(), 1u);
  upload->RemoveObserver(observer.get());
  PumpUntilEnded(upload);
  // The run went on to its end without an observer, and the removed one heard nothing of it.
  EXPECT_EQ(observer->told.size(), 1u);
}

TEST_F(UploadOperationTest, DeletingTheAccountStopsItsRunAndLeavesNoState) {
  AddKeyword("blue shoes", NEW);
  ASSERT_TRUE(HoldAdds());
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  nsCOMPtr<RecordingObserver> observer = Observe(upload);
  ASSERT_EQ(upload->Start(), NS_OK);
  ASSERT_TRUE(service_.WaitHeld(1));

  // The account goes while its add is still held. The wrapper outlives it and can still be asked
  // for its status.
  ASSERT_TRUE(db_->DeleteAccount(login_id_));
  EXPECT_EQ(Status(upload), UPLOAD_FINISHED);
  EXPECT_EQ(observer->told.back(), (Told{"status", UPLOAD_FINISHED}));
  EXPECT_EQ(db_->upload_operation(account_id_), nullptr);
  // Counts all rows in the main file directly, because the account that StoredState would look up
  // no longer exists.
  EXPECT_EQ(
      item_test::QueryInt(RawConnections::Main(*db_), "select count(*) from AccountUploadState"),
      0);
}

TEST_F(UploadOperationTest, ForgettingAllDataClosesEveryOperation) {
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  // Written after the operation was made, so the operation was not loaded from it. It has not been
  // started either: being registered is enough to be closed.
  UploadState(UPLOAD_OP_POST, UPLOAD_PAUSED, -1, false, 0).UpdateDB(statements_, account_id_);
  ASSERT_TRUE(db_->ForgetAllData());
  EXPECT_EQ(Status(upload), UPLOAD_FINISHED);
  EXPECT_EQ(db_->upload_operation(account_id_), nullptr);
}

TEST_F(UploadOperationTest, AStoreThatGoesPausesTheRunWhichResumesWithTheNextStore) {
  AddKeyword("blue shoes", NEW);
  ASSERT_TRUE(HoldAdds());
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  ASSERT_EQ(upload->Start(), NS_OK);
  ASSERT_TRUE(service_.WaitHeld(1));

  // Destroys the store in the middle of a run. The statements belonged to it, so the fixture's
  // pointer is cleared too.
  db_.reset();
  statements_ = nullptr;
  // The wrapper survives its store and still answers for its status, but whatever needs the store,
  // such as starting or the account, is refused from here on.
  EXPECT_EQ(Status(upload), UPLOAD_PAUSED);
  EXPECT_EQ(upload->Start(), NS_ERROR_UNEXPECTED);
  nsCOMPtr<WIRyxAccountInfo> account;
  EXPECT_EQ(upload->GetAccount(getter_AddRefs(account)), NS_ERROR_FAILURE);

  // Opens the same file again, so what the next Wrap finds is what the first store left there.
  db_ = std::make_unique<Database>((dir_ + "/ryx.db").c_str());
  ASSERT_TRUE(db_->Attach(kCustomerId));
  statements_ = db_->statements();
  db_->AddPassword(service_test::kLogin, "", service_test::kPassword);
  // Any kind is given out only when something is live or stored; getting an operation here shows
  // that the paused row reached the file.
  WIRyxUploadOperation* again = Wrap(UPLOAD_OP_ANY);
  ASSERT_TRUE(again);
  EXPECT_EQ(Status(again), UPLOAD_PAUSED);
  WaitUntilNothingHeld();
  ASSERT_EQ(again->Start(), NS_OK);
  PumpUntilEnded(again);
  EXPECT_EQ(Status(again), UPLOAD_COMPLETED);
  EXPECT_EQ(ServiceCopies("blue shoes"), 1);
}

TEST_F(UploadOperationTest, AddsTheServiceAppliedWithoutAnAnswerAreTakenAsAddedOnResume) {
  for (const char* action : {"apply_then_close", "apply_then_hold"}) {
    SCOPED_TRACE(action);
    // Both rounds share one fixture, so the second must not inherit the first one's operation,
    // service data or keywords.
    for (auto& wrapper : wrappers_) wrapper->Finish();
    wrappers_.clear();
    SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}, {"status", "Active"}}}},
                 {"ad_groups", {{{"id", 200}, {"campaignId", 100}, {"name", "g"}}}},
                 {"criteria", {ServiceKeyword(4000, "old shoes")}}});
    Exec("delete from Keywords;");
    const int32_t blue = AddKeyword("blue shoes", NEW);
    const int32_t red = AddKeyword("red shoes", NEW);
    // Known to both sides from the start. It gives the resumed run a keyword on the service that
    // must not be mistaken for one of the two new ones.
    AddKeyword("old shoes", NORMAL, 4000);
    ASSERT_TRUE(service_.Script(
        {{"service", "CriterionService"}, {"operation", "addCriteria"}, {"action", action}}));
    WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
    ASSERT_EQ(upload->Start(), NS_OK);
    if (std::string(action) == "apply_then_hold") {
      // Applied and never answered: the user pauses.
      ASSERT_TRUE(service_.WaitHeld(1));
      upload->Pause();
      WaitUntilNothingHeld();
    } else {
      PumpUntilEnded(upload);
      // The lost connection is error 200, which is 0xC8 on the base 0x810D0000.
      EXPECT_EQ(Error(upload), 0x810D00C8u);
    }
    ASSERT_EQ(Status(upload), UPLOAD_PAUSED);
    // The service has the keyword but the local row still says NEW. Simply sending the adds again
    // from here would make a second copy.
    EXPECT_EQ(State(blue), std::to_string(NEW));
    EXPECT_EQ(ServiceCopies("blue shoes"), 1);

    // From here Operations lists the calls of the resumed run alone.
    service_.ClearRequests();
    ASSERT_EQ(upload->Start(), NS_OK);
    PumpUntilEnded(upload);
    EXPECT_EQ(Status(upload), UPLOAD_COMPLETED);
    // One read of the service's keywords settles both adds; no addCriteria follows.
    EXPECT_EQ(Operations(), std::vector<std::string>{"getAllCriteria"});
    for (int32_t id : {blue, red}) {
      EXPECT_EQ(State(id), std::to_string(NORMAL));
      EXPECT_GT(ServiceId(id), 0);
    }
    // Each keyword has to be matched to its own counterpart, not both to the same one.
    EXPECT_NE(ServiceId(blue), ServiceId(red));
    EXPECT_EQ(ServiceCopies("blue shoes"), 1);
    EXPECT_EQ(ServiceCopies("red shoes"), 1);
    json duplicates;
    ASSERT_TRUE(service_.Control("GET", "/duplicates", json::object(), &duplicates));
    EXPECT_TRUE(duplicates.empty()) << duplicates.dump();
    // Counted once, by the run that took them.
    EXPECT_EQ(Int("select positiveCount from UploadProgress where lineType = 300"), 2);
    EXPECT_EQ(Int("select negativeCount from UploadProgress where lineType = 300"), 0);
  }
}

TEST_F(UploadOperationTest, AnAdGroupOrTextAdAppliedWithoutAnAnswerIsTakenAsAddedOnResume) {
  // The fixture's new ad group "new" and its new text ad.
  struct Case {
    const char* service;
    const char* operation;
    std::vector<std::string> resumed;  // the calls of the resumed run
  };
  // A lost ad group answer leaves the text ad still to be sent, so the resumed run reads both
  // lists and then adds the ad. When the ad's own answer was lost, reading the ads is enough.
  const Case cases[] = {
      {"AdGroupService",
       "addAdGroupList",
       {"getAllAdGroups", "getAllCreatives", "addCreativeList"}},
      {"CreativeService", "addCreativeList", {"getAllCreatives"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    for (auto& wrapper : wrappers_) wrapper->Finish();
    wrappers_.clear();
    SeedService({{"campaigns", {{{"id", 100}, {"name", "c"}, {"status", "Active"}}}},
                 {"ad_groups", {{{"id", 200}, {"campaignId", 100}, {"name", "g"}}}},
                 {"creatives", json::array()},
                 {"criteria", json::array()}});
    // Puts the ad group and its text ad back to not yet sent, with service ids of -1, because the
    // case before left them with real ones.
    Exec(
        "update AdGroups set adGroupId = -1, state = 5 where localId = 2;"
        "update Creatives set adGroupId = -1, creativeId = -1, state = 5 "
        "where localAdGroupId = 2;");
    ASSERT_TRUE(service_.Script(
        {{"service", c.service}, {"operation", c.operation}, {"action", "apply_then_close"}}));
    WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
    ASSERT_EQ(upload->Start(), NS_OK);
    PumpUntilEnded(upload);
    ASSERT_EQ(Status(upload), UPLOAD_PAUSED);

    service_.ClearRequests();
    ASSERT_EQ(upload->Start(), NS_OK);
    PumpUntilEnded(upload);
    EXPECT_EQ(Status(upload), UPLOAD_COMPLETED);
    EXPECT_EQ(Operations(), c.resumed);
    json duplicates;
    ASSERT_TRUE(service_.Control("GET", "/duplicates", json::object(), &duplicates));
    EXPECT_TRUE(duplicates.empty()) << duplicates.dump();
    const json model = service_.Model();
    // The seeded ad group and the one added make 2; sending the add again would make 3.
    EXPECT_EQ(model["accounts"][0]["ad_groups"].size(), 2u);
    EXPECT_EQ(model["accounts"][0]["creatives"].size(), 1u);
    EXPECT_EQ(Int("select count(*) from AdGroups where state != 1"), 0);
    EXPECT_EQ(Int("select count(*) from Creatives where localAdGroupId = 2 and state != 1"), 0);
    // The text ad must carry the id its ad group was given by the service, also when that id was
    // learned by reading the list and not from the answer to the add.
    EXPECT_EQ(Int("select adGroupId from Creatives where localAdGroupId = 2"),
              Int("select adGroupId from AdGroups where localId = 2"));
  }
}

TEST_F(UploadOperationTest, AValidationChecksOnlyWhatThePolicyCheckSeesAndSendsNoChange) {
  AddKeyword("blue shoes", NEW);
  AddBidEdit(4000, "old shoes", 300000);
  WIRyxUploadOperation* validation = Wrap(UPLOAD_OP_VALIDATE);
  ASSERT_TRUE(validation);
  int16_t type = 0;
  validation->GetType(&type);
  EXPECT_EQ(type, WIRyxNetworkOperation::TYPE_VALIDATE);
  // While it is open no upload can be had.
  EXPECT_EQ(db_->GetUploadOperation(account_id_, kCustomerId, UPLOAD_OP_POST), nullptr);

  // The new keyword and the new ad group's text ad; not the ad group, not
  // the bid-only edit.
  uint32_t count = 0;
  WIRyxUploadReportLine** lines = nullptr;
  ASSERT_EQ(validation->GetReport(&count, &lines), NS_OK);
  EXPECT_EQ(Lines(count, lines), (std::vector<std::pair<int32_t, int32_t>>{{300, 1}, {400, 1}}));

  ASSERT_EQ(validation->Start(), NS_OK);
  PumpUntilEnded(validation);
  EXPECT_EQ(Status(validation), UPLOAD_COMPLETED);
  EXPECT_EQ(Error(validation), 0u);
  EXPECT_EQ(StoredState(), (std::vector<int64_t>{UPLOAD_OP_VALIDATE, UPLOAD_COMPLETED, -1}));
  EXPECT_EQ(ServiceCopies("blue shoes"), 0);
  // Matching at position 0 means the name starts with "check", so any add or update call among the
  // requests would fail here.
  for (const std::string& operation : Operations())
    EXPECT_EQ(operation.rfind("check", 0), 0u) << operation;
}

TEST_F(UploadOperationTest, ACampaignAppliedWithoutAnAnswerIsTakenAsAddedOnResume) {
  // A campaign the service does not know yet: its service id is -1. It is the second local
  // campaign, next to the one seeded as 100.
  Exec(
      "insert into Campaigns (localId, campaignId, name, status, state, targeting, startDate, "
      "endDate, dailyBudget) values (2, -1, 'fresh', 0, 5, 0, 20240101, 20991231, 5000000);");
  ASSERT_TRUE(service_.Script({{"service", "CampaignService"},
                               {"operation", "addCampaignList"},
                               {"action", "apply_then_close"}}));
  WIRyxUploadOperation* upload = Wrap(UPLOAD_OP_POST);
  ASSERT_EQ(upload->Start(), NS_OK);
  PumpUntilEnded(upload);
  ASSERT_EQ(Status(upload), UPLOAD_PAUSED);

  service_.ClearRequests();
  ASSERT_EQ(upload->Start(), NS_OK);
  PumpUntilEnded(upload);
  EXPECT_EQ(Status(upload), UPLOAD_COMPLETED);
  const std::vector<std::string> operations = Operations();
  ASSERT_FALSE(operations.empty());
  // The resumed run begins by reading the service's campaigns, which is how it can find the one
  // already applied before it would add any.
  EXPECT_EQ(operations[0], "getAllBrovantCampaigns");
  EXPECT_EQ(std::count(operations.begin(), operations.end(), "addCampaignList"), 0);
  json duplicates;
  ASSERT_TRUE(service_.Control("GET", "/duplicates", json::object(), &duplicates));
  EXPECT_TRUE(duplicates.empty()) << duplicates.dump();
  // The seeded campaign and the fresh one, once each.
  EXPECT_EQ(service_.Model()["accounts"][0]["campaigns"].size(), 2u);
  EXPECT_GT(Int("select campaignId from Campaigns where localId = 2"), 0);
  EXPECT_EQ(Int("select state from Campaigns where localId = 2"), NORMAL);
}

}  // namespace
