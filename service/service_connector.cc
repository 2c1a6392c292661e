#include "service/service_connector.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A proxy's answer to CONNECT is a status line and a few headers.
constexpr size_t kMaxTunnelReply = 8192;

// A fixed end point on the steady clock, shared by successive waits, so that several addresses or
// many short reads together get one time-out instead of one each. A time-out of 0 or less means no
// limit.
class Deadline {
 public:
  explicit Deadline(int timeout_ms)
      : unlimited_(timeout_ms <= 0),
        end_(Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0)) {}

  // For poll: -1 without a limit, else what is left (0 once it passed).
  int RemainingMs() const {
    if (unlimited_) return -1;
    // Rounds down to whole milliseconds: with 0.6 ms left the result is 0, and poll then only
    // reports what is ready already.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
  }

 private:
  bool unlimited_;
  Clock::time_point end_;
};

enum class Waited { kReady, kCancelled, kTimedOut, kFailed };

// Waits until |fd| has one of |events|, the cancel descriptor is readable or
// the deadline passes. A cancel wins over readiness.
Waited WaitFor(int fd, short events, int cancel_fd, const Deadline& deadline) {
  for (;;) {
    struct pollfd fds[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
    const int n = ::poll(fds, cancel_fd >= 0 ? 2 : 1, deadline.RemainingMs());
    if (n < 0) {
      // A signal does not extend the wait, since the time left is worked out again from the fixed
      // end point.
      if (errno == EINTR) continue;
      return Waited::kFailed;
    }
    // Any event counts, so an error or hang-up on the cancel descriptor cancels as well. Tested
    // before n, because a cancel also makes n positive.
    if (cancel_fd >= 0 && fds[1].revents != 0) return Waited::kCancelled;
    if (n == 0) return Waited::kTimedOut;
    return Waited::kReady;  // errors and hang-ups show in the next socket call
  }
}

// Returns the invalid socket so that socket functions can fail in one statement; the bool
// functions ignore it. |what| is passed on uncopied and must outlive the error, which is why
// callers use literals; |detail| may be a temporary.
SOAP_SOCKET Fail(struct soap* soap, int status, const char* what, const std::string& detail) {
  // The runtime keeps the pointer: the text lives in the context's memory.
  soap_set_sender_error(soap, what, soap_strdup(soap, detail.c_str()), status);
  return SOAP_INVALID_SOCKET;
}

// True when the wait ended the phase, with soap->error set; a time-out
// fails with |timeout_status|.
bool WaitFailed(struct soap* soap, Waited waited, const char* phase,
                int timeout_status = SOAP_TCP_ERROR) {
  switch (waited) {
    case Waited::kReady: return false;
    case Waited::kCancelled: Fail(soap, SOAP_TCP_ERROR, "Call cancelled", phase); return true;
    case Waited::kTimedOut: Fail(soap, timeout_status, "Time-out", phase); return true;
    case Waited::kFailed:
      Fail(soap, SOAP_TCP_ERROR, "Wait failed", std::string(phase) + ": " + std::strerror(errno));
      return true;
  }
  return true;
}

// Turns "[::1]" into "::1", the form that getaddrinfo and inet_pton accept. Null becomes an empty
// string.
std::string Unbracketed(const char* host) {
  std::string name(host ? host : "");
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  return name;
}

// A proxy counts only with both a non-empty host and a positive port.
bool IsProxied(const struct soap* soap) {
  return soap->proxy_host && *soap->proxy_host && soap->proxy_port > 0;
}

bool IsLoopbackAddress(const struct sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const struct sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const struct sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) != 0;
  }
  return false;
}

// One address of |host|:|port| after another until one connects; the
// deadline covers them all. |loopback_only| skips every address that is not
// loopback, so that a name which resolves elsewhere is never used for plain
// HTTP.
SOAP_SOCKET ConnectTcp(struct soap* soap, const std::string& host, int port, bool loopback_only,
                       const ServiceConnector::Options& options, const Deadline& deadline) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* addresses = nullptr;
  const std::string service = std::to_string(port);
  const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
  if (resolved != 0) {
    return Fail(soap, SOAP_TCP_ERROR, "Host not found",
                "cannot resolve " + host + ": " + ::gai_strerror(resolved));
  }
  // Stays as it is when the loop skips each address as not loopback; otherwise the error of the
  // last failed attempt replaces it.
  std::string last_error = "no usable address for " + host;
  SOAP_SOCKET connected = SOAP_INVALID_SOCKET;
  for (struct addrinfo* at = addresses; at && !soap_valid_socket(connected); at = at->ai_next) {
    if (loopback_only && !IsLoopbackAddress(at->ai_addr)) continue;
    // Non-blocking, so that connect returns at once and the waiting happens in WaitFor, where a
    // cancel can end it. Close-on-exec keeps the socket out of programs the process starts.
    const int fd = ::socket(at->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
      connected = fd;
      break;
    }
    if (errno != EINPROGRESS) {
      last_error = std::strerror(errno);
      ::close(fd);
      continue;
    }
    const Waited waited = WaitFor(fd, POLLOUT, options.cancel_fd, deadline);
    // A cancel or time-out ends the whole search, as the remaining addresses share the same
    // deadline. Both the socket and the address list must be released here, because this return
    // bypasses the cleanup after the loop.
    if (waited != Waited::kReady) {
      ::close(fd);
      ::freeaddrinfo(addresses);
      WaitFailed(soap, waited, "connect");
      return SOAP_INVALID_SOCKET;
    }
    // Writable only means that the attempt has ended; SO_ERROR tells how. Zero is success, while a
    // refused connection shows up here and the next address gets its turn.
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
      connected = fd;
    } else {
      last_error = std::strerror(error ? error : errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(addresses);
  if (!soap_valid_socket(connected)) {
    return Fail(soap, SOAP_TCP_ERROR, "Connection failed", host + ": " + last_error);
  }
  return connected;
}

// Encodes the proxy credentials for Basic authentication. Three bytes form 24 bits, read as four
// 6-bit digits: "a:b" gives the values 24, 19, 41 and 34, so "YTpi".
std::string Base64(const std::string& text) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    // The casts keep bytes above 127 from being sign-extended into the neighbouring bits.
    const unsigned n = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  // One or two bytes are left over, padded to four characters: "a" gives "YQ==" and "a:" gives
  // "YTo=".
  if (i < text.size()) {
    unsigned n = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < text.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Asks the HTTP proxy on |fd| for a tunnel to |host|:|port|. Reads the
// proxy's answer only up to its blank line, so that no byte of the tunnel
// is consumed here.
bool OpenTunnel(struct soap* soap, int fd, const std::string& host, int port,
                const ServiceConnector::Options& options, const Deadline& deadline) {
  // An IPv6 address gets its brackets back, since its colons would run into the port: "::1" with
  // port 443 becomes "[::1]:443".
  const std::string target =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (soap->proxy_userid && soap->proxy_passwd) {
    request += "Proxy-Authorization: Basic " +
               Base64(std::string(soap->proxy_userid) + ":" + soap->proxy_passwd) + "\r\n";
  }
  request += "\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    if (WaitFailed(soap, WaitFor(fd, POLLOUT, options.cancel_fd, deadline), "proxy tunnel")) {
      return false;
    }
    // MSG_NOSIGNAL turns a connection closed by the proxy into an error return instead of a
    // SIGPIPE that could end the process. A partial send advances |sent|; EAGAIN and EINTR leave
    // it alone and the loop waits again.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail(soap, SOAP_TCP_ERROR, "Proxy tunnel failed", std::strerror(errno));
      return false;
    }
    if (n > 0) sent += static_cast<size_t>(n);
  }
  std::string reply;
  // The size test comes first because size() - 4 would wrap around on a shorter reply and make
  // compare throw.
  while (reply.size() < 4 || reply.compare(reply.size() - 4, 4, "\r\n\r\n") != 0) {
    // Bounds the memory and the loop when a proxy keeps sending without a blank line.
    if (reply.size() >= kMaxTunnelReply) {
      Fail(soap, SOAP_TCP_ERROR, "Proxy tunnel failed", "the proxy's answer is too long");
      return false;
    }
    if (WaitFailed(soap, WaitFor(fd, POLLIN, options.cancel_fd, deadline), "proxy tunnel")) {
      return false;
    }
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      Fail(soap, SOAP_TCP_ERROR, "Proxy tunnel failed", "the proxy closed the connection");
      return false;
    }
    if (n == 1) reply += byte;
  }
  int status = 0;
  // The version numbers are matched but not stored or counted, so "HTTP/1.1 200 OK" returns 1 with
  // status 200. A line of another shape gives status 0 and is treated as a refusal.
  if (std::sscanf(reply.c_str(), "HTTP/%*d.%*d %d", &status) != 1) status = 0;
  if (status == 200) return true;
  // Keeps its own status, so that the caller can tell a demand for proxy credentials from a failed
  // connection.
  if (status == 407) {
    Fail(soap, 407, "Proxy authentication required", "the proxy refused the tunnel");
  } else {
    Fail(soap, SOAP_TCP_ERROR, "Proxy tunnel failed",
         "the proxy answered " + reply.substr(0, reply.find('\r')));
  }
  return false;
}

// The server's certificate could not be verified: the reason goes into the
// fault text itself, the one field of the context that keeps it.
void NotVerified(struct soap* soap, const std::string& reason) {
  const std::string text = std::string(ServiceConnector::kCertificateNotVerified) + ": " + reason;
  soap_set_sender_error(soap, soap_strdup(soap, text.c_str()), "", SOAP_SSL_ERROR);
}

// Reports the oldest error in this thread's OpenSSL queue and drops the rest, so that they are not
// taken for the cause of a later failure.
std::string TlsErrorText() {
  const unsigned long error = ERR_get_error();
  ERR_clear_error();
  if (error == 0) return "handshake failed";
  char text[256];
  ERR_error_string_n(error, text, sizeof(text));
  return text;
}

// A TLS handshake over |fd| that verifies the server by chain (the
// context's authorities) and by host name or address.
bool Handshake(struct soap* soap, int fd, const std::string& host,
               const ServiceConnector::Options& options) {
  // The runtime's hook sets up the TLS context when there is none yet. When the hook fails, no
  // further error is set here.
  if (!soap->ctx && soap->fsslauth && soap->fsslauth(soap) != SOAP_OK) return false;
  if (!soap->ctx) {
    Fail(soap, SOAP_SSL_ERROR, "TLS unavailable", "no TLS context");
    return false;
  }
  // SSL_get_error also looks at the thread's error queue, so leftovers from earlier work could
  // make a normal wait look like a failure.
  ERR_clear_error();
  SSL* ssl = SSL_new(soap->ctx);
  // With BIO_NOCLOSE, freeing the BIO leaves |fd| open; closing it on failure is up to Open, which
  // would otherwise close it twice.
  BIO* bio = ssl ? BIO_new_socket(fd, BIO_NOCLOSE) : nullptr;
  if (!bio) {
    if (ssl) SSL_free(ssl);
    Fail(soap, SOAP_SSL_ERROR, "TLS unavailable", TlsErrorText());
    return false;
  }
  // The SSL object now owns the BIO, used for both directions, so SSL_free alone releases the two
  // from here on.
  SSL_set_bio(ssl, bio, bio);
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  struct in6_addr scratch;
  const bool literal = ::inet_pton(AF_INET, host.c_str(), &scratch) == 1 ||
                       ::inet_pton(AF_INET6, host.c_str(), &scratch) == 1;
  // The chain alone would accept a valid certificate issued to some other host, so the expected
  // name or address is set before the handshake. An address is compared with the certificate's IP
  // entries and sends no server name, because that TLS extension carries host names only.
  const bool named = literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
                             : SSL_set1_host(ssl, host.c_str()) == 1 &&
                                   SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
  if (!named) {
    SSL_free(ssl);
    Fail(soap, SOAP_SSL_ERROR, "TLS unavailable", "cannot check the host name " + host);
    return false;
  }
  // Starts only now, so time spent on the connect and the tunnel does not shorten the handshake.
  const Deadline deadline(options.handshake_timeout_ms);
  for (;;) {
    // On a non-blocking socket this returns whenever it needs more input or output room. The loop
    // waits for the direction it asked for and calls it again until it completes.
    const int result = SSL_connect(ssl);
    if (result == 1) break;
    const int error = SSL_get_error(ssl, result);
    short events = 0;
    if (error == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      // Read before SSL_free, since the result lives in the SSL object. It separates a rejected
      // certificate from other handshake failures, which take their text from the error queue.
      const long verified = SSL_get_verify_result(ssl);
      const std::string detail =
          verified != X509_V_OK ? X509_verify_cert_error_string(verified) : TlsErrorText();
      SSL_free(ssl);
      if (verified != X509_V_OK) {
        NotVerified(soap, detail);
      } else {
        Fail(soap, SOAP_SSL_ERROR, "TLS handshake failed", detail);
      }
      return false;
    }
    if (WaitFailed(soap, WaitFor(fd, events, options.cancel_fd, deadline), "TLS handshake",
                   SOAP_SSL_ERROR)) {
      SSL_free(ssl);
      return false;
    }
  }
  // Checked once more after success. The verify result is also X509_V_OK when the server sent no
  // certificate, so the certificate's presence needs its own test. The get1 call returns a
  // reference of our own, which is freed below.
  X509* peer = SSL_get1_peer_certificate(ssl);
  const long result = SSL_get_verify_result(ssl);
  const std::string reason =
      peer ? X509_verify_cert_error_string(result) : "the server sent no certificate";
  if (peer) X509_free(peer);
  if (!peer || result != X509_V_OK) {
    SSL_free(ssl);
    NotVerified(soap, reason);
    return false;
  }
  // Handed to the context only after all checks passed, so a failed handshake never leaves the
  // runtime a freed pointer from here.
  soap->ssl = ssl;
  soap->bio = bio;
  return true;
}

}  // namespace

bool ServiceConnector::IsLoopbackHost(const char* host) {
  const std::string name = Unbracketed(host);
  if (strcasecmp(name.c_str(), "localhost") == 0) return true;
  struct in_addr v4;
  if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  struct in6_addr v6;
  if (::inet_pton(AF_INET6, name.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6) != 0;
  return false;
}

bool ServiceConnector::Tunnels(const struct soap* soap, const char* endpoint) {
  return soap && endpoint && strncasecmp(endpoint, "https:", 6) == 0 && IsProxied(soap);
}

// A value of 30 gives 30000 and -500000 gives 500. Seconds above INT_MAX / 1000, such as 3000000,
// are capped at INT_MAX instead of overflowing.
int ServiceConnector::TimeoutMs(int runtime_timeout) {
  if (runtime_timeout > 0) {
    return runtime_timeout > INT_MAX / 1000 ? INT_MAX : runtime_timeout * 1000;
  }
  if (runtime_timeout < 0) {
    const int ms = -(runtime_timeout / 1000);
    // Less than a millisecond, such as -200, becomes 1, because 0 would mean no limit.
    return ms > 0 ? ms : 1;
  }
  return 0;
}

SOAP_SOCKET ServiceConnector::Open(struct soap* soap, const char* endpoint, const char* host,
                                   int port, const Options& options) {
  // The colon is part of the comparison, so "https:" does not pass as "http:". A null endpoint
  // matches neither and is refused.
  const bool tls = endpoint && strncasecmp(endpoint, "https:", 6) == 0;
  const bool plain = endpoint && strncasecmp(endpoint, "http:", 5) == 0;
  if (!tls && !plain) {
    return Fail(soap, SOAP_TCP_ERROR, "Unsupported endpoint", "only http:// and https://");
  }
  const std::string target = Unbracketed(host);
  const bool proxied = IsProxied(soap);
  // Requests carry the password and tickets: in the clear only where they
  // never leave the machine, the service's host and any proxy alike.
  if (plain &&
      (!IsLoopbackHost(target.c_str()) || (proxied && !IsLoopbackHost(soap->proxy_host)))) {
    // Names the host that broke the rule: the proxy when the service itself is loopback, else the
    // service.
    std::fprintf(stderr, "Refusing plain http:// to %s: use https://\n",
                 proxied && IsLoopbackHost(target.c_str()) ? soap->proxy_host : target.c_str());
    return Fail(soap, SOAP_SSL_ERROR, "Plain HTTP refused",
                "http:// is accepted only for the loopback host; use https://");
  }
  // Covers the TCP connection and the proxy's answer to CONNECT together.
  const Deadline deadline(options.connect_timeout_ms);
  const std::string peer = proxied ? Unbracketed(soap->proxy_host) : target;
  const int peer_port = proxied ? soap->proxy_port : port;
  // |plain| doubles as the loopback-only switch. The peer may be the proxy here, so a plain
  // request needs a loopback address for the proxy too.
  const SOAP_SOCKET socket = ConnectTcp(soap, peer, peer_port, plain, options, deadline);
  if (!soap_valid_socket(socket)) return SOAP_INVALID_SOCKET;
  // The tunnel has to stand before the handshake, which runs through it with the service and
  // checks the service's name, not the proxy's. Plain HTTP needs neither step, even with a proxy.
  const bool ready =
      !tls || ((!proxied || OpenTunnel(soap, socket, target, port, options, deadline)) &&
               Handshake(soap, socket, target, options));
  if (!ready) {
    ::close(socket);
    return SOAP_INVALID_SOCKET;
  }
  // The runtime's own sends and receives wait with select on a
  // non-blocking socket when they have time-outs, and block otherwise.
  if (!soap->send_timeout && !soap->recv_timeout) {
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK);
  }
  return socket;
}
