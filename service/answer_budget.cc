#include "service/answer_budget.h"

#include <algorithm>
#include <chrono>

namespace {

// How often a waiting answer asks whether to stop.
constexpr std::chrono::milliseconds kStopPoll(20);

}  // namespace

AnswerBudget::AnswerBudget(uint64_t limit) : limit_(limit) {}

uint64_t AnswerBudget::Open() {
  std::lock_guard<std::mutex> guard(lock_);
  const uint64_t ticket = next_ticket_++;
  open_.emplace(ticket, 0);
  return ticket;
}

bool AnswerBudget::Take(uint64_t ticket, uint64_t bytes, const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    auto answer = open_.find(ticket);
    if (answer == open_.end()) return true;
    // The oldest answer goes on past the limit, but not past what kept
    // items hold beyond it: those are freed by a thread that never waits
    // here, and then it goes on.
    const bool oldest = answer == open_.begin() && kept_ <= limit_;
    if (oldest || held_ + bytes <= limit_) {
      answer->second += bytes;
      held_ += bytes;
      peak_ = std::max(peak_, held_);
      return true;
    }
    if (stop && stop()) return false;
    ++waiting_;
    room_.wait_for(guard, kStopPoll);
    --waiting_;
  }
}

void AnswerBudget::Close(uint64_t ticket) {
  std::lock_guard<std::mutex> guard(lock_);
  auto answer = open_.find(ticket);
  if (answer == open_.end()) return;
  held_ -= answer->second;
  open_.erase(answer);
  // Room, or a new oldest answer.
  if (waiting_) room_.notify_all();
}

uint64_t AnswerBudget::Keep(uint64_t ticket) {
  std::lock_guard<std::mutex> guard(lock_);
  auto answer = open_.find(ticket);
  if (answer == open_.end()) return 0;
  const uint64_t kept = answer->second;
  kept_ += kept;
  open_.erase(answer);
  if (waiting_) room_.notify_all();
  return kept;
}

void AnswerBudget::Give(uint64_t bytes) {
  if (bytes == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  bytes = std::min(bytes, kept_);
  kept_ -= bytes;
  held_ -= bytes;
  if (waiting_) room_.notify_all();
}

uint64_t AnswerBudget::held() const {
  std::lock_guard<std::mutex> guard(lock_);
  return held_;
}

uint64_t AnswerBudget::kept() const {
  std::lock_guard<std::mutex> guard(lock_);
  return kept_;
}

uint64_t AnswerBudget::peak() const {
  std::lock_guard<std::mutex> guard(lock_);
  return peak_;
}
