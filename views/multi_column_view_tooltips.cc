// MultiColumnView: the data nodes the user interface builds cell tooltips
// from.
#include <memory>

#include "platform/nsIDOMElement.h"
#include "store/items/ryx_db_item.h"
#include "views/multi_column_view.h"

// How one kind of icon-like column explains a row: which versions are worth
// a node, the node's text and its style class. Used as a stack object.
class MultiColumnView::AbstractTooltipStrategy {
 public:
  // |other| is null when the row itself is judged, and is the row when its proposal is judged, so
  // that a proposal repeating the row can be left out.
  virtual bool IsDisplayWorthy(RyxDbItem* version, RyxDbItem* other) = 0;
  // Asked for a locally changed row while updates are shown; true gives its node the kLocal class.
  virtual bool NeedStyleLocal() = 0;
  virtual nsresult SetTextAttribute(RyxDbItem* version, nsIDOMElement* node,
                                    MultiColumnView* view) = 0;
  // Called after the collector has set the node's class, so an implementation has to extend that
  // class and not replace it.
  virtual nsresult AppendClassAttribute(RyxDbItem* version, nsIDOMElement* node) = 0;

 protected:
  // Protected and not virtual, so a strategy cannot be deleted through this base. The collector
  // only borrows the object its caller holds on the stack.
  ~AbstractTooltipStrategy() = default;

  // The display state of |version|, its stored state left as it was.
  static State DisplayState(RyxDbItem* version) {
    // The stored state is put back because CollectTooltipDataIcon looks at it after
    // SetTextAttribute has come through here. Left folded, a PROPOSED_NEW row would pass for a
    // local NEW one.
    const State stored = version->state();
    version->set_state(DisplayMapping(stored));
    AdjustDisplayState(version);
    const State shown = version->state();
    version->set_state(stored);
    return shown;
  }
};

// The state icon: every version that is not NORMAL, named by its state.
class MultiColumnView::ChangeIconTooltipStrategy : public AbstractTooltipStrategy {
 public:
  bool IsDisplayWorthy(RyxDbItem* version, RyxDbItem* other) override {
    if (version->state() == NORMAL) return false;
    // A proposed edit whose fields match the row's has no change to explain. The check needs a
    // second version, so the row itself, judged with a null |other|, passes.
    return !(version->state() == PROPOSED_IS_EDIT && other && version->HasSameFields(other));
  }
  bool NeedStyleLocal() override { return true; }
  nsresult SetTextAttribute(RyxDbItem* version, nsIDOMElement* node,
                            MultiColumnView* view) override {
    return node->SetAttribute(kText, view->TextForState(DisplayState(version)));
  }
  nsresult AppendClassAttribute(RyxDbItem* version, nsIDOMElement* node) override {
    // Keeps what the collector set before: a node with kProposed ends up with kProposed, a space
    // and the icon's class.
    nsString value;
    node->GetAttribute(kClass, value);
    if (!value.empty()) value += kSpace;
    value += StyleClassForState(DisplayState(version));
    return node->SetAttribute(kClass, value);
  }
};

// The comment: every version with a comment of its own.
class MultiColumnView::CommentTooltipStrategy : public AbstractTooltipStrategy {
 public:
  bool IsDisplayWorthy(RyxDbItem* version, RyxDbItem* other) override {
    // A proposal that repeats the row's comment gets no node, while one that words it differently
    // does.
    return !version->comment().empty() && (!other || other->comment() != version->comment());
  }
  bool NeedStyleLocal() override { return false; }
  nsresult SetTextAttribute(RyxDbItem* version, nsIDOMElement* node, MultiColumnView*) override {
    return node->SetAttribute(kText, NS_ConvertUTF8toUTF16(version->comment()));
  }
  nsresult AppendClassAttribute(RyxDbItem*, nsIDOMElement*) override { return NS_OK; }
};

namespace {

// A new data node with |text| and, when not empty, |style| as its class,
// appended to |parent|.
nsresult AppendNode(nsIDOMDocument* document, nsIDOMElement* parent, const nsString& text,
                    const nsString& style) {
  // The node joins |parent| only once its attributes are set, so an error before that leaves
  // |parent| as it was.
  nsCOMPtr<nsIDOMElement> node;
  nsresult rv = document->CreateElement(MultiColumnView::kDataNode, getter_AddRefs(node));
  if (NS_FAILED(rv)) return rv;
  rv = node->SetAttribute(MultiColumnView::kText, text);
  if (NS_SUCCEEDED(rv) && !style.empty()) rv = node->SetAttribute(MultiColumnView::kClass, style);
  if (NS_FAILED(rv)) return rv;
  return parent->AppendChild(node);
}

}  // namespace

// Icon and comment columns go through a strategy that judges whole versions; other columns compare
// the text each version would display. The item belongs to this method and is deleted after either
// path, so the collectors must not keep it.
NS_IMETHODIMP MultiColumnView::CollectTooltipData(int32_t row, nsITreeColumn* column,
                                                  nsIDOMElement* element, int32_t* count) {
  if (!count) return NS_ERROR_NULL_POINTER;
  if (!column || !element) return NS_ERROR_INVALID_ARG;
  nsString column_id;
  int32_t id = 0;
  const ColumnMapEntry* entry = GetEntryForCell(row, column, &column_id, &id);
  RyxDbItem* item = entry ? GetPrimaryItem(row) : nullptr;
  if (!item) {
    // Nothing to explain: a column outside the map or a row without item.
    *count = 0;
    return NS_OK;
  }
  nsresult rv;
  if (entry->flags & COLUMN_FLAG_ICON) {
    ChangeIconTooltipStrategy strategy;
    rv = CollectTooltipDataIcon(&strategy, item, element, count);
  } else if (entry->flags & COLUMN_FLAG_COMMENT) {
    CommentTooltipStrategy strategy;
    rv = CollectTooltipDataIcon(&strategy, item, element, count);
  } else {
    rv = CollectTooltipDataGeneral(item, column_id, id, entry, element);
    *count = 1;
  }
  delete item;
  return rv;
}

// Appends at most two nodes, the row's and then its proposal's. |*count| is written only at the
// end, so an error return leaves it unchanged.
nsresult MultiColumnView::CollectTooltipDataIcon(AbstractTooltipStrategy* strategy, RyxDbItem* item,
                                                 nsIDOMElement* element, int32_t* count) {
  nsCOMPtr<nsIDOMDocument> document;
  nsresult rv = element->GetOwnerDocument(getter_AddRefs(document));
  if (NS_FAILED(rv)) return rv;
  if (!document) return NS_ERROR_UNEXPECTED;
  // Version 2 is a proposal only in this mode; in the others the row alone is explained.
  std::unique_ptr<RyxDbItem> advisory(update_mode_ == kUpdatesProposals ? GetPureItem(item, 2)
                                                                        : nullptr);
  int32_t shown = 0;
  if (strategy->IsDisplayWorthy(item, nullptr)) {
    nsCOMPtr<nsIDOMElement> node;
    rv = document->CreateElement(kDataNode, getter_AddRefs(node));
    if (NS_SUCCEEDED(rv)) rv = strategy->SetTextAttribute(item, node, this);
    // Local and proposed nodes need telling apart only when updates are shown, so with
    // kUpdatesNone neither class is set.
    if (NS_SUCCEEDED(rv) && update_mode_ != kUpdatesNone) {
      const State s = item->state();
      if (s == IS_EDIT || s == DELETED || s == NEW || s == MOVED_TO || s == MOVED_TO_IS_EDIT) {
        if (strategy->NeedStyleLocal()) rv = node->SetAttribute(kClass, kLocal);
      } else if (s == PROPOSED_NEW || s == PROPOSED_MOVED_TO || s == PROPOSED_MOVED_TO_IS_EDIT) {
        // The row is itself the proposal.
        rv = node->SetAttribute(kClass, kProposed);
        // Version 2 of such a row is another copy of the row, so keeping it would give the icon
        // column a second node for the same proposal.
        advisory.reset();
      }
    }
    if (NS_SUCCEEDED(rv)) rv = strategy->AppendClassAttribute(item, node);
    if (NS_SUCCEEDED(rv)) rv = element->AppendChild(node);
    if (NS_FAILED(rv)) return rv;
    shown = 1;
  }
  // For a NORMAL row with a PROPOSED_DELETED advisory, the icon column skips the row and shows the
  // proposal, count 1. With an IS_EDIT row both are shown, count 2.
  if (advisory && strategy->IsDisplayWorthy(advisory.get(), item)) {
    ++shown;
    nsCOMPtr<nsIDOMElement> node;
    rv = document->CreateElement(kDataNode, getter_AddRefs(node));
    if (NS_SUCCEEDED(rv)) rv = strategy->SetTextAttribute(advisory.get(), node, this);
    if (NS_SUCCEEDED(rv)) rv = node->SetAttribute(kClass, kProposed);
    if (NS_SUCCEEDED(rv)) rv = strategy->AppendClassAttribute(advisory.get(), node);
    if (NS_SUCCEEDED(rv)) rv = element->AppendChild(node);
    if (NS_FAILED(rv)) return rv;
  }
  *count = shown;
  return NS_OK;
}

// Appends the values in a fixed order: the one before a refresh, the base, the local change, the
// proposal. A version whose text repeats an earlier one is left out.
nsresult MultiColumnView::CollectTooltipDataGeneral(RyxDbItem* item, const nsString& column_id,
                                                    int32_t id, const ColumnMapEntry* entry,
                                                    nsIDOMElement* element) {
  nsCOMPtr<nsIDOMDocument> document;
  nsresult rv = element->GetOwnerDocument(getter_AddRefs(document));
  if (NS_FAILED(rv)) return rv;
  if (!document) return NS_ERROR_UNEXPECTED;
  const State s = item->state();
  const bool proposal_row =
      s == PROPOSED_NEW || s == PROPOSED_MOVED_TO || s == PROPOSED_MOVED_TO_IS_EDIT;
  // These cells are explained by one value, so the text for the cell's own id is enough and no
  // other version is read.
  if (IsParentEntry(entry) || (entry->flags & COLUMN_FLAG_STATISTIC) || s == NO_LONGER_ON_SERVER ||
      proposal_row) {
    nsString text;
    GetTextForId(id, column_id, entry, text);
    return AppendNode(document, element, text, proposal_row ? kProposed : kEmpty);
  }
  std::unique_ptr<RyxDbItem> base(GetPureItem(item, 0));
  std::unique_ptr<RyxDbItem> annex(GetPureItem(item, 1));
  std::unique_ptr<RyxDbItem> advisory(GetPureItem(item, 2));
  nsString base_text, annex_text, advisory_text;
  // Each version is rendered through its own local id. The comparisons below are between displayed
  // texts, so versions that display alike count as equal.
  if (base) GetTextForId(base->local_id(), column_id, entry, base_text);
  if (annex) GetTextForId(annex->local_id(), column_id, entry, annex_text);
  if (advisory) GetTextForId(advisory->local_id(), column_id, entry, advisory_text);
  const bool new_on_service = advisory && advisory->state() == NO_FORMER_EXISTENCE;

  // In this mode version 2 holds the state before the refresh. If it reads 5 and the base reads 7,
  // the nodes are a plain 5 and then a 7 with kRecent.
  if (update_mode_ == kUpdatesRecent && advisory && !new_on_service && advisory_text != base_text) {
    // The value before the refresh.
    rv = AppendNode(document, element, advisory_text, kEmpty);
    if (NS_FAILED(rv)) return rv;
  }
  if (base) {
    // An item new on the service has no earlier value to set beside it, so its base node alone
    // carries the mark.
    const bool recent = update_mode_ == kUpdatesRecent &&
                        (new_on_service || (advisory && advisory_text != base_text));
    rv = AppendNode(document, element, base_text, recent ? kRecent : kEmpty);
    if (NS_FAILED(rv)) return rv;
  }
  // A NEW row has no base, so its local text is shown without a comparison.
  if (annex && (!base || annex_text != base_text)) {
    nsString style = kChanged;
    if (update_mode_ != kUpdatesNone) style += kSpace + kLocal;
    rv = AppendNode(document, element, annex_text, style);
    if (NS_FAILED(rv)) return rv;
  }
  // With a base of 1 and a local value of 2, a proposed 3 adds a third node, while a proposed 1 or
  // 2 adds none.
  if (update_mode_ == kUpdatesProposals && advisory && advisory_text != base_text &&
      (!annex || advisory_text != annex_text)) {
    rv = AppendNode(document, element, advisory_text, kProposed);
    if (NS_FAILED(rv)) return rv;
  }
  return NS_OK;
}
