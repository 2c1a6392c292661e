// The change state of an item row, as stored in the state column of every
// item table. Plain values; usable from any thread.
#ifndef STORE_ITEM_STATE_H_
#define STORE_ITEM_STATE_H_

#include <cstdint>

enum State : int32_t {
  NORMAL = 1,
  EDITED = 2,
  IS_EDIT = 3,
  DELETED = 4,
  NEW = 5,
  MOVED_FROM = 6,
  MOVED_TO = 7,
  MOVED_FROM_EDITED = 8,
  MOVED_TO_IS_EDIT = 9,
  OLD = 10,
  NO_FORMER_EXISTENCE = 11,
  NO_LONGER_ON_SERVER = 12,
  PROPOSED_IS_EDIT = 13,
  PROPOSED_DELETED = 14,
  PROPOSED_NEW = 15,
  PROPOSED_MOVED_TO = 16,
  PROPOSED_MOVED_TO_IS_EDIT = 17,
  // Selects icons only; never stored.
  NOT_ACTIVE = 2000,
};

// States 3-9: a local change waiting for upload.
inline bool IsChangedState(int32_t state) { return state >= IS_EDIT && state <= MOVED_TO_IS_EDIT; }

// States above 9: a superseded server version or a proposal.
inline bool IsUpdateState(int32_t state) { return state > MOVED_TO_IS_EDIT; }

// The live states 1, 3, 5, 7, 9: rows that stand for the item as it is now.
inline bool IsLiveState(int32_t state) {
  return state == NORMAL || state == IS_EDIT || state == NEW || state == MOVED_TO ||
         state == MOVED_TO_IS_EDIT;
}

#endif  // STORE_ITEM_STATE_H_
