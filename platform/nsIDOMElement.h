// A minimal document model: documents make elements; elements carry
// attributes and child elements. Enough for the data nodes the user
// interface reads tooltips from. User-interface thread only.
#ifndef PLATFORM_NSIDOMELEMENT_H_
#define PLATFORM_NSIDOMELEMENT_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"

#define NS_IDOMELEMENT_IID                                                         \
  {                                                                                \
    0x5e626d01, 0xa7d3, 0x4a14, { 0xb1, 0x86, 0x6a, 0x33, 0x8e, 0xe7, 0xc5, 0x2a } \
  }
#define NS_IDOMDOCUMENT_IID                                                        \
  {                                                                                \
    0x0b566410, 0xfbf1, 0x4893, { 0xbb, 0x99, 0x9d, 0xd2, 0x3f, 0xa6, 0x99, 0x4f } \
  }

class nsIDOMElement;

class nsIDOMDocument : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IDOMDOCUMENT_IID)

  // A new element named |tag| owned by this document, not yet in a parent.
  // NS_ERROR_NULL_POINTER for a null |result|; NS_ERROR_INVALID_ARG (and
  // null) for an empty tag.
  NS_IMETHOD CreateElement(const nsAString& tag, nsIDOMElement** result) = 0;
};

class nsIDOMElement : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IDOMELEMENT_IID)

  NS_IMETHOD GetTagName(nsAString& tag) = 0;
  // The document that made the element. NS_ERROR_NULL_POINTER for a null
  // |result|.
  NS_IMETHOD GetOwnerDocument(nsIDOMDocument** result) = 0;
  // The attribute's value; the empty text when it is not set. NS_OK.
  NS_IMETHOD GetAttribute(const nsAString& name, nsAString& value) = 0;
  // NS_ERROR_NULL_POINTER for a null |result|.
  NS_IMETHOD HasAttribute(const nsAString& name, bool* result) = 0;
  // Sets or replaces the attribute. NS_ERROR_INVALID_ARG for an empty name.
  NS_IMETHOD SetAttribute(const nsAString& name, const nsAString& value) = 0;
  // Appends |child| as the last child. NS_ERROR_NULL_POINTER for a null
  // child; NS_ERROR_INVALID_ARG for a child of another document or one that
  // already has a parent, or the element itself.
  NS_IMETHOD AppendChild(nsIDOMElement* child) = 0;
  // NS_ERROR_NULL_POINTER for a null output.
  NS_IMETHOD GetChildCount(uint32_t* count) = 0;
  // Child |index|, AddRef'ed; NS_ERROR_INVALID_ARG (and null) past the end.
  NS_IMETHOD GetChildAt(uint32_t index, nsIDOMElement** result) = 0;
};

#endif  // PLATFORM_NSIDOMELEMENT_H_
