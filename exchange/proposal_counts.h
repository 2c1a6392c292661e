// The proposals of the current account that wait for review (the rows a
// grid lists, as the store counts them: a proposal row no grid lists waits
// for no review), counted by state, and those that would bring back an
// item this copy deleted, counted by kind, as the account file holds them
// now: what an import's summary and accepting every proposal show.
//
// Every query goes through the store's statement catalogue: a read the file
// refuses is kept as the store failure (Database::store_failure).
//
// Threads: the thread that owns the Database (the user interface's).
#ifndef EXCHANGE_PROPOSAL_COUNTS_H_
#define EXCHANGE_PROPOSAL_COUNTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/rows/item_state.h"

class Database;

class ProposalCounts {
 public:
  static constexpr int32_t kFirstState = PROPOSED_IS_EDIT;
  static constexpr int32_t kLastState = PROPOSED_MOVED_TO_IS_EDIT;
  static constexpr int kStateCount = kLastState - kFirstState + 1;

  // Fills |counts| (kStateCount values, the count of state kFirstState + i
  // at i) from every item table of |db|'s account file. False, with every
  // count 0, when there is no account file or it cannot be read.
  static bool Count(Database* db, int32_t counts[kStateCount]);

  // The kinds of CountRestoring, in the exchange counts' order: campaigns,
  // ad groups, text ads, keywords, negative keywords, websites, negative
  // websites.
  static constexpr int kKindCount = 7;

  // Fills |counts| (kKindCount values) with the proposals of |db|'s account
  // file that would undo this copy's own delete of their item: an edit or
  // a move proposed over a deleted row. False, with every count 0, when
  // there is no account file or it cannot be read.
  static bool CountRestoring(Database* db, int32_t counts[kKindCount]);

  // Fills |keys| with one text per waiting proposal (none for a proposal
  // row no grid lists), sorted: its table, its fields, its links to the
  // rows it is a proposal for, and its parent (named by its name where
  // that is a proposal row too). Two sets of
  // proposals that hold the same changes give the same keys, whatever
  // their rows' local ids. False, with |keys| empty, when there is no
  // account file or it cannot be read.
  static bool Keys(Database* db, std::vector<std::string>* keys);
};

#endif  // EXCHANGE_PROPOSAL_COUNTS_H_
