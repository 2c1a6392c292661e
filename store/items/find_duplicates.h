// The duplicate-keyword finder: groups the current keywords of the attached
// account file into cliques of keywords that count as the same under the
// user's options, keeps them in FindDuplicatesCliques and
// FindDuplicatesKeywords, and takes keywords out of their cliques as they
// are edited or deleted.
//
// One per Database, made by Database::FindDuplicateKeywords, which also
// holds it so that later keyword writes reach OnKeywordUpdate and
// OnKeywordDelete. A keyword never joins a clique outside a full run.
//
// Failures: nothing is reported; a statement that fails leaves the tables as
// that statement found them, and a scan that cannot be prepared leaves them
// empty. Threads: only the thread that owns the Database and its Statements.
#ifndef STORE_FIND_DUPLICATES_H_
#define STORE_FIND_DUPLICATES_H_

#include <cstdint>
#include <string>

#include "store/rows/duplicate_keyword.h"

class ItemChangeRules;
class Statements;

class FindDuplicates {
 public:
  // Where two keywords must be to count as duplicates.
  enum DuplicateScope {
    DUPLICATES_IN_ACCOUNT = 0,  // and every value other than 1 and 2
    DUPLICATES_IN_CAMPAIGN = 1,
    DUPLICATES_IN_AD_GROUP = 2,
  };

  // |account_id| is the local id of the account that was current; the
  // finder keeps it for its owner and reads it nowhere. |word_order_matters|
  // false: a text stands for the sorted set of its distinct words.
  // |by_match_type|: keywords of different match types are never duplicates.
  // |negatives_apart|: a negative keyword is never a duplicate of a positive
  // one.
  FindDuplicates(int32_t account_id, int scope, bool word_order_matters, bool by_match_type,
                 bool negatives_apart);

  FindDuplicates(const FindDuplicates&) = delete;
  FindDuplicates& operator=(const FindDuplicates&) = delete;

  // The full run: empties both tables, then groups every keyword of the
  // current local view (ad-group keywords and campaign-level keywords in
  // states 1, 3, 5, 7 and 9). Cliques of one keyword leave no rows. The
  // cliques are gathered in memory (a few dozen bytes per keyword) and
  // written at the end with the cliqueIds that the emptied table would have
  // given them one by one; when either table cannot be emptied nothing more
  // is written. The caller holds a transaction level around it. |db| plays
  // no part beyond naming the store whose |statements| these are.
  void FindDuplicateKeywords(ItemChangeRules* db, Statements* statements);

  // Called by the keyword item before it writes |keyword|'s new values over
  // |stored|, the row as it is now (whatever the new state): a keyword that leaves the live states,
  // or whose canonical text, scope ids, match type or negative flag (as far
  // as the options count them) change, leaves its clique.
  void OnKeywordUpdate(Statements* statements, const DuplicateKeyword& keyword,
                       const DuplicateKeyword& stored);

  // Takes keyword |local_id| out of its clique, if it is in one; a clique
  // left with one member is removed with its membership rows.
  void OnKeywordDelete(Statements* statements, int32_t local_id);

  // Writes the canonical form of |source| into |target|, which may be
  // |source| itself (the state is left as it is): the local id; the text
  // lower-cased and, unless word order matters, reduced to its sorted
  // distinct words; the local ad group and campaign ids the scope keeps (-1
  // for the others); the match type and negative flag when the options
  // count them, else 0 and false.
  void CanonicalizeItem(const DuplicateKeyword& source, DuplicateKeyword* target) const;

  // The 64-bit fingerprint of a canonical keyword: low 32 bits the string
  // hash of its text XOR its campaign and ad group ids (those at least 1);
  // high 32 bits the match type AND 3 (when match types count), OR 4 for a
  // negative keyword (when negatives are kept apart).
  int64_t CalculateFingerprint(const DuplicateKeyword& keyword) const;

  // Folds |text| (UTF-8) to lower case in place: ASCII byte by byte, and the
  // whole text by Unicode rules once a byte of 0x80 or above is met.
  static void ToLowerCase(std::string* text);

  // Replaces |text| by its distinct words (split at ' ' only, empty words
  // skipped) in byte order, joined by single spaces.
  static void Canonicalize(std::string* text);

  int32_t account_id() const { return account_id_; }
  int scope() const { return scope_; }
  bool word_order_matters() const { return word_order_matters_; }
  bool by_match_type() const { return by_match_type_; }
  bool negatives_apart() const { return negatives_apart_; }

 private:
  // The local campaign of |keyword|: its own for a campaign-level keyword,
  // its ad group's otherwise; -1 when the ad group has no row.
  static int32_t CampaignOf(Statements* statements, const DuplicateKeyword& keyword);

  int32_t account_id_;
  int scope_;
  bool word_order_matters_;
  bool by_match_type_;
  bool negatives_apart_;
};

#endif  // STORE_FIND_DUPLICATES_H_
