#include "service/soap_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdsoap2.h>

#include "service/answer_budget.h"
#include "service/proxy_constants.h"
#include "service/service_connector.h"

namespace {

const char kPluginId[] = "ryx-transport";
constexpr ULONG64 kNoBody = ~static_cast<ULONG64>(0);

struct TransportState {
  std::mutex lock;  // over cancelled, refuse_tls and open_socket
  bool cancelled = false;
  bool refuse_tls = false;
  SOAP_SOCKET open_socket = SOAP_INVALID_SOCKET;
  // Readable from Break to Rearm: ends a connect or handshake wait at once.
  int cancel_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  int handshake_timeout_ms = ProxyConstants::kHandshakeTimeoutSec * 1000;
  // The certificate authorities' file, part of the kept connection's key.
  std::string ca_file;
  // The key of the connection the context holds, from its Open.
  std::string connection_key;
  // That connection is a tunnel through the HTTP proxy (from its Open):
  // its requests are the service's, not the proxy's. Owning thread only.
  bool tunnelled = false;

  ~TransportState() {
    if (cancel_fd >= 0) ::close(cancel_fd);
  }

  SOAP_SOCKET (*fopen)(struct soap*, const char*, const char*, int) = nullptr;
  int (*fclosesocket)(struct soap*, SOAP_SOCKET) = nullptr;
  int (*fsend)(struct soap*, const char*, size_t) = nullptr;
  size_t (*frecv)(struct soap*, char*, size_t) = nullptr;
  int (*fposthdr)(struct soap*, const char*, const char*) = nullptr;
  int (*fparsehdr)(struct soap*, const char*, const char*) = nullptr;
  int (*fparse)(struct soap*) = nullptr;
  int (*feltendin)(struct soap*, const char*, const char*) = nullptr;
  int (*fprepareinitrecv)(struct soap*) = nullptr;
  int (*fpreparerecv)(struct soap*, const char*, size_t) = nullptr;

  // The current answer went past ProxyConstants::kMaxAnswerBytes and was
  // cut off there. Owning thread only.
  bool answer_too_large = false;

  // Bytes of the current reply as they came off the connection, and as the
  // runtime reads them: the same, but for a compressed body, which they
  // count inflated. The runtime's own count (soap->count) mixes the two,
  // so neither the body's end nor the bound can be judged by it.
  ULONG64 received = 0;
  ULONG64 read = 0;

  // Bytes of the current reply before its body (its HTTP headers), once
  // they are parsed.
  ULONG64 body_start = ~static_cast<ULONG64>(0);

  // The budget the answers of this context share with others', and the
  // ticket of the answer read now or last (0: none open). Owning thread
  // only.
  AnswerBudget* budget = nullptr;
  uint64_t ticket = 0;

  char date[SoapTransport::kDateSize] = {0};
};

TransportState* StateOf(struct soap* soap) {
  return soap ? static_cast<TransportState*>(soap_lookup_plugin(soap, kPluginId)) : nullptr;
}

bool IsCancelled(TransportState* state) {
  std::lock_guard<std::mutex> guard(state->lock);
  return state->cancelled;
}

// The connection a thread keeps between its calls. Only its own thread
// touches it, so it needs no lock; the thread's end closes it.
class IdleConnection {
 public:
  ~IdleConnection() { Close(true); }

  // Takes over |soap|'s connection, closing the one held before.
  void Keep(struct soap* soap, const std::string& key) {
    Close(true);
    socket_ = soap->socket;
    ssl_ = soap->ssl;
    key_ = key;
    since_ = std::chrono::steady_clock::now();
    soap->socket = SOAP_INVALID_SOCKET;
    soap->ssl = nullptr;
    soap->bio = nullptr;
  }

  // Hands the connection to |soap| when it has |key|, has been idle no
  // longer than kKeepIdleMs and the peer has not closed it (an idle
  // connection has nothing to read: end-of-file, an alert or stray bytes
  // all mean it cannot carry a request). Returns the socket, or
  // SOAP_INVALID_SOCKET; a connection found stale or expired is closed.
  SOAP_SOCKET Take(struct soap* soap, const std::string& key) {
    if (!soap_valid_socket(socket_) || key != key_) return SOAP_INVALID_SOCKET;
    const auto idle = std::chrono::steady_clock::now() - since_;
    if (idle > std::chrono::milliseconds(ProxyConstants::kKeepIdleMs)) {
      Close(true);
      return SOAP_INVALID_SOCKET;
    }
    struct pollfd ready = {socket_, POLLIN, 0};
    const bool readable = ::poll(&ready, 1, 0) != 0;
    if ((readable && !OnlyTlsRecordsWaiting(ready.revents)) || (ssl_ && SSL_pending(ssl_) > 0)) {
      Close(false);
      return SOAP_INVALID_SOCKET;
    }
    const SOAP_SOCKET socket = socket_;
    soap->ssl = ssl_;
    soap->bio = ssl_ ? SSL_get_rbio(ssl_) : nullptr;
    socket_ = SOAP_INVALID_SOCKET;
    ssl_ = nullptr;
    // As ServiceConnector leaves a new socket for this context's time-outs.
    const int flags = ::fcntl(socket, F_GETFL);
    const bool blocking = !soap->send_timeout && !soap->recv_timeout;
    ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
    return socket;
  }

  // True when it holds a connection with |key| that Take would still hand
  // out unless the peer closed it meanwhile.
  bool Holds(const std::string& key) const {
    return soap_valid_socket(socket_) && key == key_ &&
           std::chrono::steady_clock::now() - since_ <=
               std::chrono::milliseconds(ProxyConstants::kKeepIdleMs);
  }

  // True when what waits on the readable idle connection is only TLS
  // records that carry no data (the session tickets a TLS 1.3 server sends
  // after the handshake, read here): the connection still carries the next
  // request. End-of-file, an alert or data mean it cannot.
  bool OnlyTlsRecordsWaiting(short events) {
    if (!ssl_ || (events & (POLLERR | POLLHUP | POLLNVAL))) return false;
    const int flags = ::fcntl(socket_, F_GETFL);
    ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
    char byte;
    const int peeked = SSL_peek(ssl_, &byte, 1);
    const bool nothing = peeked <= 0 && SSL_get_error(ssl_, peeked) == SSL_ERROR_WANT_READ;
    ::fcntl(socket_, F_SETFL, flags);
    // A failed peek leaves its reasons queued; the next call's own are
    // the ones to report.
    ERR_clear_error();
    return nothing;
  }

  // |polite|: the peer may still be there, so tell it (one non-blocking
  // attempt; an idle connection has nothing in flight).
  void Close(bool polite) {
    if (ssl_) {
      if (polite) SSL_shutdown(ssl_);
      SSL_free(ssl_);
      ssl_ = nullptr;
    }
    if (soap_valid_socket(socket_)) ::close(socket_);
    socket_ = SOAP_INVALID_SOCKET;
  }

 private:
  SOAP_SOCKET socket_ = SOAP_INVALID_SOCKET;
  SSL* ssl_ = nullptr;
  std::string key_;
  std::chrono::steady_clock::time_point since_;
};

IdleConnection& ThreadIdleConnection() {
  static thread_local IdleConnection idle;
  return idle;
}

// What a kept connection must match: scheme, peer, HTTP proxy (and its
// user: a tunnel was opened for one) and the authorities it was verified
// with.
std::string ConnectionKey(struct soap* soap, const TransportState& state, const char* endpoint,
                          const char* host, int port) {
  std::string key = endpoint && strncasecmp(endpoint, "https:", 6) == 0 ? "https" : "http";
  key += '\n';
  key += host ? host : "";
  key += '\n' + std::to_string(port) + '\n';
  if (soap->proxy_host && *soap->proxy_host && soap->proxy_port > 0) {
    key += std::string(soap->proxy_host) + ':' + std::to_string(soap->proxy_port);
    key += '\n';
    key += soap->proxy_userid ? soap->proxy_userid : "";
  }
  key += '\n' + state.ca_file;
  return key;
}

// True when the reply on |soap| came whole and alone: the headers parsed,
// a Content-Length, and exactly that many bytes of body received.
bool ReplyComplete(struct soap* soap, const TransportState& state) {
  return state.body_start != kNoBody && soap->length > 0 &&
         state.received == state.body_start + soap->length;
}

// The call's status allows keeping its connection: an answer, or a fault
// the service sent as its answer.
bool Answered(int status) {
  return status == SOAP_OK || status == SOAP_FAULT || status == SOAP_CLI_FAULT ||
         status == SOAP_SVR_FAULT;
}

// Makes |soap|'s connection the thread's idle one when |keep| and no
// Break came first; otherwise closes it. Either way |soap| holds no
// connection afterwards. Returns whether it was kept.
bool KeepOrClose(struct soap* soap, TransportState* state, bool keep) {
  {
    // Under the lock, so that a Break either comes first (and the
    // connection, shut down, is not kept) or finds no socket to break.
    std::lock_guard<std::mutex> guard(state->lock);
    keep = keep && !state->cancelled;
    if (keep) {
      if (state->open_socket == soap->socket) state->open_socket = SOAP_INVALID_SOCKET;
      ThreadIdleConnection().Keep(soap, state->connection_key);
    }
  }
  if (!keep) {
    // The runtime's own close: TLS shut down, then the socket.
    soap->keep_alive = 0;
    if (soap->fclose) soap->fclose(soap);
    soap->socket = SOAP_INVALID_SOCKET;
  }
  return keep;
}

SOAP_SOCKET Open(struct soap* soap, const char* endpoint, const char* host, int port) {
  TransportState* state = StateOf(soap);
  ServiceConnector::Options options;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->cancelled) {
      soap->error = SOAP_TCP_ERROR;
      return SOAP_INVALID_SOCKET;
    }
    if (state->refuse_tls && endpoint && strncasecmp(endpoint, "https:", 6) == 0) {
      soap_set_sender_error(soap, "TLS unavailable",
                            "no certificate authorities to verify the service with",
                            SOAP_SSL_ERROR);
      return SOAP_INVALID_SOCKET;
    }
    options.handshake_timeout_ms = state->handshake_timeout_ms;
  }
  state->connection_key = ConnectionKey(soap, *state, endpoint, host, port);
  // A kept connection has the same key, so it is a tunnel just when a new
  // one would be.
  state->tunnelled = ServiceConnector::Tunnels(soap, endpoint);
  SOAP_SOCKET socket = ThreadIdleConnection().Take(soap, state->connection_key);
  if (!soap_valid_socket(socket)) {
    options.connect_timeout_ms = ServiceConnector::TimeoutMs(soap->connect_timeout);
    options.cancel_fd = state->cancel_fd;
    socket = ServiceConnector::Open(soap, endpoint, host, port, options);
  }
  if (soap_valid_socket(socket)) {
    std::lock_guard<std::mutex> guard(state->lock);
    state->open_socket = socket;
    // Cancelled after the connection was made: fail the call on its first
    // write.
    if (state->cancelled) ::shutdown(socket, SHUT_RDWR);
  }
  return socket;
}

int CloseSocket(struct soap* soap, SOAP_SOCKET socket) {
  TransportState* state = StateOf(soap);
  // Under the lock, so that Break never shuts down a descriptor that this
  // close released and another thread reused.
  std::lock_guard<std::mutex> guard(state->lock);
  if (state->open_socket == socket) state->open_socket = SOAP_INVALID_SOCKET;
  return state->fclosesocket(soap, socket);
}

int Send(struct soap* soap, const char* data, size_t size) {
  TransportState* state = StateOf(soap);
  if (IsCancelled(state)) return SOAP_EOF;
  return state->fsend(soap, data, size);
}

size_t Receive(struct soap* soap, char* data, size_t size) {
  TransportState* state = StateOf(soap);
  if (IsCancelled(state)) return 0;
  // The bytes off the connection are bounded too: a compressed body may
  // inflate to nothing.
  if (state->received >= ProxyConstants::kMaxAnswerBytes) {
    state->answer_too_large = true;
    return 0;
  }
  // The runtime keeps reading past a body that its Content-Length says is
  // complete; on a kept-alive connection a truncated reply would then wait
  // for the receive time-out. End the message where the server said.
  if (state->body_start != kNoBody && soap->length > 0 &&
      state->received >= state->body_start + soap->length) {
    return 0;
  }
  const size_t received = state->frecv(soap, data, size);
  state->received += received;
  return received;
}

// Gives back what the last answer of |state| took of its budget, unless
// it was kept.
void EndAnswer(TransportState* state) {
  if (state->budget && state->ticket) state->budget->Close(state->ticket);
  state->ticket = 0;
}

// Called before the runtime reads a reply.
int BeginReceive(struct soap* soap) {
  TransportState* state = StateOf(soap);
  EndAnswer(state);
  if (state->budget) state->ticket = state->budget->Open();
  state->received = 0;
  state->read = 0;
  state->body_start = kNoBody;
  state->answer_too_large = false;
  return state->fprepareinitrecv ? state->fprepareinitrecv(soap) : SOAP_OK;
}

// Called with each run of bytes the runtime reads, a compressed body's
// once inflated, before it parses them: an answer that inflates past the
// bound fails there, never held whole.
int Read(struct soap* soap, const char* data, size_t size) {
  TransportState* state = StateOf(soap);
  state->read += size;
  if (state->read > ProxyConstants::kMaxAnswerBytes) {
    state->answer_too_large = true;
    return SOAP_LENGTH;
  }
  // Past the budget shared with the other contexts the read waits for room
  // (a cancel ends the wait, and the call).
  if (state->budget &&
      !state->budget->Take(state->ticket, size, [state] { return IsCancelled(state); })) {
    return SOAP_EOF;
  }
  return state->fpreparerecv ? state->fpreparerecv(soap, data, size) : SOAP_OK;
}

// The request line |line| ("POST https://host:port/path HTTP/1.1") with its
// target in origin form ("POST /path HTTP/1.1"); a line whose target is not
// an absolute http(s) address comes back as it is.
std::string InOriginForm(const char* line) {
  const char* target = std::strchr(line, ' ');
  if (!target) return line;
  ++target;
  const size_t scheme = strncasecmp(target, "http://", 7) == 0    ? 7
                        : strncasecmp(target, "https://", 8) == 0 ? 8
                                                                  : 0;
  if (scheme == 0) return line;
  const char* path = target + scheme + std::strcspn(target + scheme, "/? ");
  std::string origin(line, static_cast<size_t>(target - line));
  if (*path != '/') origin += '/';
  origin += path;
  return origin;
}

int PostHeader(struct soap* soap, const char* key, const char* value) {
  TransportState* state = StateOf(soap);
  if (key && std::strcmp(key, "User-Agent") == 0) value = SoapTransport::kUserAgent;
  if (key && state->tunnelled) {
    // Inside a tunnel the service reads the request: the runtime's proxy
    // form (absolute target, the proxy's credentials) is for the proxy
    // alone, which saw them on CONNECT.
    if (strcasecmp(key, "Proxy-Authorization") == 0) return SOAP_OK;
    if (!value) return state->fposthdr(soap, InOriginForm(key).c_str(), nullptr);
  }
  return state->fposthdr(soap, key, value);
}

int ParseHeader(struct soap* soap, const char* key, const char* value) {
  TransportState* state = StateOf(soap);
  if (key && value && strcasecmp(key, "Date") == 0) {
    std::strncpy(state->date, value, sizeof(state->date) - 1);
    state->date[sizeof(state->date) - 1] = '\0';
  }
  // The runtime's own parser handles Content-Encoding, Connection and
  // Content-Length; gzip and keep-alive depend on it.
  return state->fparsehdr(soap, key, value);
}

int Parse(struct soap* soap) {
  TransportState* state = StateOf(soap);
  state->body_start = kNoBody;
  int status = state->fparse(soap);
  if (status == SOAP_OK) state->body_start = state->received - (soap->buflen - soap->bufidx);
  return status;
}

// Called at every end tag the runtime reads, with the tag read and the
// one of the element it reads (none while it skips an element it does not
// know). Another end tag means the answer is not the one it seems: an
// element cut short or closed by another's end tag.
int EndTag(struct soap* soap, const char* read, const char* expected) {
  TransportState* state = StateOf(soap);
  if (state && state->feltendin) {
    const int status = state->feltendin(soap, read, expected);
    if (status != SOAP_OK) return status;
  }
  if (!expected || !*expected || *expected == '-' || !read) return SOAP_OK;
  return soap_match_tag(soap, read, expected) == SOAP_OK ? SOAP_OK : SOAP_SYNTAX_ERROR;
}

void DeletePlugin(struct soap*, struct soap_plugin* plugin) {
  TransportState* state = static_cast<TransportState*>(plugin->data);
  if (state) EndAnswer(state);
  delete state;
  plugin->data = nullptr;
}

int CopyPlugin(struct soap*, struct soap_plugin* to, struct soap_plugin* from) {
  const TransportState* source = static_cast<const TransportState*>(from->data);
  TransportState* copy = new TransportState();
  copy->refuse_tls = source->refuse_tls;
  copy->handshake_timeout_ms = source->handshake_timeout_ms;
  copy->ca_file = source->ca_file;
  copy->fopen = source->fopen;
  copy->fclosesocket = source->fclosesocket;
  copy->fsend = source->fsend;
  copy->frecv = source->frecv;
  copy->fposthdr = source->fposthdr;
  copy->fparsehdr = source->fparsehdr;
  copy->fparse = source->fparse;
  copy->feltendin = source->feltendin;
  copy->fprepareinitrecv = source->fprepareinitrecv;
  copy->fpreparerecv = source->fpreparerecv;
  *to = *from;
  to->data = copy;
  return SOAP_OK;
}

int CreatePlugin(struct soap* soap, struct soap_plugin* plugin, void*) {
  TransportState* state = new TransportState();
  state->fopen = soap->fopen;
  state->fclosesocket = soap->fclosesocket;
  state->fsend = soap->fsend;
  state->frecv = soap->frecv;
  state->fposthdr = soap->fposthdr;
  state->fparsehdr = soap->fparsehdr;
  state->fparse = soap->fparse;
  state->feltendin = soap->feltendin;
  state->fprepareinitrecv = soap->fprepareinitrecv;
  state->fpreparerecv = soap->fpreparerecv;
  plugin->id = kPluginId;
  plugin->data = state;
  plugin->fcopy = CopyPlugin;
  plugin->fdelete = DeletePlugin;
  soap->fopen = Open;
  soap->fclosesocket = CloseSocket;
  soap->fsend = Send;
  soap->frecv = Receive;
  soap->fposthdr = PostHeader;
  soap->fparsehdr = ParseHeader;
  soap->fparse = Parse;
  soap->feltendin = EndTag;
  soap->fprepareinitrecv = BeginReceive;
  soap->fpreparerecv = Read;
  return SOAP_OK;
}

}  // namespace

bool SoapTransport::Install(struct soap* soap) {
  static std::once_flag ignore_sigpipe;
  // TLS writes go through OpenSSL, which MSG_NOSIGNAL does not cover.
  std::call_once(ignore_sigpipe, [] { ::signal(SIGPIPE, SIG_IGN); });
  if (!soap) return false;
  if (StateOf(soap)) return true;
  soap->connect_timeout = ProxyConstants::kConnectTimeoutSec;
  soap->send_timeout = ProxyConstants::kSendTimeoutSec;
  soap->recv_timeout = ProxyConstants::kReceiveTimeoutSec;
  soap->transfer_timeout = ProxyConstants::kTransferTimeoutSec;
  soap->socket_flags = MSG_NOSIGNAL;
  soap->maxlength = ProxyConstants::kMaxTextLength;
  return soap_register_plugin(soap, CreatePlugin) == SOAP_OK;
}

void SoapTransport::EndCall(struct soap* soap) {
  TransportState* state = StateOf(soap);
  if (!state) return;
  // A failed call's answer is worth nothing: its bytes go back to the
  // budget at once, not after a retry's back-off.
  if (soap->error != SOAP_OK) EndAnswer(state);
  if (!soap_valid_socket(soap->socket)) return;
  KeepOrClose(soap, state,
              soap->keep_alive != 0 && Answered(soap->error) && ReplyComplete(soap, *state));
}

bool SoapTransport::Preconnect(struct soap* soap, const char* endpoint) {
  TransportState* state = StateOf(soap);
  if (!state || !endpoint || soap_valid_socket(soap->socket)) return false;
  // The runtime's own parse of the endpoint, so that the connection gets
  // the key its call will look for.
  soap_set_endpoint(soap, endpoint);
  if (!*soap->host || soap->port <= 0) return false;
  if (ThreadIdleConnection().Holds(ConnectionKey(soap, *state, endpoint, soap->host, soap->port))) {
    return true;
  }
  const SOAP_SOCKET socket = Open(soap, endpoint, soap->host, soap->port);
  if (!soap_valid_socket(socket)) {
    // The call that follows connects on its own and tells its failure.
    soap->error = SOAP_OK;
    return false;
  }
  soap->socket = socket;
  return KeepOrClose(soap, state, true);
}

void SoapTransport::CloseIdleConnection() { ThreadIdleConnection().Close(true); }

void SoapTransport::EndThread() {
  CloseIdleConnection();
  OPENSSL_thread_stop();
}

void SoapTransport::SetAuthorities(struct soap* soap, const char* ca_file) {
  TransportState* state = StateOf(soap);
  if (state) state->ca_file = ca_file ? ca_file : "";
}

void SoapTransport::Break(struct soap* soap) {
  TransportState* state = StateOf(soap);
  if (!state) {
    if (soap && soap_valid_socket(soap->socket)) ::shutdown(soap->socket, SHUT_RDWR);
    return;
  }
  std::lock_guard<std::mutex> guard(state->lock);
  state->cancelled = true;
  if (state->cancel_fd >= 0) {
    const uint64_t one = 1;
    ssize_t written = ::write(state->cancel_fd, &one, sizeof(one));
    (void)written;  // a full counter is still readable
  }
  if (soap_valid_socket(state->open_socket)) ::shutdown(state->open_socket, SHUT_RDWR);
}

bool SoapTransport::AnswerTooLarge(struct soap* soap) {
  TransportState* state = StateOf(soap);
  return state && state->answer_too_large;
}

int SoapTransport::BoundedStatus(struct soap* soap, int status) {
  return status != SOAP_OK && AnswerTooLarge(soap) ? SOAP_LENGTH : status;
}

void SoapTransport::Rearm(struct soap* soap) {
  TransportState* state = StateOf(soap);
  if (!state) return;
  std::lock_guard<std::mutex> guard(state->lock);
  state->cancelled = false;
  uint64_t count = 0;
  if (state->cancel_fd >= 0) {
    ssize_t read = ::read(state->cancel_fd, &count, sizeof(count));
    (void)read;  // nothing to read: not signalled
  }
}

void SoapTransport::SetHandshakeTimeout(struct soap* soap, int milliseconds) {
  TransportState* state = StateOf(soap);
  if (!state) return;
  std::lock_guard<std::mutex> guard(state->lock);
  state->handshake_timeout_ms = milliseconds;
}

void SoapTransport::RefuseTls(struct soap* soap) {
  TransportState* state = StateOf(soap);
  if (!state) return;
  std::lock_guard<std::mutex> guard(state->lock);
  state->refuse_tls = true;
}

void SoapTransport::ShareAnswerBudget(struct soap* soap, AnswerBudget* budget) {
  TransportState* state = StateOf(soap);
  if (!state) return;
  EndAnswer(state);
  state->budget = budget;
}

uint64_t SoapTransport::KeepAnswer(struct soap* soap) {
  TransportState* state = StateOf(soap);
  if (!state || !state->budget || !state->ticket) return 0;
  const uint64_t kept = state->budget->Keep(state->ticket);
  state->ticket = 0;
  return kept;
}

void SoapTransport::CloseAnswer(struct soap* soap) {
  TransportState* state = StateOf(soap);
  if (state) EndAnswer(state);
}

uint64_t SoapTransport::LastAnswerBytes(struct soap* soap) {
  TransportState* state = StateOf(soap);
  return state ? state->read : 0;
}

const char* SoapTransport::ResponseDate(struct soap* soap) {
  TransportState* state = StateOf(soap);
  return state ? state->date : "";
}
