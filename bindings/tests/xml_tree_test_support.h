// A small XML tree for tests: parses the bytes a peer received (with expat,
// independently of the SOAP runtime) so that tests can check element names,
// prefixes, namespaces, order and text.

#ifndef BINDINGS_TESTS_XML_TREE_TEST_SUPPORT_H_
#define BINDINGS_TESTS_XML_TREE_TEST_SUPPORT_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bindings_test {

struct XmlElement {
  std::string qname;                              // as written, e.g. "ns1:code"
  std::string ns;                                 // namespace URI, empty for none
  std::string local;                              // local name, e.g. "code"
  std::map<std::string, std::string> attributes;  // by qualified name as written
  std::string text;                               // character data directly inside, concatenated
  std::vector<std::unique_ptr<XmlElement>> children;

  // The first child whose qualified name (as written) is |qname|, or null.
  const XmlElement *Child(const std::string &qname) const;
  // The first descendant, depth first, whose qualified name is |qname|.
  const XmlElement *Find(const std::string &qname) const;
  // The qualified names of the children, in document order.
  std::vector<std::string> ChildNames() const;
};

// Parses |bytes| (UTF-8 XML). Returns null, with |error| set when given, when
// the bytes are not well-formed. Any thread.
std::unique_ptr<XmlElement> ParseXml(const std::string &bytes, std::string *error = nullptr);

// The element directly inside the SOAP Body of an envelope, or null.
const XmlElement *BodyPayload(const XmlElement &envelope);

}  // namespace bindings_test

#endif  // BINDINGS_TESTS_XML_TREE_TEST_SUPPORT_H_
