/*
 * Reads a grid request into the record's fields in one pass of the constructor. The small readers
 * turn the bag's result codes into present or absent, so an absent property leaves the field's
 * default. Settings that only make sense together are read into locals first and stored once the
 * whole group is there. Numeric filters come last and are sorted into ordinary comparisons and the
 * single top-or-bottom limit.
 */
#include "views/multi_column_property_bag.h"

#include <cmath>

#include "views/multi_column_property_names.h"

namespace {

using Names = MultiColumnPropertyNames;

// The getters leave the output alone on failure; these give whether the
// property was there.
bool ReadInt32(nsIPropertyBag2* bag, const nsString& key, int32_t* out) {
  return NS_SUCCEEDED(bag->GetPropertyAsInt32(key, out));
}

// True only when present and true.
bool ReadFlag(nsIPropertyBag2* bag, const nsString& key) {
  bool value = false;
  return NS_SUCCEEDED(bag->GetPropertyAsBool(key, &value)) && value;
}

// Present and not empty.
bool ReadUtf8(nsIPropertyBag2* bag, const nsString& key, nsCString* out) {
  nsCString value;
  // An empty string counts as absent, so the caller's default stays.
  if (NS_FAILED(bag->GetPropertyAsAUTF8String(key, value)) || value.empty()) return false;
  *out = std::move(value);
  return true;
}

// One pasted list with its field and match kind; all three or nothing.
void ReadList(nsIPropertyBag2* bag, const nsString& list_key, const nsString& field_key,
              const nsString& kind_key, nsString* list, int32_t* field, int32_t* kind) {
  nsString text;
  int32_t on = -1;
  int32_t type = -1;
  if (NS_SUCCEEDED(bag->GetPropertyAsAString(list_key, text)) && ReadInt32(bag, field_key, &on) &&
      ReadInt32(bag, kind_key, &type)) {
    *list = std::move(text);
    *field = on;
    *kind = type;
  }
}

}  // namespace

nsString MultiColumnPropertyBag::AppendN(const nsString& key, int n) {
  nsString result = key;
  result.AppendInt(n);
  return result;
}

MultiColumnPropertyBag::MultiColumnPropertyBag(nsIPropertyBag2* request) {
  if (!request) return;
  ReadInt32(request, Names::kTabType, &tab_type);
  ReadInt32(request, Names::kContextType, &context_type);
  // The context type must be read before this: type 0, also the default, takes the id from the
  // account property, any other from the context property.
  ReadInt32(request, context_type != 0 ? Names::kContextId : Names::kAccountId, &context_id);
  ReadInt32(request, Names::kHasUpdates, &has_updates);
  ReadInt32(request, Names::kStatsInterval, &stats_interval);
  request->GetPropertyAsACString(Names::kOrderBy, order_by);

  view_changes = ReadFlag(request, Names::kViewChanges);
  view_updates = ReadFlag(request, Names::kViewUpdates);
  ReadInt32(request, Names::kViewErrorsOfType, &errors_of_type);
  view_comments = ReadFlag(request, Names::kViewComments);
  view_duplicates = ReadFlag(request, Names::kViewDuplicates);

  ReadUtf8(request, Names::kSearchTerm, &search_term);
  ReadUtf8(request, Names::kSearchCpcTerm, &search_cpc_term);

  ReadList(request, Names::kViewTextList, Names::kViewTextSearchOn, Names::kViewTextSearchType,
           &text_list, &text_list_field, &text_list_kind);
  ReadList(request, Names::kViewText2List, Names::kViewText2SearchOn, Names::kViewText2SearchType,
           &text2_list, &text2_list_field, &text2_list_kind);

  nsCString scope;
  int32_t on = -1;
  int32_t allowed = 0;
  // A scope text without its field or allowed status is dropped, which leaves scope_text empty and
  // scope_field at -1.
  if (ReadUtf8(request, Names::kViewScopeSearchText, &scope) &&
      ReadInt32(request, Names::kViewScopeSearchOn, &on) &&
      ReadInt32(request, Names::kViewAllowableCampaignStatus, &allowed)) {
    scope_text = std::move(scope);
    scope_field = on;
    allowable_campaign_status = allowed;
  }

  request->GetPropertyAsUint64(Names::kViewExclusions, &exclusions);
  ReadInt32(request, Names::kViewLocalId, &local_id);

  top_or_bottom.type = NUMERIC_NONE;
  // Keys end in 0 to 2 and may have gaps. With numbers 0 and 2 usable and 1 missing,
  // numeric_filters holds them at positions 0 and 1.
  for (int n = 0; n < 3; ++n) {
    NumericSearchSet set;
    if (!ReadInt32(request, AppendN(Names::kViewNumericSearchOnBase, n), &set.field) ||
        !ReadInt32(request, AppendN(Names::kViewNumericSearchTypeBase, n), &set.type)) {
      continue;
    }
    const nsString value_key = AppendN(Names::kViewNumericSearchValueBase, n);
    // Types 5 to 8; this relies on the enum keeping those four values together.
    const bool is_row_limit = set.type >= NUMERIC_TOP_N && set.type <= NUMERIC_BOTTOM_PERCENT;
    if (NumericSearchSet::IsRealField(set.field)) {
      if (NS_FAILED(request->GetPropertyAsDouble(value_key, &set.real_value))) continue;
      if (is_row_limit) {
        // A count: truncated, and -1 (refused later) when it is no number
        // an integer can hold.
        double count = std::trunc(set.real_value);
        // Casting a double outside int64_t is undefined, so the limit lies just under 2^63, about
        // 9.22e18. A count of 2.7 becomes 2.
        set.value =
            std::isfinite(count) && std::fabs(count) < 9.2e18 ? static_cast<int64_t>(count) : -1;
      }
    } else if (NS_FAILED(request->GetPropertyAsInt64(value_key, &set.value))) {
      continue;
    }
    if (is_row_limit) {
      // There is one such limit: a later one in the request replaces an earlier.
      top_or_bottom = set;
    } else {
      numeric_filters.push_back(set);
    }
  }
}
