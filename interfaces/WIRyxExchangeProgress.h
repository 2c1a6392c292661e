// What a window showing an export or import needs beside the application's
// own ExportSnapshot and ImportSnapshot, which run to their end on the
// user-interface thread: the items handled so far, readable from another
// thread while the call runs, and afterwards the proposals waiting for
// review. The application object answers QueryInterface for it.
#ifndef INTERFACES_WIRYXEXCHANGEPROGRESS_H_
#define INTERFACES_WIRYXEXCHANGEPROGRESS_H_

#include <cstdint>

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

class WIRyxExchangeProgress : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXEXCHANGEPROGRESS_IID)

  // Positions of GetExchangeCounts' values. Negative keywords and websites
  // include the campaign-level ones.
  enum {
    ITEMS_CAMPAIGNS = 0,
    ITEMS_AD_GROUPS = 1,
    ITEMS_TEXT_ADS = 2,
    ITEMS_KEYWORDS = 3,
    ITEMS_NEGATIVE_KEYWORDS = 4,
    ITEMS_WEBSITES = 5,
    ITEMS_NEGATIVE_WEBSITES = 6,
  };
  // The first proposal state, counted at position 0 of CountProposals'
  // values (PROPOSED_IS_EDIT; then deleted, new, moved, moved and edited).
  enum { FIRST_PROPOSAL_STATE = 13 };

  // The items the running or the last export has written, or import has
  // read, per kind; all 0 before the first. Any thread, also while an
  // export or import runs on the user-interface thread. |values| is a new
  // nsMemory block. NS_ERROR_NULL_POINTER; NS_ERROR_OUT_OF_MEMORY with
  // count 0 and a null block.
  NS_IMETHOD GetExchangeCounts(uint32_t* count, int32_t** values) = 0;
  // The current account's proposals waiting for review by state, from its
  // file: the rows a grid lists (a proposal row no grid lists is none).
  // User-interface thread. |values| is a new nsMemory block. NS_ERROR_NULL_POINTER;
  // NS_ERROR_UNEXPECTED without a current account or when its file cannot
  // be read; NS_ERROR_OUT_OF_MEMORY; count 0 and a null block on failure.
  NS_IMETHOD CountProposals(uint32_t* count, int32_t** values) = 0;
  // The current account's proposals that would bring back an item this
  // copy deleted (an edit or a move proposed over a deleted row), by kind
  // in GetExchangeCounts' order. As CountProposals otherwise.
  NS_IMETHOD CountRestoringProposals(uint32_t* count, int32_t** values) = 0;
  // What the last import found beside its proposals; nothing before the
  // first and after one that failed. User-interface thread.
  // The items of the file it took for this copy's own additions although
  // other fields of theirs differ, one group of six texts per differing
  // field (kind, the local id of this copy's row in decimal, the item's
  // identifying text, field, the file's value, this copy's value), UTF-8 as
  // the file and the store hold them. |texts| is a
  // new nsMemory block of |count| new nsMemory strings (null for 0).
  // NS_ERROR_NULL_POINTER; NS_ERROR_OUT_OF_MEMORY with count 0 and a null
  // block.
  NS_IMETHOD GetMatchedAdditions(uint32_t* count, char*** texts) = 0;
  // How many of the file's items it did not propose as new because the
  // file or this copy holds them, or a parent of theirs, as deleted.
  // NS_ERROR_NULL_POINTER.
  NS_IMETHOD GetPassedOverCount(int32_t* count) = 0;
  // After an import that failed, the item of the file it was refused at,
  // in words, UTF-8 with the file's values unescaped; empty when none is
  // known.
  NS_IMETHOD GetRefusedItem(nsACString& text) = 0;
};

#endif  // INTERFACES_WIRYXEXCHANGEPROGRESS_H_
