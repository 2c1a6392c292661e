/*
 * Turns one recorded JSON entry into the request's XML bytes and a parsed tree. Pointers from
 * Header and Payload point into the tree that the request owns, so they must not outlive it.
 */
#include "bindings/tests/recorded_request_test_support.h"

namespace bindings_test {

std::string Base64Decode(const std::string &text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned int bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=' || c == '\n' || c == '\r') continue;
    size_t value = kAlphabet.find(c);
    if (value == std::string::npos) break;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    count += 6;
    // "TQ==" gives 19 and 16: after 12 bits the top eight are 77, 'M', and the four left over are
    // dropped at the end.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return out;
}

const XmlElement *RecordedRequest::Header() const {
  if (!envelope) return nullptr;
  for (const auto &child : envelope->children)
    if (child->local == "Header") return child.get();
  return nullptr;
}

const XmlElement *RecordedRequest::Payload() const {
  return envelope ? BodyPayload(*envelope) : nullptr;
}

RecordedRequest ReadRecord(const nlohmann::json &record) {
  RecordedRequest request;
  // Without a string body, xml stays empty, which expat rejects, so envelope is null.
  if (record.is_object() && record.contains("xml_base64") && record["xml_base64"].is_string())
    request.xml = Base64Decode(record["xml_base64"].get<std::string>());
  request.envelope = ParseXml(request.xml);
  return request;
}

}  // namespace bindings_test
