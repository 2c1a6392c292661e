// Database: the duplicate keyword search.
#include "store/database.h"
#include "store/find_duplicates.h"

void Database::FindDuplicateKeywords(int scope, bool word_order_matters, bool by_match_type,
                                     bool negatives_apart) {
  delete duplicate_finder_;
  duplicate_finder_ = new FindDuplicates(account_.local_id(), scope, word_order_matters,
                                         by_match_type, negatives_apart);
  Begin();
  duplicate_finder_->FindDuplicateKeywords(this, statements_);
  TryEnd(false);
}
