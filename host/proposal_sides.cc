/*
 * Pairs this copy's value of a field with the other side's by sorting the nodes of a cell's
 * tooltip by their class words. RowSides filters a row's cells by their marks, has CellNodes
 * collect the tooltip into a throwaway DOM element, and picks one value for either side. SidesText
 * formats such pairs, while ReplacedOwnValues opens the grid itself, walks its rows and keeps the
 * edits that a proposal would overwrite. A grid that cannot be read gives an empty result, which a
 * caller cannot tell from having nothing to report.
 */
#include "host/proposal_sides.h"

#include <algorithm>

#include "host/command_support.h"
#include "interfaces/WIRyxMultiColumnView.h"
#include "platform/dom_document.h"
#include "platform/nsCOMPtr.h"
#include "store/rows/item_state.h"

namespace {

bool Has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Matches a whole word in a space-separated list, so "changed" is not found inside "unchanged". In
// "unchanged changed" the hit at 2 is rejected for the letter before it, the search resumes at 9,
// and the hit at 10 counts. |name| must not be empty, since the search moves on by its length.
bool ClassHas(const std::string& classes, const char* name) {
  size_t at = 0;
  const std::string word = name;
  while ((at = classes.find(word, at)) != std::string::npos) {
    const bool starts = at == 0 || classes[at - 1] == ' ';
    const size_t end = at + word.size();
    if (starts && (end == classes.size() || classes[end] == ' ')) return true;
    at = end;
  }
  return false;
}

// The explanation of one cell, as (text, class) pairs in the grid's order:
// the service's value, this copy's edit, the proposal's (or, after a
// refresh, the value before it, the service's and this copy's edit).
std::vector<std::pair<std::string, std::string>> CellNodes(nsITreeView* grid, int32_t row,
                                                           nsITreeColumn* column) {
  std::vector<std::pair<std::string, std::string>> nodes;
  nsCOMPtr<WIRyxMultiColumnView> view = do_QueryInterface<WIRyxMultiColumnView>(grid);
  // A grid without this interface gives no nodes, and RowSides then skips the cell.
  if (!view) return nodes;
  nsCOMPtr<nsIDOMDocument> document(new DomDocument());
  nsCOMPtr<nsIDOMElement> element;
  if (NS_FAILED(document->CreateElement(Utf16("tooltip"), getter_AddRefs(element)))) return nodes;
  int32_t shown = 0;
  if (NS_FAILED(view->CollectTooltipData(row, column, element, &shown))) return nodes;
  uint32_t count = 0;
  element->GetChildCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    nsCOMPtr<nsIDOMElement> node;
    if (NS_FAILED(element->GetChildAt(i, getter_AddRefs(node))) || !node) continue;
    nsString text, style;
    node->GetAttribute(Utf16("text"), text);
    node->GetAttribute(Utf16("class"), style);
    nodes.emplace_back(Utf8(text), Utf8(style));
  }
  return nodes;
}

// The kind a tab's rows are named by in the item commands.
const char* KindOfTab(const AccountGrid::Tab& tab) {
  const std::string name = tab.name;
  if (name == "campaigns") return "campaign";
  if (name == "adgroups") return "adgroup";
  if (name == "websites") return "website";
  if (name == "textads") return "textad";
  if (name == "negatives") return "negative";
  return "keyword";
}

}  // namespace

std::vector<FieldSides> RowSides(nsITreeView* grid, int32_t row, const AccountGrid::Tab& tab,
                                 const std::vector<std::string>& columns) {
  std::vector<FieldSides> sides;
  // Relies on the order of the state values: PROPOSED_IS_EDIT and those above it are left out, so
  // where a new state is placed decides whether its rows are compared.
  if (AccountGrid::RowState(grid, row) >= PROPOSED_IS_EDIT) return sides;
  const std::string prefix = tab.prefix;
  for (const std::string& column : columns) {
    // A comment's explanation is the comment itself, not its two sides.
    if (AccountGrid::IsCommentColumn(column)) continue;
    const std::vector<std::string> marks = AccountGrid::CellProperties(grid, row, column);
    // Tested before CellNodes, so that no tooltip is built for an unmarked cell.
    if (!Has(marks, "conflict") && !Has(marks, "proposed") && !Has(marks, "recent")) continue;
    const auto nodes = CellNodes(grid, row, AccountGrid::Column(column));
    // These point into |nodes|, which must stay unchanged until the end of this pass.
    const std::pair<std::string, std::string>* other = nullptr;
    const std::pair<std::string, std::string>* edit = nullptr;
    const std::pair<std::string, std::string>* plain = nullptr;
    // The last match wins for |other| and |edit|, the first for |plain|. With a plain "0.50", a
    // changed "0.60" and a proposed "0.55", this copy's side is "0.60" and the "0.50" goes unused.
    for (const auto& node : nodes) {
      if (ClassHas(node.second, "proposed") || ClassHas(node.second, "recent")) {
        other = &node;
      } else if (ClassHas(node.second, "changed")) {
        edit = &node;
      } else if (!plain) {
        plain = &node;
      }
    }
    if (!other) continue;
    const bool proposed = ClassHas(other->second, "proposed");
    // After a refresh the first plain value is the one before it: this copy
    // holds the service's own unless it edited the field.
    const auto* here = edit ? edit : (proposed ? plain : nullptr);
    // A refreshed field without an edit has no |here| and drops out, as does a field whose two
    // sides read the same.
    if (!here || here->first == other->first) continue;
    // A column id that starts with the tab's prefix loses it; another keeps its full id.
    sides.push_back(
        {column.compare(0, prefix.size(), prefix) == 0 ? column.substr(prefix.size()) : column,
         here->first, other->first, edit != nullptr, proposed});
  }
  return sides;
}

std::string SidesText(const std::vector<FieldSides>& sides) {
  std::string text;
  for (const FieldSides& side : sides) {
    if (!text.empty()) text += "; ";
    text += side.field + " \"" + side.here + "\" here, \"" + side.other + "\" " +
            (side.proposed ? "proposed" : "on the service");
  }
  return text;
}

std::vector<std::string> ReplacedOwnValues(WIRyxApplication* application,
                                           const AccountGrid::Tab& tab, int32_t id) {
  std::vector<std::string> lines;
  AccountGrid grids(application);
  if (!grids.Open(false) || !grids.SelectContext(0, 0)) return lines;
  nsCOMPtr<nsITreeView> grid;
  if (!grids.PrepareUpdates(tab, &grid)) return lines;
  AccountGrid::Listing listing(grid);
  const std::vector<std::string> columns(tab.columns.begin(), tab.columns.end());
  int32_t rows = 0;
  grid->GetRowCount(&rows);
  for (int32_t row = 0; row < rows; ++row) {
    const int32_t local_id = AccountGrid::RowLocalId(grid, row);
    if (id >= 0 && local_id != id) continue;
    std::string line;
    for (const FieldSides& side : RowSides(grid, row, tab, columns)) {
      // An accept puts in proposed values, so an edit that differs from a refreshed value is not
      // counted here.
      if (!side.own_edit || !side.proposed) continue;
      line += std::string(line.empty() ? "" : ", ") + side.field + " \"" + side.here + "\" by \"" +
              side.other + "\"";
    }
    if (!line.empty()) {
      lines.push_back(std::string(KindOfTab(tab)) + " " + std::to_string(local_id) + ": " + line);
    }
  }
  return lines;
}
