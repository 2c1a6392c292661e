// Which addresses may carry secrets or bring code: https, or plain http to
// a loopback host as a URL parser reads the host.
#include "service/endpoint_address.h"

#include <gtest/gtest.h>

namespace {

TEST(EndpointAddressTest, PlainHttpOnlyToALoopbackHostAndNoUserInformation) {
  const struct {
    const char* url;
    bool allowed;
    bool loopback_http;
  } cases[] = {
      {"http://127.0.0.1", true, true},
      {"http://127.0.0.1:8080/api", true, true},
      {"http://127.9.8.7?x", true, true},
      {"http://localhost#top", true, true},
      {"HTTP://LocalHost:1/", true, true},
      {"http://[::1]:8080/x", true, true},
      {"http://[0:0:0:0:0:0:0:1]", true, true},
      // The user-information before '@' is no host.
      {"http://127.0.0.1:1@service.example", false, false},
      {"http://127.0.0.1@service.example/", false, false},
      {"http://u:p@127.0.0.1/", false, false},
      {"https://u:p@service.example/", false, false},
      // '@' after the authority is a path's or a query's.
      {"http://127.0.0.1/@service.example", true, true},
      {"http://127.0.0.1?@service.example", true, true},
      // Read by the resolver as another address, or no address at all.
      {"http://0127.0.0.1", false, false},
      {"http://127.1", false, false},
      {"http://2130706433", false, false},
      {"http://0x7f.0.0.1", false, false},
      {"http://127.0.0.1.example", false, false},
      {"http://localhost.example", false, false},
      {"http://[::ffff:127.0.0.1]", false, false},
      {"http://[::1", false, false},
      {"http://[::1]x", false, false},
      {"http://127.0.0.1:", false, false},
      {"http://127.0.0.1:0", false, false},
      {"http://127.0.0.1:65536", false, false},
      {"http://127.0.0.1:80:90", false, false},
      {"http://127.0.0.1:8o", false, false},
      {"http://", false, false},
      {"http://:80", false, false},
      {"http://service.example", false, false},
      {"https://service.example:8443/x", true, false},
      {"HTTPS://service.example", true, false},
      {"ftp://127.0.0.1/", false, false},
      {"file:///etc/passwd", false, false},
      {"127.0.0.1:80", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Fresh for each case, so a reason left by a refused URL cannot show up in the next one.
    std::string reason;
    EXPECT_EQ(EndpointAddress::IsAllowed(c.url, &reason), c.allowed);
    // Ties the reason to the verdict: empty for an allowed URL, filled for a refused one.
    EXPECT_EQ(reason.empty(), c.allowed) << reason;
    EXPECT_EQ(EndpointAddress::IsLoopbackHttp(c.url), c.loopback_http);
  }
}

TEST(EndpointAddressTest, HostsAsTheConnectionReadsThem) {
  const struct {
    const char* url;
    const char* host;  // null: none
  } cases[] = {
      {"https://service.example:8443/x", "service.example"},
      {"http://[::1]:80", "::1"},
      {"http://127.0.0.1", "127.0.0.1"},
      {"http://a@b", nullptr},
      {"http://[::1", nullptr},
      {"no scheme", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string host;
    // A null |host| in the table stands for an expected false. A mismatch ends the whole test
    // here, as the text in |host| would then mean nothing.
    ASSERT_EQ(EndpointAddress::Host(c.url, &host), c.host != nullptr);
    // Skips the comparison for the null rows, since a std::string must not be compared with a null
    // pointer.
    if (c.host) {
      EXPECT_EQ(host, c.host);
    }
  }
}

}  // namespace
