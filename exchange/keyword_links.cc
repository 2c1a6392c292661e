/*
 * Keeps the account's repeated service ids and its Deltas rows in memory and answers look-ups on
 * them through a map and binary searches. Load has to succeed before a question gets a true
 * answer; before that, and after a failed Load, the answer is false. Forget affects PartnersOf
 * alone, and a later Load does not lift its marks.
 */
#include "exchange/keyword_links.h"

#include <algorithm>

#include "store/base/sql_result.h"

bool KeywordLinks::Load(Statements* statements) {
  loaded_ = false;
  found_rows_.clear();
  by_base_.clear();
  by_annex_.clear();
  std::vector<std::pair<int64_t, int32_t>> repeated;
  if (statements->RepeatedKeywordServiceIds(&repeated) != sql_result::kDone) return false;
  // Few rows share their ids (a moved keyword's halves, a proposal): the
  // store's own look-up tells which of them it finds.
  for (const auto& ids : repeated) {
    // The pair holds the keyword id first and the ad group id second, as IsFoundRow looks it up,
    // while IdFromRemoteKeyword takes the ad group id first.
    found_rows_[ids] = statements->IdFromRemoteKeyword(ids.second, ids.first);
  }
  int step = statements->ForEachKeywordDelta([this](const Statements::KeywordDelta& delta) {
    by_base_.push_back({delta.base_id, delta.annex_id, delta.advisory_id, delta.advisory_null});
    by_annex_.push_back({delta.annex_id, delta.advisory_id, delta.advisory_null});
  });
  if (step != sql_result::kDone) {
    found_rows_.clear();
    by_base_.clear();
    by_annex_.clear();
    return false;
  }
  std::sort(by_base_.begin(), by_base_.end(),
            [](const ByBase& a, const ByBase& b) { return a.base_id < b.base_id; });
  std::sort(by_annex_.begin(), by_annex_.end(),
            [](const ByAnnex& a, const ByAnnex& b) { return a.annex_id < b.annex_id; });
  loaded_ = true;
  return true;
}

bool KeywordLinks::IsFoundRow(int64_t keyword_id, int32_t ad_group_id, int32_t local_id) const {
  if (!loaded_) return false;
  auto found = found_rows_.find({keyword_id, ad_group_id});
  // Ids only one row holds find that row.
  return found == found_rows_.end() || found->second == local_id;
}

bool KeywordLinks::PartnersOf(int32_t local_id, Partners* partners) const {
  if (!loaded_ || forgotten_.count(local_id)) return false;
  // The comparison reads the id alone, so the other members of the probe are mere filler.
  auto base =
      std::equal_range(by_base_.begin(), by_base_.end(), ByBase{local_id, -1, -1, true},
                       [](const ByBase& a, const ByBase& b) { return a.base_id < b.base_id; });
  auto annex =
      std::equal_range(by_annex_.begin(), by_annex_.end(), ByAnnex{local_id, -1, true},
                       [](const ByAnnex& a, const ByAnnex& b) { return a.annex_id < b.annex_id; });
  // With two Deltas rows for it, the statements' answer depends on their plan.
  if (base.second - base.first > 1 || annex.second - annex.first > 1) return false;
  const bool has_base = base.first != base.second;
  const bool has_annex = annex.first != annex.second;
  // With the Deltas rows {base 12, annex 15, advisory NULL} and {base 9, annex 12, advisory 7},
  // row 12 gets annex 15 and advisory 7.
  partners->annex_id = has_base ? base.first->annex_id : -1;
  // GetAdvisoryIdKeyword: the base's advisory, unless NULL, then the annex's.
  if (has_base && !base.first->advisory_null) {
    partners->advisory_id = base.first->advisory_id;
  } else if (has_annex && !annex.first->advisory_null) {
    partners->advisory_id = annex.first->advisory_id;
  } else {
    partners->advisory_id = -1;
  }
  return true;
}

void KeywordLinks::Forget(int32_t local_id) {
  // Negative ids name no row, so they are not kept.
  if (local_id >= 0) forgotten_.insert(local_id);
}
