/*
 * Keeps ids and marks as parallel arrays, so that a lookup is a binary search and naming a row
 * flips a mark without moving anything. Only Add and Clear change the arrays' length, and both
 * change the two together.
 */
#include "exchange/expected_rows.h"

#include <algorithm>
#include <utility>

void ExpectedRows::Add(const std::vector<int32_t>& ids) {
  if (ids.empty()) return;
  // The rows named already are dropped, so that the marks are laid anew.
  std::vector<int32_t> merged = Left();
  merged.insert(merged.end(), ids.begin(), ids.end());
  std::sort(merged.begin(), merged.end());
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  ids_ = std::move(merged);
  // With 3, 5, 9 stored and 5 named, adding 5 and 7 gives 3, 5, 7, 9, all unnamed: an id added
  // again is expected again.
  named_.assign(ids_.size(), false);
}

bool ExpectedRows::Contains(int32_t id) const {
  auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
  return found != ids_.end() && *found == id && !named_[found - ids_.begin()];
}

void ExpectedRows::Name(int32_t id) {
  auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (found != ids_.end() && *found == id) named_[found - ids_.begin()] = true;
}

std::vector<int32_t> ExpectedRows::Left() const {
  std::vector<int32_t> left;
  left.reserve(ids_.size());
  for (size_t i = 0; i < ids_.size(); ++i) {
    if (!named_[i]) left.push_back(ids_[i]);
  }
  return left;
}

void ExpectedRows::Clear() {
  ids_.clear();
  named_.clear();
}
