/*
 * Builds and reads the grid of negative criteria, which joins three kinds of row in a fixed order:
 * sites, campaign keywords, ad group keywords. BuildQuery sorts, selects and filters each kind as
 * its own part, then unites them under an outer order by group number. RunQuery fills four
 * parallel id columns and finds where each group starts; AddRow and DeleteRows must keep those
 * boundaries and the separator flags right. |website_pass_| switches the search and exclusion
 * methods to site columns and is on just while a site text is being built.
 */
#include "views/multi_column_strategy_negative.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "items/wryx_keyword_item.h"
#include "items/wryx_website_item.h"
#include "store/base/string_printf.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/sql/fixed_statements.h"

namespace {

// Group numbers of the union's parts, in their order on the tab.
constexpr int kSiteGroup = 0;
// These rows have a keyword id but an ad group id of 0, which is how RunQuery and AddRow tell them
// from the next group.
constexpr int kCampaignKeywordGroup = 1;
// The highest number, so these rows come last and a new one can go at the end of the columns.
constexpr int kAdGroupKeywordGroup = 2;

// The search resumes behind the inserted text, so a |to| that contains |from| is not replaced
// again. |from| must not be empty, as an empty string is found everywhere and the loop would not
// end.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// Whether |expression| names alias |alias| ("ag" in "x(ag.localid)").
bool UsesAlias(const std::string& expression, const std::string& alias) {
  const std::string name = alias + ".";
  for (size_t at = expression.find(name); at != std::string::npos;
       at = expression.find(name, at + 1)) {
    // The character before the match must not be part of a longer name: "ag." counts in
    // "x(ag.localid)" but not in "tag.localid". A match at the very start is treated as if a space
    // came before it.
    const char before = at == 0 ? ' ' : expression[at - 1];
    // The cast matters because isalnum is undefined for negative char values other than EOF.
    if (!std::isalnum(static_cast<unsigned char>(before)) && before != '_') return true;
  }
  return false;
}

// Takes alias |alias| out of |vocabulary|: its table, and every expression
// that names it except |kept|.
void DropAlias(MultiColumnStrategy::OrderVocabulary* vocabulary, const std::string& alias,
               const std::string& kept) {
  auto& tables = vocabulary->tables;
  tables.erase(std::remove_if(tables.begin(), tables.end(),
                              [&](const auto& pair) { return pair.first == alias; }),
               tables.end());
  for (auto* expressions : {&vocabulary->expressions, &vocabulary->codes}) {
    expressions->erase(std::remove_if(expressions->begin(), expressions->end(),
                                      [&](const std::string& expression) {
                                        // |kept| must match the whole expression to be spared. An
                                        // empty |kept| spares nothing, since an empty expression
                                        // names no alias.
                                        return expression != kept && UsesAlias(expression, alias);
                                      }),
                       expressions->end());
  }
}

// Cuts leading spaces only; trailing ones stay. Text made of spaces alone becomes empty.
std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  return begin == std::string::npos ? std::string() : text.substr(begin);
}

}  // namespace

RyxDbItem* MultiColumnStrategyNegative::MakeDbItem(const RowTables& rows, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows[TAB_KEYWORDS].size()) return nullptr;
  // A keyword id of 1 or more marks a keyword row; otherwise the row is a site. Keyword id 0 with
  // website id 12 gives a website item with id 12.
  if (rows[TAB_KEYWORDS][row] >= 1) {
    RyxKeywordItem* item = new RyxKeywordItem();
    item->set_local_id(rows[TAB_KEYWORDS][row]);
    return item;
  }
  RyxWebsiteItem* item = new RyxWebsiteItem();
  // Just the keyword column was checked for size, so this relies on the website column being as
  // long. The methods that change rows here touch both.
  item->set_local_id(rows[TAB_WEBSITES][row]);
  return item;
}

nsISupports* MultiColumnStrategyNegative::MakeWrappedDbItem(RyxDbItem* raw, int32_t row,
                                                            bool has_proposal,
                                                            bool has_conflicting_proposal,
                                                            const nsIID** iid) {
  *iid = &NS_GET_IID(WIRyxCriterionItem);
  // A given item tells its own kind. Without one the row's position decides, since sites fill the
  // rows above the first campaign keyword; the boundary must therefore be current when this is
  // called.
  const bool site =
      raw ? dynamic_cast<RyxWebsiteItem*>(raw) != nullptr : row < first_campaign_keyword_row_;
  if (site) {
    RyxWebsiteItem* item = raw ? static_cast<RyxWebsiteItem*>(raw) : new RyxWebsiteItem();
    WRyxWebsiteItem* wrapped =
        new (std::nothrow) WRyxWebsiteItem(item, db_, has_proposal, has_conflicting_proposal);
    // As |*iid| is set at the top, it is written even when this returns nullptr. The item, passed
    // in or new, is deleted then.
    if (!wrapped) delete item;
    return wrapped ? static_cast<WIRyxWebsiteItem*>(wrapped) : nullptr;
  }
  RyxKeywordItem* item = raw ? static_cast<RyxKeywordItem*>(raw) : new RyxKeywordItem();
  WRyxKeywordItem* wrapped =
      new (std::nothrow) WRyxKeywordItem(item, db_, has_proposal, has_conflicting_proposal);
  if (!wrapped) delete item;
  return wrapped ? static_cast<WIRyxKeywordItem*>(wrapped) : nullptr;
}

nsresult MultiColumnStrategyNegative::GetRowProperties(int32_t row, nsISupportsArray* properties,
                                                       const RowTables& rows) {
  const char16_t* name = nullptr;
  // A group boundary wins over a duplicate flag, so a row gets one property at most. Row 0 has no
  // group above it and is left out. If there are no campaign keywords both boundaries are the same
  // row, which still gets the property once.
  if ((row == first_campaign_keyword_row_ || row == first_ad_group_row_) && row >= 1) {
    name = u"firstagnegativerow";
  } else if (row >= 0 && static_cast<size_t>(row) < rows[TAB_TEXT_ADS].size() &&
             rows[TAB_TEXT_ADS][row]) {
    name = u"firstduplicatekeyword";
  }
  if (name && NS_FAILED(AppendProperty(name, properties))) return NS_ERROR_FAILURE;
  return NS_OK;
}

nsresult MultiColumnStrategyNegative::AddRow(uint32_t count, const int32_t* ids, int32_t* row,
                                             RowTables* rows, nsITreeBoxObject* tree) {
  // |ids| holds keyword, website, ad group and campaign, in that order, and all four are read
  // below.
  if (!ids || count < 4) return NS_ERROR_INVALID_ARG;
  const bool site = ids[0] <= 0;
  const bool campaign_keyword = !site && ids[2] <= 0;
  int32_t index;
  if (site) {
    // A new row goes to the end of its group, which is the start of the next. With 2 sites and 3
    // campaign keywords the boundaries are 2 and 5: a new site goes to row 2 and moves them to 3
    // and 6, while a new campaign keyword would go to row 5 and move just the second to 6.
    index = first_campaign_keyword_row_;
    ++first_campaign_keyword_row_;
    ++first_ad_group_row_;
  } else if (campaign_keyword) {
    index = first_ad_group_row_;
    ++first_ad_group_row_;
  } else {
    index = static_cast<int32_t>((*rows)[TAB_CAMPAIGNS].size());
  }
  // Keeps the index within the columns, so that the iterators below stay valid even if a boundary
  // does not fit the rows.
  index = std::max(0, std::min(index, static_cast<int32_t>((*rows)[TAB_CAMPAIGNS].size())));
  auto insert = [rows, index](int table, int32_t id) {
    std::vector<int32_t>& list = (*rows)[table];
    // Limited again for each column, because the flag column can be shorter than the id columns.
    list.insert(list.begin() + std::min(static_cast<size_t>(index), list.size()), id);
  };
  insert(TAB_CAMPAIGNS, ids[3]);
  insert(TAB_AD_GROUPS, ids[2]);
  insert(TAB_WEBSITES, ids[1]);
  insert(TAB_KEYWORDS, ids[0]);
  if (separators_) {
    if (site) {
      ++separator_flag_count_;
      ++ad_group_boundary_;
    } else {
      // The first keyword added to a group after the fill gets the separator. Take 2 campaign and
      // 3 ad group keywords, so the boundary is 2 and the flag count 5. A new campaign keyword
      // lands at 2 and gets 1, and the count becomes 6; the next lands at 3 and gets 0, and the
      // count becomes 7. An ad group keyword then lands at 7 and gets 1.
      int32_t flag =
          campaign_keyword ? index == ad_group_boundary_ : index == separator_flag_count_;
      insert(TAB_TEXT_ADS, flag);
      if (separator_flag_count_ > index) ++separator_flag_count_;
    }
  }
  if (tree) tree->RowCountChanged(index, 1);
  // |row| is optional; it reports where the row went, which is often not the end.
  if (row) *row = index;
  return NS_OK;
}

nsresult MultiColumnStrategyNegative::DeleteRows(int32_t first, int32_t last, RowTables* rows,
                                                 nsITreeBoxObject* tree) {
  for (int table : {TAB_CAMPAIGNS, TAB_AD_GROUPS, TAB_WEBSITES, TAB_KEYWORDS}) {
    EraseRows(&(*rows)[table], first, last);
  }
  // Both group starts move with the rows above them. They get |last| + 1 as the end of the range,
  // whereas EraseRows takes |last| itself.
  first_ad_group_row_ = AdjustRowIndexForDeletion(first_ad_group_row_, first, last + 1);
  first_campaign_keyword_row_ =
      AdjustRowIndexForDeletion(first_campaign_keyword_row_, first, last + 1);
  if (separators_) {
    std::vector<int32_t>& flags = (*rows)[TAB_TEXT_ADS];
    // If the block held the start of a clique, the row after it takes over the separator. This has
    // to precede the erase, while |last| + 1 still names that row.
    if (first > 0 && static_cast<size_t>(last) + 1 < flags.size()) {
      for (int32_t r = first; r <= last; ++r) {
        if (flags[r]) {
          flags[last + 1] = 1;
          break;
        }
      }
    }
    EraseRows(&flags, first, last);
    separator_flag_count_ = AdjustRowIndexForDeletion(separator_flag_count_, first, last + 1);
    // Adjusted along with the flag count, or the next added keyword would be compared with a stale
    // row and get the wrong flag.
    ad_group_boundary_ = AdjustRowIndexForDeletion(ad_group_boundary_, first, last + 1);
  }
  if (tree) tree->RowCountChanged(first, first - last - 1);
  return NS_OK;
}

// The union's three parts, each with the order it sorts by.
struct MultiColumnStrategyNegative::UnionParts {
  // Each text grows in clause order: select list and joins, then conditions, then its sort order.
  nsCString site;
  nsCString campaign;
  nsCString ad_group;
  // Lists that end up in the same union must have equal length, because each entry becomes a
  // column. Just the keyword lists can get a clique entry, and the site part is left out whenever
  // they do.
  OrderParts site_order;
  OrderParts campaign_order;
  OrderParts ad_group_order;
};

// The steps depend on each other: SortPartsBy reads |separators_|, SelectParts writes the sort
// expressions as columns, and the conditions and orders are appended to the text it leaves. Run
// this before RunQuery, which reads |separators_| too.
nsCString MultiColumnStrategyNegative::BuildQuery() {
  const bool duplicates = request_->view_duplicates;
  website_pass_ = false;
  // A refused sort order is treated as no order, so duplicate view falls back to sorting by
  // clique.
  const nsCString order = IsAllowedOrderText(request_->order_by) ? request_->order_by : nsCString();
  separators_ = duplicates && order.empty();

  UnionParts parts;
  SortPartsBy(order, &parts);
  SelectParts(duplicates, &parts);
  AppendPartConditions(&parts);
  AppendPartOrders(order, duplicates, &parts);
  return UnionQuery(parts, duplicates);
}

void MultiColumnStrategyNegative::SortPartsBy(const nsCString& order, UnionParts* parts) {
  // The order goes into each part of the union as that part can sort by
  // it; an expression the part lacks sorts as NULL there, since a union
  // needs the same columns in every part.
  const OrderParts split = SplitOrderParts(order);
  OrderVocabulary ad_group_vocabulary = TabOrderVocabulary();
  OrderVocabulary campaign_vocabulary = ad_group_vocabulary;
  // Campaign negatives have an ad group of a name alone.
  DropAlias(&campaign_vocabulary, "ag", kGridAdGroupName);
  parts->ad_group_order = PartOrder(split, ad_group_vocabulary, false);
  parts->campaign_order = PartOrder(split, campaign_vocabulary, false);
  // The last argument asks for keyword expressions to be rewritten as site ones before they are
  // checked against the vocabulary.
  parts->site_order = PartOrder(split, SiteOrderVocabulary(), true);
  // The clique becomes a sort column of its own, so the outer order can keep cliques together
  // after the union.
  if (separators_) {
    parts->ad_group_order.emplace_back(kGridCliqueOrder, "");
    parts->campaign_order.emplace_back(kGridCliqueOrder, "");
  }
}

void MultiColumnStrategyNegative::SelectParts(bool duplicates, UnionParts* parts) {
  const char* a = RowAlias("k");
  // The union keeps its parts' order only by an explicit outer order: the
  // group number, then the parts' own sort expressions as columns.
  auto extra_columns = [](int group, const OrderParts& order) {
    nsCString columns = StringPrintf(kGridGroupColumn, group);
    // The columns are named by position: two sort expressions become ob0 and ob1, the names
    // UnionQuery sorts by. They follow the fixed select list, so that list's column numbers don't
    // depend on the sort order.
    for (size_t i = 0; i < order.size(); ++i) {
      columns += ", " + order[i].first + kGridAsAlias + StringPrintf("ob%d", static_cast<int>(i));
    }
    return columns;
  };
  parts->ad_group = FillAlias(kGridNegativeAdGroupSelect, a) +
                    extra_columns(kAdGroupKeywordGroup, parts->ad_group_order) +
                    FillAlias(kGridNegativeAdGroupFrom, a);
  parts->campaign = FillAlias(kGridNegativeCampaignSelect, a) +
                    extra_columns(kCampaignKeywordGroup, parts->campaign_order) +
                    FillAlias(kGridNegativeCampaignFrom, a);
  parts->site = FillAlias(kGridNegativeSiteSelect, a) +
                extra_columns(kSiteGroup, parts->site_order) + FillAlias(kGridNegativeSiteFrom, a);
  // These joins belong to the FROM clause and so must be added before AppendPartConditions writes
  // WHERE. Sites use the alias "k" too, but over their own tables.
  if (BlendsProposals()) {
    parts->ad_group += ViewTableJoin("k", "keywords", "keyworddeltas");
    parts->campaign += ViewTableJoin("k", "keywords", "keyworddeltas");
    parts->site += ViewTableJoin("k", "websites", "websitedeltas");
  }
  const nsCString duplicate_join =
      duplicates ? FillAlias(kGridDuplicateJoin, a) : nsCString(kGridNoDuplicateJoin);
  // The site part gets no duplicate join, as sites have no cliques.
  parts->ad_group += duplicate_join;
  parts->campaign += duplicate_join;
}

void MultiColumnStrategyNegative::AppendPartConditions(UnionParts* parts) {
  const char* a = RowAlias("k");
  parts->ad_group += kGridWhere;
  parts->campaign += kGridWhere;
  parts->site += kGridWhere;
  // Each case writes a first condition, even the default, so the clauses appended below have one
  // to follow. For an ad group the campaign and site parts look at its campaign instead, since
  // their rows belong to no ad group.
  switch (request_->context_type) {
    case 1:
      parts->ad_group += kGridContextCampaign;
      parts->campaign += kGridContextCampaign;
      parts->site += kGridContextCampaign;
      break;
    case 2:
      parts->ad_group += kGridContextAdGroup;
      parts->campaign += kGridContextAdGroupsCampaign;
      parts->site += kGridContextAdGroupsCampaign;
      break;
    default:
      parts->ad_group += kGridAll;
      parts->campaign += kGridAll;
      parts->site += kGridAll;
      break;
  }
  const nsCString common = OneItemClause(a) + WhereState(a) + HideDeletedCampaigns();
  // Just this part has real ad groups, so just this part can hide rows of deleted ones.
  parts->ad_group += common + HideDeletedAdGroups();
  parts->campaign += common;
  parts->site += common;

  const nsCString keyword_view =
      ViewExpression(a, "k", "keyworddeltas", FillAlias(kGridKeywordValidity, a));
  parts->ad_group += keyword_view;
  parts->campaign += keyword_view;
  parts->site += ViewExpression(a, "k", "websitedeltas", FillAlias(kGridWebsiteValidity, a));

  // Built while |website_pass_| is off; one text serves both keyword parts.
  const nsCString keyword_search = SearchExpression();
  parts->ad_group += keyword_search;
  parts->campaign += keyword_search;
  // Makes GetSearchFieldName and GetExclusionClause answer for sites during the next call. It must
  // be off again afterwards, or later keyword texts would name the site url column.
  website_pass_ = true;
  parts->site += SearchExpression();
  website_pass_ = false;
}

void MultiColumnStrategyNegative::AppendPartOrders(const nsCString& order, bool duplicates,
                                                   UnionParts* parts) {
  auto order_text = [](const OrderParts& order_parts) {
    nsCString text;
    // Joins the entries with commas, each followed by its modifiers: ("a", " desc") and ("b", "")
    // give "a desc, b".
    for (const auto& [expression, modifiers] : order_parts) {
      if (!text.empty()) text += ", ";
      text += expression + modifiers;
    }
    return text;
  };
  // With a user's order the lists hold no clique entry, because |separators_| is then off. With
  // neither an order nor duplicate view the parts stay unsorted, and the outer order goes by
  // group.
  if (!order.empty()) {
    parts->ad_group += kGridOrderBy + order_text(parts->ad_group_order);
    parts->campaign += kGridOrderBy + order_text(parts->campaign_order);
    parts->site += kGridOrderBy + order_text(parts->site_order);
  } else if (duplicates) {
    parts->ad_group += std::string(kGridOrderBy) + kGridCliqueOrder;
    parts->campaign += std::string(kGridOrderBy) + kGridCliqueOrder;
  }
}

nsCString MultiColumnStrategyNegative::UnionQuery(const UnionParts& parts, bool duplicates) {
  // Sites have no cliques: the duplicate view leaves them out.
  nsCString query;
  // Each part is wrapped in a select of its own, because SQLite rejects an ORDER BY directly in
  // front of UNION ALL.
  if (!duplicates) query += kGridSelectAllFrom + parts.site + kGridUnionAll;
  query += kGridSelectAllFrom + parts.campaign + kGridUnionAll + kGridSelectAllFrom +
           parts.ad_group + ")";
  nsCString outer_order = kGridGroupOrder;
  // The modifiers come from the ad group list but suit all parts, since PartOrder copies them
  // unchanged. Two entries, the second descending, sort by group, then ob0, then ob1 descending.
  for (size_t i = 0; i < parts.ad_group_order.size(); ++i) {
    outer_order += StringPrintf(", ob%d", static_cast<int>(i)) + parts.ad_group_order[i].second;
  }
  return kGridSelectAllFrom + query + ")" + kGridOrderBy + outer_order;
}

MultiColumnStrategy::OrderVocabulary MultiColumnStrategyNegative::SiteOrderVocabulary() {
  // Turned on so the vocabulary is built with the site names, and off straight after for the
  // keyword parts.
  website_pass_ = true;
  OrderVocabulary vocabulary = TabOrderVocabulary();
  website_pass_ = false;
  const char* a = RowAlias("k");
  // Its rows are sites, with an ad group of a name alone and no cliques.
  for (std::string& expression : vocabulary.codes) {
    if (expression == FillAlias(kGridKeywordValidity, a)) {
      expression = FillAlias(kGridWebsiteValidity, a);
    }
  }
  vocabulary.expressions.push_back(kGridSiteMatchType);
  DropAlias(&vocabulary, "ag", kGridAdGroupName);
  DropAlias(&vocabulary, "fd", "");
  // The binding is a reference, so this changes the vocabulary itself: "k" and "pr" now stand for
  // websites.
  for (auto& [alias, table] : vocabulary.tables) {
    if (alias == "k" || alias == "pr") table = "websites";
  }
  return vocabulary;
}

// Returns one entry for each entry of |parts|, in the same order, so the position numbers of the
// sort columns mean the same in all parts.
std::vector<std::pair<std::string, std::string>> MultiColumnStrategyNegative::PartOrder(
    const std::vector<std::pair<std::string, std::string>>& parts,
    const OrderVocabulary& vocabulary, bool sites) {
  const char* a = RowAlias("k");
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [expression, modifiers] : parts) {
    std::string expr = Trimmed(expression);
    if (sites) {
      // A site's text is its url, its match type empty, its validity a
      // website's.
      ReplaceAll(&expr, ".text", ".url");
      ReplaceAll(&expr, "k.matchtype", kGridSiteMatchType);
      ReplaceAll(&expr, FillAlias(kGridKeywordValidity, a), FillAlias(kGridWebsiteValidity, a));
    }
    // An expression not in the vocabulary becomes NULL but keeps its place and modifiers. Dropping
    // it would give this part fewer columns than the others and make the union invalid.
    out.emplace_back(IsOrderExpressionIn(expr, vocabulary) ? expr : std::string(kGridNull),
                     modifiers);
  }
  return out;
}

void MultiColumnStrategyNegative::GetSearchFields(std::vector<int>* fields, bool money) {
  // Both kinds of text are offered together, 3 for keywords and 9 for sites; GetSearchFieldName
  // then answers just the one that suits the current pass. Money searches find no field here.
  if (!money) fields->insert(fields->end(), {3, 9});
}

nsCString MultiColumnStrategyNegative::GetSearchFieldName(int field) {
  switch (field) {
    case 1: return kGridCampaignName;
    case 2: return kGridAdGroupName;
    // An empty name means that the field does not exist in this pass, so the site part is not
    // searched by keyword text.
    case 3: return website_pass_ ? nsCString() : nsCString(kGridKeywordText);
    case 9: return website_pass_ ? nsCString(kGridNegativeSiteUrl) : nsCString();
    default:
      // No statistics here: numeric filters and top rows do nothing.
      return nsCString();
  }
}

nsCString MultiColumnStrategyNegative::GetExclusionClause(uint64_t exclusions) {
  nsCString result;
  // Excluding both active and paused leaves no row, the same as excluding negatives outright. With
  // one of the two excluded, the condition asks for the opposite state.
  if ((exclusions & EXCLUDE_NEGATIVES) ||
      ((exclusions & EXCLUDE_ACTIVE) && (exclusions & EXCLUDE_PAUSED))) {
    result = kGridNothing;
  } else if (exclusions & EXCLUDE_PAUSED) {
    result = StringPrintf(kGridNotPaused, "k");
  } else if (exclusions & EXCLUDE_ACTIVE) {
    result = StringPrintf(kGridPaused, "k");
  }
  // Sites have no keyword type, so that clause is left out of their pass.
  if (!website_pass_) MaybeAppendClause(&result, GetKeywordTypeExclusions(exclusions));
  return result;
}

void MultiColumnStrategyNegative::RunQuery(sqlite3_stmt* stmt, RowTables* rows,
                                           StatsRequestMap* /*stats*/) {
  Statement query = Rows(stmt);
  int32_t previous_clique = -1;
  while (query.Step()) {
    AppendRowIds(query, {TAB_CAMPAIGNS, TAB_AD_GROUPS, TAB_KEYWORDS, TAB_WEBSITES}, rows);
    if (separators_) {
      // Column 4 comes right after the four ids. A flag is set where the clique changes, and not
      // on the first row, which has nothing above it.
      int32_t clique = query.ColumnInt(4);
      (*rows)[TAB_TEXT_ADS].push_back(clique != previous_clique && previous_clique >= 0 ? 1 : 0);
      previous_clique = clique;
    }
  }
  const std::vector<int32_t>& ad_groups = (*rows)[TAB_AD_GROUPS];
  const std::vector<int32_t>& keywords = (*rows)[TAB_KEYWORDS];
  const int32_t count = static_cast<int32_t>(keywords.size());
  // |count| stands for "not found yet" and is also the right answer for an absent group, whose
  // next row would go at the end. Keyword ids 0, 0, 5, 6, 7 with ad group ids 0, 0, 0, 3, 3 give 2
  // for campaign keywords and 3 for ad group keywords. This relies on the query's group order.
  first_ad_group_row_ = count;
  first_campaign_keyword_row_ = count;
  for (int32_t r = 0; r < count; ++r) {
    if (ad_groups[r] != 0 && first_ad_group_row_ == count) first_ad_group_row_ = r;
    if (keywords[r] != 0 && first_campaign_keyword_row_ == count) first_campaign_keyword_row_ = r;
  }
  separator_flag_count_ = static_cast<int32_t>((*rows)[TAB_TEXT_ADS].size());
  // A copy from the time of the fill. AddRow moves |first_ad_group_row_| with each new campaign
  // keyword but leaves this one, and so knows which was the first.
  ad_group_boundary_ = first_ad_group_row_;
  ReportStep(query, "Negative");
}

std::vector<std::pair<std::string, std::string>> MultiColumnStrategyNegative::JoinedTables() {
  // No statistics table is listed, in line with GetSearchFieldName, and no websites either:
  // SiteOrderVocabulary puts those in for "k" and "pr".
  return {{"c", "campaigns"}, {"ag", "adgroups"}, {"k", "keywords"}, {"pr", "keywords"}};
}

// Answers for keywords even during a site pass; the site part swaps in the website expression
// itself.
nsCString MultiColumnStrategyNegative::ValidityExpression() {
  return FillAlias(kGridKeywordValidity, RowAlias("k"));
}
