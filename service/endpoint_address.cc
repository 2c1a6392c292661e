/*
 * Cuts the authority out of an address by plain text search and decides whether the address may be
 * used. The user-information test and the host parser both start from that authority, and the
 * final verdict combines them with the scheme and the loopback test. Nothing is decoded or
 * normalized on the way, and no state is kept.
 */
#include "service/endpoint_address.h"

#include <strings.h>

#include "service/service_connector.h"

namespace {

bool HasScheme(const std::string& url, const char* scheme) {
  const size_t length = std::char_traits<char>::length(scheme);
  return url.size() >= length && strncasecmp(url.c_str(), scheme, length) == 0;
}

// A decimal port of 1 to 65535, digits only.
bool IsPort(const std::string& text) {
  // At most five digits keep value at or below 99999, so it cannot overflow. Leading zeros are
  // accepted within that length: "00080" is port 80.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

bool EndpointAddress::Authority(const std::string& url, std::string* authority) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return false;
  const size_t start = scheme_end + 3;
  const size_t end = url.find_first_of("/?#", start);
  *authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

bool EndpointAddress::HasUserInformation(const std::string& url) {
  std::string authority;
  return Authority(url, &authority) && authority.find('@') != std::string::npos;
}

bool EndpointAddress::Host(const std::string& url, std::string* host) {
  std::string authority;
  if (!Authority(url, &authority) || HasUserInformation(url)) return false;
  std::string name;
  std::string rest;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    // For "[::1]:80" close is 4, so name becomes "::1" and rest ":80".
    name = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
  } else {
    const size_t colon = authority.find(':');
    name = authority.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : authority.substr(colon);
  }
  if (name.empty()) return false;
  // rest still has its colon, so "localhost:" leaves an empty port text and is refused, as is
  // "[::1]80".
  if (!rest.empty() && (rest[0] != ':' || !IsPort(rest.substr(1)))) return false;
  *host = name;
  return true;
}

bool EndpointAddress::IsLoopbackHttp(const std::string& url) {
  std::string host;
  return HasScheme(url, "http://") && Host(url, &host) &&
         ServiceConnector::IsLoopbackHost(host.c_str());
}

bool EndpointAddress::IsAllowed(const std::string& url, std::string* reason) {
  const char* why = nullptr;
  if (HasUserInformation(url)) {
    why = "an address may not hold user information";
  } else if (HasScheme(url, "https://")) {
    return true;
  } else if (!HasScheme(url, "http://")) {
    why = "only http:// and https:// addresses are used";
  } else if (!IsLoopbackHttp(url)) {
    // Also the answer when Host cannot parse the address, for example with port 0.
    why = "plain http:// is accepted only for this machine; use https://";
  } else {
    return true;
  }
  if (reason) *reason = why;
  return false;
}
