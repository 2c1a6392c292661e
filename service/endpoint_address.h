// The rules every address that carries secrets or brings code must pass:
// the service endpoint, the update check, the package an update reply
// names and each redirect on the way. Plain http:// is allowed only where
// it never leaves the machine, judged on the host as a URL parser reads it,
// and no address may carry user-information ("user@host"), which would let
// a loopback-looking prefix stand before the real host.
//
// Static and stateless; any thread.
#ifndef SERVICE_ENDPOINT_ADDRESS_H_
#define SERVICE_ENDPOINT_ADDRESS_H_

#include <string>

class EndpointAddress {
 public:
  // The authority of "SCHEME://AUTHORITY[/?#...]": the text after "://" up
  // to the first '/', '?' or '#'. False when |url| has no "://".
  static bool Authority(const std::string& url, std::string* authority);

  // True when the authority holds an '@' (user-information).
  static bool HasUserInformation(const std::string& url);

  // The host of |url| without brackets ("[::1]:80" gives "::1"). False when
  // there is no authority, it has user-information, the host is empty, a
  // bracket is not closed, or what follows the host is not ":PORT" with a
  // port of 1 to 65535.
  static bool Host(const std::string& url, std::string* host);

  // True for "http://" (any case) to a loopback host
  // (ServiceConnector::IsLoopbackHost on Host). False for anything else,
  // https included.
  static bool IsLoopbackHttp(const std::string& url);

  // Whether |url| may be used for a request that carries secrets or brings
  // code: https:// without user-information, or loopback plain http. False
  // for any other scheme. On false, |*reason| (when not null) says why in a
  // few words.
  static bool IsAllowed(const std::string& url, std::string* reason);
};

#endif  // SERVICE_ENDPOINT_ADDRESS_H_
