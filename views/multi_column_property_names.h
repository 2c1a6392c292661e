// The names of a grid request's properties, as the user interface and the
// core write them into the request bag.
#ifndef VIEWS_MULTI_COLUMN_PROPERTY_NAMES_H_
#define VIEWS_MULTI_COLUMN_PROPERTY_NAMES_H_

#include "platform/nsString.h"

class MultiColumnPropertyNames {
 public:
  static inline const nsString kAccountId{u"account_id"};
  static inline const nsString kContextType{u"context_type"};
  static inline const nsString kContextId{u"context_id"};
  static inline const nsString kHasUpdates{u"has_updates"};
  static inline const nsString kOrderBy{u"order_by"};
  static inline const nsString kSearchCpcTerm{u"search_cpc_term"};
  static inline const nsString kSearchTerm{u"search_term"};
  static inline const nsString kStatsInterval{u"stats_interval"};
  static inline const nsString kTabType{u"tab_type"};
  static inline const nsString kViewChanges{u"view_changes"};
  static inline const nsString kViewUpdates{u"view_updates"};
  static inline const nsString kViewErrorsOfType{u"view_errors_of_type"};
  static inline const nsString kViewComments{u"view_comments"};
  static inline const nsString kViewDuplicates{u"view_duplicates"};
  static inline const nsString kViewTextList{u"view_multiple_text_list"};
  static inline const nsString kViewTextSearchOn{u"view_multiple_text_search_on"};
  static inline const nsString kViewTextSearchType{u"view_multiple_text_search_type"};
  static inline const nsString kViewText2List{u"view_multiple_text2_list"};
  static inline const nsString kViewText2SearchOn{u"view_multiple_text2_search_on"};
  static inline const nsString kViewText2SearchType{u"view_multiple_text2_search_type"};
  static inline const nsString kViewScopeSearchOn{u"view_scope_search_on"};
  static inline const nsString kViewScopeSearchText{u"view_scope_search_text"};
  // Bases of the keys of numeric filter N: the base followed by the digit N.
  static inline const nsString kViewNumericSearchOnBase{u"view_numeric_search_on"};
  static inline const nsString kViewNumericSearchTypeBase{u"view_numeric_search_type"};
  static inline const nsString kViewNumericSearchValueBase{u"view_numeric_search_value"};
  static inline const nsString kViewAllowableCampaignStatus{
      u"view_scope_allowable_campaign_status"};
  static inline const nsString kViewExclusions{u"view_exclusions"};
  // The local id of the one stored item whose row the grid is asked for
  // (the rows of the tab's query that are that item), when a caller needs
  // one row as the whole grid shows it.
  static inline const nsString kViewLocalId{u"view_local_id"};
};

#endif  // VIEWS_MULTI_COLUMN_PROPERTY_NAMES_H_
