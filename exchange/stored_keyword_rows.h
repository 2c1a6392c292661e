// The stored base rows of the keywords of one container of an archive, read
// in one statement when the container starts: each keyword of the file is
// then found in memory, instead of with four statements (the id look-up by
// service ids, the row, its annex id and its advisory id). Only a row that
// is certainly the one the look-up would find, with links known from memory
// (KeywordLinks, read once for the import), is handed out. Any other keyword
// (another ad group's, one handed out already, one whose links this import
// changed) is looked up in the store as before, so the import sees what the
// per-keyword statements would.
//
// Threads: the user-interface thread, inside the import's transaction.
#ifndef EXCHANGE_STORED_KEYWORD_ROWS_H_
#define EXCHANGE_STORED_KEYWORD_ROWS_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "exchange/expected_rows.h"
#include "exchange/keyword_links.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"

class StoredKeywordRows {
 public:
  using Partners = KeywordLinks::Partners;

  explicit StoredKeywordRows(Statements* statements) : statements_(statements) {}
  StoredKeywordRows(const StoredKeywordRows&) = delete;
  StoredKeywordRows& operator=(const StoredKeywordRows&) = delete;

  // Reads the base rows of the |negative| (or positive) keywords of the ad
  // group |local_ad_group_id|, dropping what was read before; the links are
  // read with the first container. False, with nothing kept, when a read
  // failed.
  bool Load(int32_t local_ad_group_id, bool negative);
  // Drops what was read for the container.
  void Clear();
  // Adds the local ids of every row read to |ids|.
  void AddIdsTo(ExpectedRows* ids) const;

  // The base row that Statements::IdFromRemoteKeyword finds for |keyword|'s
  // service ids, with its partners, handed out once; null when it was not
  // read or may not be that row.
  std::unique_ptr<RyxKeywordItem> Take(const RyxKeywordItem& keyword, Partners* partners);
  // The Deltas links of the row |local_id| changed: from now on, for the
  // rest of the import, it is no longer handed out.
  void Forget(int32_t local_id);

 private:
  Statements* statements_;
  enum class LinksState { kUnread, kRead, kUnreadable };
  LinksState links_state_ = LinksState::kUnread;
  KeywordLinks links_;
  // By (service id, service ad group id), sorted once the container's rows
  // are read; a row handed out leaves a null behind.
  using Key = std::pair<int64_t, int32_t>;
  std::vector<std::pair<Key, std::unique_ptr<RyxKeywordItem>>> rows_;
  std::vector<int32_t> ids_;
};

#endif  // EXCHANGE_STORED_KEYWORD_ROWS_H_
