// What the loopback test service recorded of one request, as the bytes it
// received: the decoded XML body and its parsed tree.

#ifndef BINDINGS_TESTS_RECORDED_REQUEST_TEST_SUPPORT_H_
#define BINDINGS_TESTS_RECORDED_REQUEST_TEST_SUPPORT_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bindings/tests/xml_tree_test_support.h"

namespace bindings_test {

// Decodes standard base64 (padding optional); stops at the first character
// outside the alphabet. Any thread.
std::string Base64Decode(const std::string &text);

struct RecordedRequest {
  std::string xml;                       // the body's bytes after decompression
  std::unique_ptr<XmlElement> envelope;  // null when |xml| is not well-formed

  // The element inside SOAP-ENV:Header, Body payload; null when absent.
  const XmlElement *Header() const;
  const XmlElement *Payload() const;
};

// The record's body (its "xml_base64"), parsed. Any thread.
RecordedRequest ReadRecord(const nlohmann::json &record);

}  // namespace bindings_test

#endif  // BINDINGS_TESTS_RECORDED_REQUEST_TEST_SUPPORT_H_
