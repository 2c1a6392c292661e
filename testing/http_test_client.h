// A tiny blocking HTTP/1.1 client over a plain loopback socket, for tests:
// the fake service's control port, and raw SOAP requests that must reach the
// service byte for byte as a test wrote them.
//
// Every call opens one connection to 127.0.0.1, sends one request with
// "Connection: close" and reads the answer to the end. Any thread may call
// it; calls share nothing.
#ifndef TESTING_HTTP_TEST_CLIENT_H_
#define TESTING_HTTP_TEST_CLIENT_H_

#include <string>
#include <utility>
#include <vector>

struct HttpTestResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive), or "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class HttpTestClient {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Sends `method path` with the headers (Host, Content-Length and
  // Connection are added) and the body. Returns false, with a line on
  // standard error, when connecting, sending or reading fails, when the
  // peer closes before a complete status line, or after 10 s of silence.
  static bool Send(int port, const std::string& method, const std::string& path,
                   const Headers& headers, const std::string& body, HttpTestResponse* response);
};

#endif  // TESTING_HTTP_TEST_CLIENT_H_
