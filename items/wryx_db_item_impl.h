// What the five scriptable item classes share. WIRyxDbItemImpl implements
// WIRyxDbItem once for every kind over its raw store item (Raw) and the
// kind's interface (Iface); WIRyxCriterionItemImpl
// (items/wryx_criterion_item_impl.h) adds WIRyxCriterionItem for keywords
// and websites.
//
// An object owns its raw item for its whole life and never re-reads it by
// itself: setters write the item in memory, and only Add, Change, Remove,
// Revert, Reject and Accept hand it to the store's change states, which
// leave in it whatever they leave (Accept then refills it from its row, as
// a proposal accepted is no longer the object's values). A fresh view of a
// row comes from a new object or from SetLocalId.
//
// Failures: as the interfaces say. Threads: user-interface thread only, with
// that thread's Database; nothing here takes a lock.
#ifndef ITEMS_WRYX_DB_ITEM_IMPL_H_
#define ITEMS_WRYX_DB_ITEM_IMPL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/WIRyxDbItem.h"
#include "platform/nsMemory.h"
#include "platform/nsString.h"
#include "store/base/store_error.h"
#include "store/base/xml_text.h"
#include "store/database.h"
#include "store/items/ryx_db_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"

namespace item_arrays {

// Hands |ids| to script: |*count| and |*out| get 0 and null for an empty
// list, else the count and a new nsMemory block of the ids in order.
// NS_ERROR_OUT_OF_MEMORY, leaving 0 and null, when the block cannot be had.
inline nsresult CopyIds(const std::vector<int32_t>& ids, uint32_t* count, int32_t** out) {
  *count = 0;
  *out = nullptr;
  if (ids.empty()) return NS_OK;
  int32_t* block = static_cast<int32_t*>(nsMemory::Alloc(ids.size() * sizeof(int32_t)));
  if (!block) return NS_ERROR_OUT_OF_MEMORY;
  for (size_t i = 0; i < ids.size(); ++i) block[i] = ids[i];
  *count = static_cast<uint32_t>(ids.size());
  *out = block;
  return NS_OK;
}

// Frees the first |n| texts of |texts| and the array itself.
inline void FreeTexts(PRUnichar** texts, size_t n) {
  if (!texts) return;
  for (size_t i = 0; i < n; ++i) nsMemory::Free(texts[i]);
  nsMemory::Free(texts);
}

// A new nsMemory array of zero-terminated UTF-16 copies of the UTF-8
// |texts|; null, with nothing left allocated, when any allocation fails.
// |texts| must not be empty.
inline PRUnichar** NewTextArray(const std::vector<std::string>& texts) {
  PRUnichar** array = static_cast<PRUnichar**>(nsMemory::Alloc(texts.size() * sizeof(PRUnichar*)));
  if (!array) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    array[i] = ToNewUnicode(NS_ConvertUTF8toUTF16(texts[i]));
    if (!array[i]) {
      FreeTexts(array, i);
      return nullptr;
    }
  }
  return array;
}

// As CopyIds, for texts.
inline nsresult CopyTexts(const std::vector<std::string>& texts, uint32_t* count,
                          PRUnichar*** out) {
  *count = 0;
  *out = nullptr;
  if (texts.empty()) return NS_OK;
  PRUnichar** array = NewTextArray(texts);
  if (!array) return NS_ERROR_OUT_OF_MEMORY;
  *count = static_cast<uint32_t>(texts.size());
  *out = array;
  return NS_OK;
}

}  // namespace item_arrays

template <class Raw, class Iface>
class WIRyxDbItemImpl : public Iface {
 public:
  // Takes over |raw| (never null); |database| is the user-interface
  // thread's store and must outlive the object. The two flags say whether
  // the row shown has a pending proposal that changes it, and whether some
  // field was changed both locally and by that proposal.
  WIRyxDbItemImpl(Raw* raw, Database* database, bool has_proposal, bool has_conflicting_proposal)
      : raw_item_(raw),
        database_(database),
        comment_dirty_(false),
        has_proposal_(has_proposal),
        has_conflicting_proposal_(has_conflicting_proposal) {}

  WIRyxDbItemImpl(const WIRyxDbItemImpl&) = delete;
  WIRyxDbItemImpl& operator=(const WIRyxDbItemImpl&) = delete;

  // ---- WIRyxDbItem ----------------------------------------------------------

  NS_IMETHOD GetLocalId(int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    *local_id = raw_item_->local_id();
    return NS_OK;
  }

  NS_IMETHOD SetLocalId(int32_t local_id) override {
    if (local_id == -1) {
      // Only the id changes: the fields stay as a template for a new item.
      raw_item_->set_local_id(-1);
      comment_dirty_ = false;
      return NS_OK;
    }
    Statements* statements = this->statements();
    const int32_t previous = raw_item_->local_id();
    raw_item_->set_local_id(local_id);
    const int failure_before = statements ? statements->store_failure() : 0;
    if (!statements || !raw_item_->FillFromLocalId(statements)) {
      // Keeping the bad id would let a later Change land on another row.
      raw_item_->set_local_id(previous);
      // A read the store failed is no missing row.
      const int failure = statements && !failure_before ? statements->store_failure() : 0;
      return failure ? NS_ERROR_GENERATE_RYX(StoreErrorCode(failure)) : NS_ERROR_FAILURE;
    }
    comment_dirty_ = false;
    return NS_OK;
  }

  NS_IMETHOD GetRevertable(bool* revertable) override {
    if (!revertable) return NS_ERROR_NULL_POINTER;
    *revertable = IsChangedState(raw_item_->state());
    return NS_OK;
  }

  NS_IMETHOD GetDeletable(bool* deletable) override {
    if (!deletable) return NS_ERROR_NULL_POINTER;
    if (has_proposal_) {
      *deletable = false;
      return NS_OK;
    }
    bool answer = false;
    nsresult rv = GetDeletableImpl(&answer);
    if (NS_FAILED(rv)) return rv;
    *deletable = answer;
    return NS_OK;
  }

  NS_IMETHOD GetHasProposal(bool* has_proposal) override {
    if (!has_proposal) return NS_ERROR_NULL_POINTER;
    *has_proposal = has_proposal_;
    return NS_OK;
  }

  NS_IMETHOD GetHasConflictingProposal(bool* has_conflicting_proposal) override {
    if (!has_conflicting_proposal) return NS_ERROR_NULL_POINTER;
    *has_conflicting_proposal = has_conflicting_proposal_;
    return NS_OK;
  }

  NS_IMETHOD GetComment(nsACString& comment) override {
    comment.Assign(raw_item_->comment());
    return NS_OK;
  }

  NS_IMETHOD SetComment(const nsACString& comment) override {
    raw_item_->set_comment(comment);
    comment_dirty_ = true;
    return NS_OK;
  }

  NS_IMETHOD_(RyxDbItem*) GetRawItem() override { return raw_item_; }

  NS_IMETHOD InferFromAttributes(bool* found) override {
    if (!found) return NS_ERROR_NULL_POINTER;
    Statements* statements = this->statements();
    if (!statements) return NS_ERROR_UNEXPECTED;
    *found = raw_item_->InferFromAttributes(statements);
    return NS_OK;
  }

  NS_IMETHOD Add(int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    if (!database_) return NS_ERROR_UNEXPECTED;
    database_->ForgetRefusals();
    *local_id = database_->ScheduleNew(raw_item_);
    nsresult rv = StoreOutcome();
    // A comment that came with the item (a copy, an import) is saved too,
    // not only one set through SetComment.
    if (!raw_item_->comment().empty() && NS_SUCCEEDED(rv)) {
      database_->UpdateComment(raw_item_);
      comment_dirty_ = false;
      rv = StoreOutcome();
    }
    return rv;
  }

  NS_IMETHOD Change(int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    if (!database_) return NS_ERROR_UNEXPECTED;
    database_->ForgetRefusals();
    *local_id = database_->ScheduleEdit(raw_item_).made_id;
    nsresult rv = StoreOutcome();
    // The comment has no mask bit: an edit of the comment alone leaves the
    // fields equal and the edit without effect, so it is saved by itself.
    if (comment_dirty_ && NS_SUCCEEDED(rv)) {
      database_->UpdateComment(raw_item_);
      comment_dirty_ = false;
      rv = StoreOutcome();
    }
    return rv;
  }

  NS_IMETHOD Remove(int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    if (!database_) return NS_ERROR_UNEXPECTED;
    database_->ForgetRefusals();
    *local_id = database_->ScheduleDelete(raw_item_);
    return StoreOutcome();
  }

  NS_IMETHOD Revert(bool creations_only, int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    if (!database_) return NS_ERROR_UNEXPECTED;
    const int32_t state = raw_item_->state();
    const bool proposed_creation =
        state == PROPOSED_NEW || state == PROPOSED_MOVED_TO || state == PROPOSED_MOVED_TO_IS_EDIT;
    if (creations_only && proposed_creation) return this->Reject(false, local_id);
    const bool local_creation = state == NEW || state == MOVED_TO || state == MOVED_TO_IS_EDIT;
    if (!creations_only || local_creation) {
      database_->ForgetRefusals();
      *local_id = database_->Revert(raw_item_);
      return StoreOutcome();
    }
    *local_id = raw_item_->local_id();
    return NS_OK;
  }

  NS_IMETHOD Reject(bool merge, int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    if (!database_) return NS_ERROR_UNEXPECTED;
    database_->ForgetRefusals();
    *local_id = database_->RejectOne(raw_item_, merge);
    return StoreOutcome();
  }

  NS_IMETHOD Accept(int32_t* local_id) override {
    if (!local_id) return NS_ERROR_NULL_POINTER;
    if (!database_) return NS_ERROR_UNEXPECTED;
    database_->ForgetRefusals();
    database_->AcceptOne(raw_item_);
    const nsresult rv = StoreOutcome();
    *local_id = HoldingRow();
    return rv;
  }

  NS_IMETHOD GetValidationCodes(uint32_t* count, int32_t** codes) override {
    if (!count || !codes) return NS_ERROR_NULL_POINTER;
    *count = 0;
    *codes = nullptr;
    Statements* statements = this->statements();
    if (!statements) return NS_ERROR_UNEXPECTED;
    std::vector<int> found;
    raw_item_->GetValidationCodes(statements, &found);
    return item_arrays::CopyIds(std::vector<int32_t>(found.begin(), found.end()), count, codes);
  }

  NS_IMETHOD GetValidationDetails(int32_t code, uint32_t* count, PRUnichar*** details) override {
    if (!count || !details) return NS_ERROR_NULL_POINTER;
    *count = 0;
    *details = nullptr;
    Statements* statements = this->statements();
    if (!statements) return NS_ERROR_UNEXPECTED;
    std::vector<std::string> texts;
    raw_item_->GetValidationDetails(statements, code, &texts);
    return item_arrays::CopyTexts(texts, count, details);
  }

  NS_IMETHOD ClipboardMutate() override { return NS_OK; }

 protected:
  // Owned; deleted through its virtual destructor.
  ~WIRyxDbItemImpl() override { delete raw_item_; }

  // The kind's own deletability rule; GetDeletable asks it only when no
  // proposal is shown.
  virtual nsresult GetDeletableImpl(bool* deletable) = 0;

  Raw* raw() const { return raw_item_; }
  Database* database() const { return database_; }
  // After a change-state operation of the store (ForgetRefusals before
  // it): the item keeps the
  // store's refusal diagnostics; the result is the program's code of the
  // store failure that made the store roll the change back (module 200,
  // StoreErrorCode), else NS_OK.
  nsresult StoreOutcome() {
    raw_item_->set_refusal(database_->refusal());
    const int failure = database_->store_failure();
    return failure ? NS_ERROR_GENERATE_RYX(StoreErrorCode(failure)) : NS_OK;
  }
  Statements* statements() const { return database_ ? database_->statements() : nullptr; }

  // After an accept: refills the raw item from its row and answers the row
  // that holds the item now, the moved row when its row is a move's old
  // trace; -1 when the row is gone.
  int32_t HoldingRow() {
    Statements* statements = this->statements();
    if (!statements || raw_item_->local_id() < 0 || !raw_item_->FillFromLocalId(statements)) {
      return -1;
    }
    const int32_t state = raw_item_->state();
    if (state != MOVED_FROM && state != MOVED_FROM_EDITED) return raw_item_->local_id();
    std::unique_ptr<RyxDbItem> moved(raw_item_->GetAnnexItem(statements));
    return moved ? moved->local_id() : raw_item_->local_id();
  }

  // The item's text field as script reads it.
  static void ToScript(const std::string& utf8, nsAString& out) { CopyUTF8toUTF16(utf8, out); }
  // Script's text as the item keeps it.
  static std::string FromScript(const nsAString& utf16) { return NS_ConvertUTF16toUTF8(utf16); }
  // Whether the service's XML can carry |text|: the text setters refuse
  // one it cannot (NS_ERROR_INVALID_ARG, the item unchanged), since such a
  // text could be stored but never sent.
  static bool IsXmlText(const nsAString& text) { return !FindNonXmlChar(text, nullptr); }

 private:
  Raw* raw_item_;
  Database* database_;
  // A comment set since the object was last pointed at its row.
  bool comment_dirty_;
  const bool has_proposal_;
  const bool has_conflicting_proposal_;
};

#endif  // ITEMS_WRYX_DB_ITEM_IMPL_H_
