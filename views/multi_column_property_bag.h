// A grid request read once into a plain record, which the query builders
// consult while they build and run the grid's query.
//
// Construction never fails: a property that is missing or does not convert
// takes its default. The grid view owns the record and replaces it at every
// fill. User-interface thread only.
#ifndef VIEWS_MULTI_COLUMN_PROPERTY_BAG_H_
#define VIEWS_MULTI_COLUMN_PROPERTY_BAG_H_

#include <cstdint>
#include <vector>

#include "platform/nsIPropertyBag2.h"
#include "platform/nsString.h"

// NumericSearchType values.
enum NumericSearchType : int32_t {
  NUMERIC_EQUALS = 0,
  NUMERIC_LESS = 1,
  NUMERIC_GREATER = 2,
  NUMERIC_LESS_OR_EQUAL = 3,
  NUMERIC_GREATER_OR_EQUAL = 4,
  NUMERIC_TOP_N = 5,
  NUMERIC_TOP_PERCENT = 6,
  NUMERIC_BOTTOM_N = 7,
  NUMERIC_BOTTOM_PERCENT = 8,
  NUMERIC_MONEY_PATTERN = 10,
  NUMERIC_NONE = 20,
};

// SearchField codes that the builders name.
enum SearchField : int32_t {
  SEARCH_FIELD_ALL_TEXT = 0,
  SEARCH_FIELD_ANY_MONEY = 100,
  SEARCH_FIELD_AVERAGE_POSITION = 123,
  SEARCH_FIELD_CONVERSION_RATE = 129,
};

// The campaign statuses a request allows (its allowable campaign status);
// any other value allows every status.
enum CampaignStatusScope : int32_t {
  SCOPE_ACTIVE = 1,
  SCOPE_PAUSED_PENDING_SUSPENDED = 2,
  SCOPE_DELETED_OR_ENDED = 3,
  SCOPE_NOT_DELETED_OR_ENDED = 4,
};

// One numeric filter, or the top-or-bottom filter.
struct NumericSearchSet {
  int32_t field = 0;            // a SearchField
  int32_t type = NUMERIC_NONE;  // a NumericSearchType
  // Money in micros or a count; for a top-or-bottom filter always the count,
  // -1 when the request's count was not a finite number.
  int64_t value = 0;
  double real_value = 0;  // the value of fields 123 and 129

  static bool IsRealField(int32_t field) {
    return field == SEARCH_FIELD_AVERAGE_POSITION || field == SEARCH_FIELD_CONVERSION_RATE;
  }
};

class MultiColumnPropertyBag {
 public:
  // Reads |request|; a null request gives the defaults.
  explicit MultiColumnPropertyBag(nsIPropertyBag2* request);

  // |key| followed by |n| in decimal.
  static nsString AppendN(const nsString& key, int n);

  int32_t tab_type = -1;     // -1 when the request names none: no strategy
  int32_t context_type = 0;  // 0 account, 1 campaign, 2 ad group
  int32_t context_id = 0;    // bound as :ctx
  int32_t has_updates = 0;
  int32_t stats_interval = -1;  // bound as :stat
  nsCString order_by;
  bool view_changes = false;
  bool view_updates = false;
  int32_t errors_of_type = -1;
  bool view_comments = false;
  bool view_duplicates = false;
  nsCString search_term;      // bound as :search
  nsCString search_cpc_term;  // bound as :search_cpc
  nsCString scope_text;       // bound as :search_scope
  nsString text_list;
  int32_t text_list_field = -1;
  int32_t text_list_kind = -1;
  nsString text2_list;
  int32_t text2_list_field = -1;
  int32_t text2_list_kind = -1;
  int32_t scope_field = -1;
  int32_t allowable_campaign_status = 0;  // a CampaignStatusScope, or 0
  uint64_t exclusions = 0;
  int32_t local_id = -1;  // bound as :row; -1 for every row
  std::vector<NumericSearchSet> numeric_filters;
  NumericSearchSet top_or_bottom;  // type NUMERIC_NONE when there is none
};

#endif  // VIEWS_MULTI_COLUMN_PROPERTY_BAG_H_
