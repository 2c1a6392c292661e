// The in-memory document and element of the minimal document model.
// User-interface thread only.
#ifndef PLATFORM_DOM_DOCUMENT_H_
#define PLATFORM_DOM_DOCUMENT_H_

#include <map>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsIDOMElement.h"

class DomDocument : public nsIDOMDocument {
  NS_DECL_ISUPPORTS

 public:
  DomDocument() = default;

  NS_IMETHOD CreateElement(const nsAString& tag, nsIDOMElement** result) override;

 private:
  ~DomDocument() override = default;
};

class DomElement : public nsIDOMElement {
  NS_DECL_ISUPPORTS

 public:
  // |document| is kept alive by the element.
  DomElement(nsIDOMDocument* document, const nsAString& tag);

  NS_IMETHOD GetTagName(nsAString& tag) override;
  NS_IMETHOD GetOwnerDocument(nsIDOMDocument** result) override;
  NS_IMETHOD GetAttribute(const nsAString& name, nsAString& value) override;
  NS_IMETHOD HasAttribute(const nsAString& name, bool* result) override;
  NS_IMETHOD SetAttribute(const nsAString& name, const nsAString& value) override;
  NS_IMETHOD AppendChild(nsIDOMElement* child) override;
  NS_IMETHOD GetChildCount(uint32_t* count) override;
  NS_IMETHOD GetChildAt(uint32_t index, nsIDOMElement** result) override;

 private:
  ~DomElement() override = default;

  nsCOMPtr<nsIDOMDocument> document_;
  const nsString tag_;
  std::map<nsString, nsString> attributes_;
  std::vector<nsCOMPtr<nsIDOMElement>> children_;
  bool has_parent_ = false;
};

#endif  // PLATFORM_DOM_DOCUMENT_H_
