// The stored rows of a container that the file has not named yet: what an
// import proposes deleted at the container's end. Filled when the
// container starts, named off one by one as the file's items find their
// rows; a sorted array with a mark per row, since a container's rows come
// all at once and are asked for by id.
//
// Threads: the thread running the import.
#ifndef EXCHANGE_EXPECTED_ROWS_H_
#define EXCHANGE_EXPECTED_ROWS_H_

#include <cstdint>
#include <vector>

class ExpectedRows {
 public:
  ExpectedRows() = default;
  ExpectedRows(const ExpectedRows&) = delete;
  ExpectedRows& operator=(const ExpectedRows&) = delete;

  // Adds the rows |ids| (in any order; a row added twice is one row).
  void Add(const std::vector<int32_t>& ids);
  // Whether the row |id| was added and not yet named.
  bool Contains(int32_t id) const;
  // Names the row |id|: it is no longer expected. Nothing for another id.
  void Name(int32_t id);
  // The rows not named, ascending.
  std::vector<int32_t> Left() const;
  void Clear();

 private:
  // Sorted, without repeats; |named_| marks each one named.
  std::vector<int32_t> ids_;
  std::vector<bool> named_;
};

#endif  // EXCHANGE_EXPECTED_ROWS_H_
