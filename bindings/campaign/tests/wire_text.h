// Small helpers for looking at SOAP text in the campaign binding's tests.

#ifndef BINDINGS_CAMPAIGN_TESTS_WIRE_TEXT_H_
#define BINDINGS_CAMPAIGN_TESTS_WIRE_TEXT_H_

#include <regex>
#include <string>
#include <vector>

namespace cs_test {

// The names of every start tag with the "ns1:" prefix, in document order
// (nested elements included), so one list shows both names and order.
inline std::vector<std::string> Ns1Tags(const std::string& xml) {
  static const std::regex kTag("<ns1:([A-Za-z0-9_]+)[ />]");
  std::vector<std::string> tags;
  for (std::sregex_iterator it(xml.begin(), xml.end(), kTag), end; it != end; ++it)
    tags.push_back((*it)[1].str());
  return tags;
}

// The text between the first start tag of an element and its end tag (empty
// for an empty element in either form), or "<absent>" when there is none.
inline std::string ElementText(const std::string& xml, const std::string& qname) {
  const std::string open = "<" + qname;
  size_t at = xml.find(open);
  while (at != std::string::npos) {
    const char next = xml[at + open.size()];
    if (next == '>' || next == ' ' || next == '/') break;
    at = xml.find(open, at + 1);
  }
  if (at == std::string::npos) return "<absent>";
  const size_t close = xml.find('>', at);
  if (xml[close - 1] == '/') return "";
  const size_t end = xml.find("</" + qname + ">", close);
  return xml.substr(close + 1, end - close - 1);
}

// The body of the SOAP envelope, between "<SOAP-ENV:Body>" and its end tag.
inline std::string SoapBody(const std::string& envelope) {
  const size_t open = envelope.find("Body>");
  const size_t end = envelope.rfind(":Body>");
  if (open == std::string::npos || end == std::string::npos || end <= open) return "";
  const size_t close = envelope.rfind("</", end);
  return envelope.substr(open + 5, close - open - 5);
}

}  // namespace cs_test

#endif  // BINDINGS_CAMPAIGN_TESTS_WIRE_TEXT_H_
