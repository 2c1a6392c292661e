// The scriptable face of one stored item (campaign, ad group, keyword,
// website, creative or campaign negative): identity, comment, the change
// operations, proposals, validation results and the clipboard hook. Every
// kind's own interface extends this one.
//
// Failures: every method but GetRawItem returns an nsresult. A null
// out-parameter fails with NS_ERROR_NULL_POINTER before anything is done;
// an object without a store fails its store operations with
// NS_ERROR_UNEXPECTED. A change that the store refuses is no failure: the
// call succeeds and its out-value (-1 or the unchanged local id) says so.
// Every text setter of the kinds' interfaces (names, texts, URLs,
// languages, countries, exemption requests; not the comment) refuses a
// text that holds a character the service's XML cannot carry (a control
// character other than tab, line feed and carriage return, U+FFFE, U+FFFF)
// with NS_ERROR_INVALID_ARG, leaving the item unchanged.
//
// Threads: user-interface thread only; the reference count is not atomic.
#ifndef INTERFACES_WIRYXDBITEM_H_
#define INTERFACES_WIRYXDBITEM_H_

#include <cstdint>

#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

class RyxDbItem;

class WIRyxDbItem : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXDBITEM_IID)

  // The item's local id; -1 while it is unsaved.
  NS_IMETHOD GetLocalId(int32_t* local_id) = 0;
  // Points the object at stored row |local_id| and fills it from there.
  // -1 changes only the id. NS_ERROR_FAILURE, the item unchanged, when the
  // row cannot be read; the store's code (NS_ERROR_GENERATE_RYX of
  // StoreErrorCode) when the store failed to read it.
  NS_IMETHOD SetLocalId(int32_t local_id) = 0;
  // Whether the row carries a local change (states IS_EDIT to
  // MOVED_TO_IS_EDIT).
  NS_IMETHOD GetRevertable(bool* revertable) = 0;
  // Whether the user may delete the item: never while a proposal is shown
  // for it, else the kind's rule; that rule's failure is passed on.
  NS_IMETHOD GetDeletable(bool* deletable) = 0;
  NS_IMETHOD GetHasProposal(bool* has_proposal) = 0;
  NS_IMETHOD GetHasConflictingProposal(bool* has_conflicting_proposal) = 0;
  // The comment, UTF-8 bytes as stored.
  NS_IMETHOD GetComment(nsACString& comment) = 0;
  // Sets the comment in memory; Change saves it.
  NS_IMETHOD SetComment(const nsACString& comment) = 0;
  // Native callers only: the wrapped item, owned by this object and valid
  // while it lives. Never null.
  NS_IMETHOD_(RyxDbItem*) GetRawItem() = 0;
  // Gives an item without a local id the id of its stored row, found by
  // service id or by its attributes, and fills it from there; |*found| says
  // whether a row was found.
  NS_IMETHOD InferFromAttributes(bool* found) = 0;
  // Stores the item as a new row, then its comment when it has one.
  // |*local_id| is the new row's id, -1 when the store refused.
  NS_IMETHOD Add(int32_t* local_id) = 0;
  // Hands the edited item to the store, then saves a comment set since the
  // object was pointed at its row. |*local_id| is the row that carries the
  // edit, -1 when nothing new was made.
  NS_IMETHOD Change(int32_t* local_id) = 0;
  // Marks the item deleted. |*local_id| is its local id, -1 when its row is
  // gone or the store refused.
  NS_IMETHOD Remove(int32_t* local_id) = 0;
  // Undoes the row's local change; with |creations_only| only a creation
  // (a new or moved-in row is reverted, a proposed one rejected). The local
  // id under which the item remains, -1 when its row is gone.
  NS_IMETHOD Revert(bool creations_only, int32_t* local_id) = 0;
  // Rejects the item's pending proposal (|merge|: folds the local change
  // into it where they agree). The local id under which the item remains.
  NS_IMETHOD Reject(bool merge, int32_t* local_id) = 0;
  // The row's validation codes, in an nsMemory block the caller frees; none:
  // 0 and null. NS_ERROR_OUT_OF_MEMORY (0 and null) when the copy fails.
  NS_IMETHOD GetValidationCodes(uint32_t* count, int32_t** codes) = 0;
  // The detail texts of validation code |code|, zero-terminated UTF-16
  // copies in an nsMemory array; the caller frees each text and the array.
  // None: 0 and null. NS_ERROR_OUT_OF_MEMORY (0 and null) when a copy fails.
  NS_IMETHOD GetValidationDetails(int32_t code, uint32_t* count, PRUnichar*** details) = 0;
  // Prepares the item as a pasted copy by the kind's rule.
  NS_IMETHOD ClipboardMutate() = 0;
  // Accepts the item's pending proposal, whatever it proposes (an edit, a
  // move, a delete, the item itself as new), as accepting every proposal
  // does for each. The object must hold the stored row, not a grid's
  // blended one. |*local_id| is the row that holds the item afterwards
  // (the moved row of an accepted move), -1 when no row is left.
  NS_IMETHOD Accept(int32_t* local_id) = 0;
};

#endif  // INTERFACES_WIRYXDBITEM_H_
