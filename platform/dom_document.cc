/*
 * Builds a tree of elements in memory. A document makes the elements, and AppendChild links them,
 * with a flag in each child saying that it has a parent. Elements and documents returned through a
 * result pointer are AddRef'ed, so the caller must release them.
 */
#include "platform/dom_document.h"

NS_IMPL_QUERY_INTERFACE(DomDocument, nsIDOMDocument)
NS_IMPL_QUERY_INTERFACE(DomElement, nsIDOMElement)

NS_IMETHODIMP DomDocument::CreateElement(const nsAString& tag, nsIDOMElement** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  // |result| is already null here, so a refused tag leaves the caller nothing to release.
  if (tag.empty()) return NS_ERROR_INVALID_ARG;
  *result = new DomElement(this, tag);
  (*result)->AddRef();
  return NS_OK;
}

DomElement::DomElement(nsIDOMDocument* document, const nsAString& tag)
    : document_(document), tag_(tag) {}

NS_IMETHODIMP DomElement::GetTagName(nsAString& tag) {
  tag.assign(tag_);
  return NS_OK;
}

NS_IMETHODIMP DomElement::GetOwnerDocument(nsIDOMDocument** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = document_.get();
  if (*result) (*result)->AddRef();
  return NS_OK;
}

NS_IMETHODIMP DomElement::GetAttribute(const nsAString& name, nsAString& value) {
  // A missing attribute reads the same as one set to empty; HasAttribute tells them apart.
  auto found = attributes_.find(name);
  value.assign(found == attributes_.end() ? nsString() : found->second);
  return NS_OK;
}

NS_IMETHODIMP DomElement::HasAttribute(const nsAString& name, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = attributes_.count(name) > 0;
  return NS_OK;
}

NS_IMETHODIMP DomElement::SetAttribute(const nsAString& name, const nsAString& value) {
  if (name.empty()) return NS_ERROR_INVALID_ARG;
  attributes_[name] = value;
  return NS_OK;
}

NS_IMETHODIMP DomElement::AppendChild(nsIDOMElement* child) {
  if (!child) return NS_ERROR_NULL_POINTER;
  // Only our own elements can be children: the parent flag lives in them.
  DomElement* element = static_cast<DomElement*>(child);
  nsCOMPtr<nsIDOMDocument> owner;
  child->GetOwnerDocument(getter_AddRefs(owner));
  // The flag makes a second append of the same child fail, even to the same parent. Nothing has
  // changed yet at this point, so a refused child keeps its state.
  if (child == this || owner != document_ || element->has_parent_) return NS_ERROR_INVALID_ARG;
  element->has_parent_ = true;
  children_.emplace_back(child);
  return NS_OK;
}

NS_IMETHODIMP DomElement::GetChildCount(uint32_t* count) {
  if (!count) return NS_ERROR_NULL_POINTER;
  *count = static_cast<uint32_t>(children_.size());
  return NS_OK;
}

NS_IMETHODIMP DomElement::GetChildAt(uint32_t index, nsIDOMElement** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  // With three children, index 2 is the last and 3 fails; an element without children fails even
  // for 0.
  if (index >= children_.size()) return NS_ERROR_INVALID_ARG;
  *result = children_[index].get();
  (*result)->AddRef();
  return NS_OK;
}
