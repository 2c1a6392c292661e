// Shared by the ad group, criterion and creative binding tests and the
// store's message wire tests: runs one service proxy against the loopback
// test service and looks at the request bytes that the service received.
//
// Include "envH.h" before the service's headers (the request header type is
// the envelope's).

#ifndef BINDINGS_TESTS_WIRE_TEST_SUPPORT_H_
#define BINDINGS_TESTS_WIRE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "envH.h"
#include "testing/fake_service.h"

namespace ryx_wire {

constexpr const char* kLogin = "advertiser@example.com";
constexpr const char* kPassword = "secret";
constexpr int kCustomerId = 1000;

// The namespace that a binding's table gives "ns1".
inline std::string ApiNamespace(const Namespace* table) {
  for (const Namespace* n = table; n->id; ++n)
    if (std::strcmp(n->id, "ns1") == 0) return n->ns;
  return "";
}

// The qualified names of the direct children of the first element named
// `qname`, in document order. Self-closing children count; text is skipped.
inline std::vector<std::string> Children(const std::string& xml, const std::string& qname) {
  std::vector<std::string> names;
  size_t at = 0;
  int depth = -1;  // -1: the element is not yet found
  while ((at = xml.find('<', at)) != std::string::npos) {
    size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    const bool closing = tag[0] == '/';
    const bool self_closing = tag.back() == '/';
    std::string name =
        tag.substr(closing ? 1 : 0, tag.find_first_of(" /\t\r\n", 1) - (closing ? 1 : 0));
    if (depth < 0) {
      if (!closing && name == qname) {
        if (self_closing) return names;
        depth = 0;
      }
      continue;
    }
    if (closing) {
      if (depth == 0) return names;
      --depth;
    } else {
      if (depth == 0) names.push_back(name);
      if (!self_closing) ++depth;
    }
  }
  return names;
}

// The first start tag named `qname` with its attributes, "" when absent.
inline std::string StartTag(const std::string& xml, const std::string& qname, size_t from = 0) {
  size_t at = from;
  while ((at = xml.find("<" + qname, at)) != std::string::npos) {
    char next = xml[at + qname.size() + 1];
    if (next == '>' || next == ' ' || next == '/')
      return xml.substr(at, xml.find('>', at) - at + 1);
    ++at;
  }
  return "";
}

// The text of the first element named `qname`: "<absent>" when there is
// none, "" when it is empty.
inline std::string Text(const std::string& xml, const std::string& qname) {
  std::string tag = StartTag(xml, qname);
  if (tag.empty()) return "<absent>";
  if (tag[tag.size() - 2] == '/') return "";
  size_t open = xml.find(tag) + tag.size();
  return xml.substr(open, xml.find("</" + qname + ">", open) - open);
}

// A raw response body for the "raw" script action: an envelope around
// `body` that declares the prefixes the tests use.
inline std::string Envelope(const std::string& api_ns, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:ns1=\"" +
         api_ns + "\" xmlns:svc=\"" + api_ns +
         "\">"
         "<soapenv:Body>" +
         body + "</soapenv:Body></soapenv:Envelope>";
}

// One proxy of a generated service class against a fresh test service that
// holds one account (kLogin) whose collections are `collections`.
template <typename Proxy>
class ServiceFixture : public ::testing::Test {
 protected:
  ServiceFixture(const char* service, const Namespace* table)
      : service_name_(service), api_ns_(ApiNamespace(table)) {}

  void SetUp() override {
    ASSERT_TRUE(service_.Start());
    ASSERT_NE(proxy_.soap, nullptr);
    endpoint_ = service_.ServiceUrl(service_name_);
    proxy_.soap_endpoint_url = endpoint_.c_str();
    // Texts are UTF-8 bytes both ways, as the program's contexts keep them.
    soap_set_mode(proxy_.soap, SOAP_C_UTFSTRING);
    header_.ns1__email = kLogin;
    header_.ns1__password = kPassword;
    Seed(nlohmann::json::object());
  }

  void Seed(const nlohmann::json& collections) {
    nlohmann::json account = collections;
    account["customer_id"] = kCustomerId;
    account["login"] = kLogin;
    account["password"] = kPassword;
    ASSERT_TRUE(service_.Seed({{"accounts", nlohmann::json::array({account})}, {"next_id", 5000}}));
  }

  // Answers the next call of `operation` with the envelope around `body`.
  void ScriptRaw(const std::string& operation, const std::string& body) {
    ASSERT_TRUE(service_.Script({{"service", service_name_},
                                 {"operation", operation},
                                 {"action", "raw"},
                                 {"body", Envelope(api_ns_, body)}}));
  }

  // Calls one proxy method with the request header in place.
  template <typename Req, typename Resp>
  int Call(int (Proxy::*method)(Req*, Resp*), Req* request, Resp* response) {
    proxy_.soap->header = &header_;
    return (proxy_.*method)(request, response);
  }

  // The last request the service received, as recorded.
  nlohmann::json LastRequest() {
    nlohmann::json requests = service_.Requests();
    if (!requests.is_array() || requests.empty()) return nlohmann::json::object();
    return requests.back();
  }
  std::string LastXml() {
    nlohmann::json r = LastRequest();
    return r.contains("xml") ? r["xml"].get<std::string>() : "";
  }

  // Checks that the last request validated against the service's schema and
  // that its body element holds `children` in this order.
  void ExpectRequest(const std::string& operation, const std::vector<std::string>& children) {
    nlohmann::json r = LastRequest();
    EXPECT_EQ(r.value("operation", nlohmann::json()), operation);
    EXPECT_TRUE(r.value("validated", false)) << r.value("error", nlohmann::json()).dump();
    EXPECT_EQ(Children(LastXml(), "ns1:" + operation), children);
  }

  std::string service_name_;
  std::string api_ns_;
  FakeService service_;
  Proxy proxy_;
  std::string endpoint_;
  SOAP_ENV__Header header_;
};

}  // namespace ryx_wire

#endif  // BINDINGS_TESTS_WIRE_TEST_SUPPORT_H_
