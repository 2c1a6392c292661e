// The fields of a keyword that decide whether it duplicates another: what
// the duplicate finder reads from a keyword row or item and reduces to its
// canonical form; and a clique row of the finder. Plain values; any thread.
#ifndef STORE_DUPLICATE_KEYWORD_H_
#define STORE_DUPLICATE_KEYWORD_H_

#include <cstdint>
#include <string>

#include "store/rows/item_state.h"

struct DuplicateKeyword {
  int32_t local_id = -1;
  // -1 for a campaign-level keyword, and outside the finder's scope.
  int32_t local_ad_group_id = -1;
  // -1 for an ad-group keyword's row, and outside the finder's scope.
  int32_t local_campaign_id = -1;
  std::string text;
  int32_t match_type = 0;  // 0 broad, 1 exact, 2 phrase
  bool negative = false;
  State state = NORMAL;
};

// One row of FindDuplicatesCliques as a full duplicate search writes it.
struct DuplicateClique {
  int64_t clique_id = -1;
  int64_t fingerprint = 0;
  std::string text;  // canonical
  int32_t local_campaign_id = -1;
  int32_t local_ad_group_id = -1;
  int32_t size = 0;
};

#endif  // STORE_DUPLICATE_KEYWORD_H_
