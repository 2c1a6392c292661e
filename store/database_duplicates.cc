// Database: the duplicate keyword search.
#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/items/find_duplicates.h"

int Database::FindDuplicateKeywords(int scope, bool word_order_matters, bool by_match_type,
                                    bool negatives_apart) {
  delete duplicate_finder_;
  duplicate_finder_ = new FindDuplicates(account_.local_id(), scope, word_order_matters,
                                         by_match_type, negatives_apart);
  // A search that could not be stored is no search: its failure is told,
  // never an empty result.
  Begin();
  duplicate_finder_->FindDuplicateKeywords(this, statements_);
  if (TryEnd(false)) return 0;
  const int failure = store_failure();
  return failure != 0 ? failure : sql_result::kError;
}
