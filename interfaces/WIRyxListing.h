// What a caller that reads a grid as a whole listing (every cell of many
// rows, row after row: a printed or exported table) tells the grid, so that
// the reads of consecutive rows share one read of the account file and
// each row's columns are read once for all the calls on its cells. The
// cells' texts, properties and tooltips are the same with or without it;
// the grid answers QueryInterface for it.
//
// Between BeginListing and EndListing the grid holds a read lock of the
// account file, given up after every run of some thousand rows and before
// the store writes, so that a writer waits at most one run. Calls nest.
// Failures: none (NS_OK); a grid without an account file reads as it would
// without a listing. Threads: the user-interface thread, as the grid.
#ifndef INTERFACES_WIRYXLISTING_H_
#define INTERFACES_WIRYXLISTING_H_

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"

class WIRyxListing : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXLISTING_IID)

  NS_IMETHOD BeginListing() = 0;
  NS_IMETHOD EndListing() = 0;
  // Gives the read lock up now, as the end of a run does; the next read
  // takes it again. For a caller about to wait on something else (output
  // its reader has not taken yet), so that writers do not wait with it.
  NS_IMETHOD YieldListing() = 0;
  // Whether a row's state icon cell may name a proposal among its
  // properties ("proposed" or "conflict"): false when the grid blends no
  // proposals in, whose icon cells then never name one, so that a listing
  // need not ask them. Any time, with or without a listing.
  NS_IMETHOD GetMarksProposals(bool* result) = 0;
};

#endif  // INTERFACES_WIRYXLISTING_H_
