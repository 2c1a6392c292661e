// The link of a keyword, website or text ad copied under a moved ad group
// to the row it was copied from (its origin, which stays under the old
// place of the move until the upload deletes it there). Through the link
// the two rows are one item: what reaches the origin by its id while the
// move waits is applied at the copy.
//
// Each operation runs one statement on the account connection of the
// Statements it is given, inside the caller's transaction; the thread that
// owns them may call. A failed statement keeps its store failure there.
#ifndef STORE_MOVED_CHILD_LINKS_H_
#define STORE_MOVED_CHILD_LINKS_H_

#include <cstdint>

class RyxDbItem;
class Statements;

class MovedChildLinks {
 public:
  // Whether |item|'s kind has the link (keywords, websites, text ads).
  static bool Links(const RyxDbItem& item);
  // Links row |copy| to row |origin| of the same kind. False when |copy| is
  // of a kind without the link (an ad group, a campaign) or the write
  // failed.
  static bool Link(Statements* statements, const RyxDbItem& copy, int32_t origin);
  // The live copy of row |origin| while |origin|'s ad group is the old
  // place of a move; -1 when there is none (or the kind has no link, or
  // the read failed).
  static int32_t CopyOf(Statements* statements, const RyxDbItem& origin);
  // The row |copy| was copied from, while that row's ad group is the old
  // place of a move; -1 when there is none, as CopyOf.
  static int32_t OriginOf(Statements* statements, const RyxDbItem& copy);
};

#endif  // STORE_MOVED_CHILD_LINKS_H_
