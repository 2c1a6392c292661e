/*
 * Send makes one exchange in a single pass: it connects, writes the request through WriteAll and
 * gathers the answer into one string until the peer closes. Parsing starts only after the socket
 * is closed and cuts that string into status, headers and body. Reading to the end of the stream
 * relies on the "Connection: close" that Send adds to its request. A chunked body goes through
 * Dechunk, and Content-Length is then not consulted.
 */
#include "testing/http_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Limits one blocking call on the socket, not the whole exchange: the count starts again with each
// recv or send.
constexpr int kIoTimeoutSeconds = 10;

// The kernel may take only part of the data, so the loop resumes at `done` until everything is
// sent. MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
// which would end the test program.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads the chunked body that starts at `pos` of `raw`; false when it is cut.
bool Dechunk(const std::string& raw, size_t pos, std::string* body) {
  body->clear();
  while (true) {
    size_t eol = raw.find("\r\n", pos);
    if (eol == std::string::npos) return false;
    // The size is hexadecimal, and strtoul stops at the first other character, so an extension is
    // ignored: "1a;x=y" gives 26.
    unsigned long size = strtoul(raw.substr(pos, eol - pos).c_str(), nullptr, 16);
    pos = eol + 2;
    if (size == 0) return true;
    if (raw.size() < pos + size) return false;
    body->append(raw, pos, size);
    // Steps over the data and the CRLF behind it. In "5\r\nhello\r\n0\r\n\r\n" the data starts at
    // 3, so pos becomes 3 + 5 + 2 = 10, where the zero size ends the body.
    pos += size + 2;
  }
}

}  // namespace

std::string HttpTestResponse::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  }
  return std::string();
}

// Tells an absent header from one with an empty value; Header returns "" for both.
bool HttpTestResponse::HasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

bool HttpTestClient::Send(int port, const std::string& method, const std::string& path,
                          const Headers& headers, const std::string& body,
                          HttpTestResponse* response) {
  *response = HttpTestResponse();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    fprintf(stderr, "HttpTestClient: socket: %s\n", strerror(errno));
    return false;
  }
  timeval tv{};
  tv.tv_sec = kIoTimeoutSeconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    fprintf(stderr, "HttpTestClient: connect to port %d: %s\n", port, strerror(errno));
    close(fd);
    return false;
  }
  std::string request = method + " " + path + " HTTP/1.1\r\n";
  request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& h : headers) request += h.first + ": " + h.second + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "Connection: close\r\n\r\n";
  request += body;
  if (!WriteAll(fd, request)) {
    fprintf(stderr, "HttpTestClient: send: %s\n", strerror(errno));
    close(fd);
    return false;
  }
  std::string raw;
  char buf[16384];
  while (true) {
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fprintf(stderr, "HttpTestClient: recv: %s\n", strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  close(fd);

  size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) {
    fprintf(stderr, "HttpTestClient: no complete answer from port %d\n", port);
    return false;
  }
  size_t line_end = raw.find("\r\n");
  size_t sp = raw.find(' ');
  if (sp == std::string::npos || sp > line_end) return false;
  response->status = atoi(raw.c_str() + sp + 1);
  size_t pos = line_end + 2;
  // head_end is itself the CRLF that ends the last header line, so the search below finds an end
  // for each line. With no headers pos starts beyond head_end and the loop is skipped.
  while (pos < head_end) {
    size_t eol = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, eol - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = line.find_first_not_of(" \t", colon + 1);
      response->headers.emplace_back(line.substr(0, colon),
                                     v == std::string::npos ? "" : line.substr(v));
    }
    pos = eol + 2;
  }
  size_t body_start = head_end + 4;
  if (strcasecmp(response->Header("Transfer-Encoding").c_str(), "chunked") == 0) {
    if (!Dechunk(raw, body_start, &response->body)) return false;
    return true;
  }
  response->body = raw.substr(body_start);
  // Without a length the body is whatever came before the close. With one, a shorter body is an
  // error and bytes beyond the length are dropped.
  if (response->HasHeader("Content-Length")) {
    size_t length = strtoul(response->Header("Content-Length").c_str(), nullptr, 10);
    if (response->body.size() < length) {
      fprintf(stderr, "HttpTestClient: answer cut short\n");
      return false;
    }
    response->body.resize(length);
  }
  return true;
}
