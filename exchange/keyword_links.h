// What an archive import needs of the account's keywords beyond their own
// rows, read once when the import compares its first keyword: which row the
// look-up by service ids finds where more than one row holds the same ids,
// and each row's annex and advisory ids. Answering from memory saves the
// import four statements a keyword.
//
// The answers stay true while the import runs because it only inserts
// proposal rows, never base rows, and changes no row's service ids; the
// Deltas links it does change are the caller's to mark (Forget), and a
// marked row is never answered for again. Anything that reads ambiguously
// (two Deltas rows for one row) is not answered either, so the caller falls
// back on the store's own look-ups, and finds what they find.
//
// Threads: the user-interface thread, inside the import's transaction.
#ifndef EXCHANGE_KEYWORD_LINKS_H_
#define EXCHANGE_KEYWORD_LINKS_H_

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "store/items/statements.h"

class KeywordLinks {
 public:
  struct Partners {
    int32_t annex_id = -1;
    int32_t advisory_id = -1;
  };

  KeywordLinks() = default;
  KeywordLinks(const KeywordLinks&) = delete;
  KeywordLinks& operator=(const KeywordLinks&) = delete;

  // Reads the links from |statements|. False, with nothing kept (every
  // question then answered with false), when a read failed.
  bool Load(Statements* statements);

  // Whether IdFromRemoteKeyword(|ad_group_id|, |keyword_id|) finds the base
  // row |local_id|, given that the row holds those ids and is a base row.
  bool IsFoundRow(int64_t keyword_id, int32_t ad_group_id, int32_t local_id) const;
  // The annex id GetAnnexIdKeyword and the advisory id GetAdvisoryIdKeyword
  // give for the row |local_id|, into |partners|; false when they cannot be
  // told from memory.
  bool PartnersOf(int32_t local_id, Partners* partners) const;
  // The Deltas links of |local_id| changed: it is no longer answered for.
  void Forget(int32_t local_id);

 private:
  struct ByBase {
    int32_t base_id;
    int32_t annex_id;
    int32_t advisory_id;
    bool advisory_null;
  };
  struct ByAnnex {
    int32_t annex_id;
    int32_t advisory_id;
    bool advisory_null;
  };

  bool loaded_ = false;
  // The row found for each pair of ids that more than one row holds.
  std::map<std::pair<int64_t, int32_t>, int32_t> found_rows_;
  // The Deltas rows, sorted by base id and by annex id.
  std::vector<ByBase> by_base_;
  std::vector<ByAnnex> by_annex_;
  std::set<int32_t> forgotten_;
};

#endif  // EXCHANGE_KEYWORD_LINKS_H_
