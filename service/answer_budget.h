// A bound on what several service contexts hold of the service's answers
// at once: a download's fetch threads, each reading its own answer and
// handing the items made of it to one writer. Each answer takes its bytes
// as they are read (SoapTransport charges them), and gives them back when
// it ends, or keeps them for the items made of it, which give their share
// back once they are freed.
//
// An answer whose next bytes would take more than the limit waits for
// room, unless it is the oldest answer still open and what kept items hold
// is within the limit: so the readers never wait for each other in a
// ring, and what is held at once stays below twice the limit plus one
// answer (which ProxyConstants::kMaxAnswerBytes bounds). The thread that
// frees the items must never wait here, and must not leave more than half
// the limit kept while answers wait (kept() tells): what it frees makes
// the room.
//
// Threads: every operation may be called from any thread. The budget must
// outlive the contexts and items that hold bytes of it.
#ifndef SERVICE_ANSWER_BUDGET_H_
#define SERVICE_ANSWER_BUDGET_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class AnswerBudget {
 public:
  explicit AnswerBudget(uint64_t limit);
  AnswerBudget(const AnswerBudget&) = delete;
  AnswerBudget& operator=(const AnswerBudget&) = delete;

  // Opens an answer and returns its ticket (never 0).
  uint64_t Open();

  // Takes |bytes| for the open answer |ticket|, first waiting while they do
  // not fit and an older answer is open. |stop| is asked about every few
  // milliseconds of the wait; once it answers true nothing is taken and
  // Take returns false. An unknown ticket takes nothing and returns true.
  bool Take(uint64_t ticket, uint64_t bytes, const std::function<bool()>& stop);

  // Ends the answer |ticket| and gives back what it took. An unknown
  // ticket (0, or one ended already) does nothing.
  void Close(uint64_t ticket);

  // Ends the answer |ticket| but keeps what it took held, for what was made
  // of it to give back (Give); returns those bytes (0 for an unknown
  // ticket).
  uint64_t Keep(uint64_t ticket);

  // Gives back |bytes| that Keep kept.
  void Give(uint64_t bytes);

  uint64_t limit() const { return limit_; }
  // What is held now, and the most held at once so far.
  uint64_t held() const;
  // What kept answers hold now, until their items give it back.
  uint64_t kept() const;
  uint64_t peak() const;

 private:
  const uint64_t limit_;
  mutable std::mutex lock_;
  std::condition_variable room_;
  uint64_t held_ = 0;  // open answers' bytes and kept ones
  uint64_t kept_ = 0;
  uint64_t peak_ = 0;
  uint64_t next_ticket_ = 1;
  // Answers waiting for room: only they need a wake-up.
  int waiting_ = 0;
  // The open answers by ticket, oldest first, with what each took.
  std::map<uint64_t, uint64_t> open_;
};

#endif  // SERVICE_ANSWER_BUDGET_H_
