/*
 * Builds an XmlElement tree from expat's callbacks and answers lookups on it. ParseXml passes one
 * ParseState to the handlers: a start tag adds an element and pushes it, text goes to the
 * innermost open element, and an end tag pops it. Parents own their children through unique_ptr,
 * so the pointers that lookups return last only as long as the tree.
 */
#include "bindings/tests/xml_tree_test_support.h"

#include <expat.h>

#include <cstring>

namespace bindings_test {

namespace {

constexpr char kSeparator = '\x01';

struct ParseState {
  std::unique_ptr<XmlElement> root;
  std::vector<XmlElement *> open;
};

// With "|" for the separator, "urn:a|code|ns1" gives ns "urn:a" and local "code"; a bare "code"
// has no separator and gets an empty ns.
void SplitName(const char *expat_name, std::string *ns, std::string *local) {
  const char *sep = std::strchr(expat_name, kSeparator);
  if (!sep) {
    ns->clear();
    *local = expat_name;
    return;
  }
  ns->assign(expat_name, sep - expat_name);
  const char *rest = sep + 1;
  const char *sep2 = std::strchr(rest, kSeparator);
  local->assign(rest, sep2 ? static_cast<size_t>(sep2 - rest) : std::strlen(rest));
}

// With XML_ParserCreateNS and return-triplet on, names come as
// "uri<sep>local<sep>prefix" (prefix absent when none was written).
std::string WrittenName(const char *expat_name) {
  std::string ns, local;
  SplitName(expat_name, &ns, &local);
  const char *first = std::strchr(expat_name, kSeparator);
  if (!first) return local;
  const char *second = std::strchr(first + 1, kSeparator);
  if (!second) return local;
  return std::string(second + 1) + ":" + local;
}

void XMLCALL OnStart(void *data, const char *name, const char **attrs) {
  ParseState *state = static_cast<ParseState *>(data);
  auto element = std::make_unique<XmlElement>();
  SplitName(name, &element->ns, &element->local);
  element->qname = WrittenName(name);
  for (int i = 0; attrs[i]; i += 2) element->attributes[WrittenName(attrs[i])] = attrs[i + 1];
  // Taken before the move empties the unique_ptr. The open stack holds plain pointers only, which
  // stay valid when a children vector grows because the elements themselves are on the heap.
  XmlElement *raw = element.get();
  if (state->open.empty()) {
    state->root = std::move(element);
  } else {
    state->open.back()->children.push_back(std::move(element));
  }
  state->open.push_back(raw);
}

void XMLCALL OnEnd(void *data, const char *) { static_cast<ParseState *>(data)->open.pop_back(); }

// Expat may deliver one run of text in several calls, so pieces are appended; assigning would keep
// just the last one.
void XMLCALL OnText(void *data, const char *text, int length) {
  ParseState *state = static_cast<ParseState *>(data);
  if (!state->open.empty()) state->open.back()->text.append(text, length);
}

}  // namespace

const XmlElement *XmlElement::Child(const std::string &name) const {
  for (const auto &child : children)
    if (child->qname == name) return child.get();
  return nullptr;
}

// Tests a child before its descendants and finishes that subtree before the next sibling. The
// element itself is not tested.
const XmlElement *XmlElement::Find(const std::string &name) const {
  for (const auto &child : children) {
    if (child->qname == name) return child.get();
    if (const XmlElement *found = child->Find(name)) return found;
  }
  return nullptr;
}

std::vector<std::string> XmlElement::ChildNames() const {
  std::vector<std::string> names;
  for (const auto &child : children) names.push_back(child->qname);
  return names;
}

std::unique_ptr<XmlElement> ParseXml(const std::string &bytes, std::string *error) {
  XML_Parser parser = XML_ParserCreateNS("UTF-8", kSeparator);
  XML_SetReturnNSTriplet(parser, 1);
  ParseState state;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  // The error code lives in the parser, so it is read before the parser is freed.
  if (!ok && error) *error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  if (!ok) return nullptr;
  return std::move(state.root);
}

// Matches by local name, so the envelope's prefix doesn't matter. The first Body decides, even
// when it is empty.
const XmlElement *BodyPayload(const XmlElement &envelope) {
  for (const auto &child : envelope.children) {
    if (child->local == "Body") return child->children.empty() ? nullptr : child->children[0].get();
  }
  return nullptr;
}

}  // namespace bindings_test
