// What every service context needs of the SOAP runtime's transport beyond
// its stock behaviour, installed as a runtime plug-in on the context:
// - every HTTP request carries "User-Agent: gSOAP/2.7 gzip";
// - a request sent through a tunnel of the user's HTTP proxy (https://)
//   is the service's: its request line in origin form and without
//   "Proxy-Authorization", the proxy's password staying with the proxy; a
//   request sent to the proxy itself (http:// through it) keeps the
//   absolute target and the header;
// - the last response's "Date" header is kept;
// - a reply ends where its Content-Length says (bytes as they came, a
//   compressed body's before it inflates), also on a kept-alive
//   connection, so a truncated reply fails at once;
// - socket time-outs, so that a dead service cannot hold a call forever;
// - no SIGPIPE: a write on a connection the peer dropped is an error;
// - a call can be broken from another thread in every phase: a connect,
//   proxy tunnel or TLS handshake waits on a cancel signal beside its
//   socket (ServiceConnector), a send or receive ends when Break shuts its
//   socket down (the owning thread closes it once, in its own clean-up);
// - an answer is read only while it is well-formed enough to be the one
//   it seems: an end tag must close the element it ends (the runtime's
//   lenient reading does not compare them; strict validation would also
//   refuse the elements it skips, which the service may add);
// - an answer of more than ProxyConstants::kMaxAnswerBytes (counted as it
//   arrives, and a compressed one also as it inflates, never inflated
//   whole) and a text of more than ProxyConstants::kMaxTextLength
//   characters fail the call (AnswerTooLarge tells which);
// - the TLS handshake has its own time-out;
// - plain http:// only to the loopback host;
// - a context whose certificate authorities could not be installed makes
//   no TLS connection at all;
// - each thread keeps the connection of its last call (TLS included) for
//   its next one, whichever of its contexts makes it: one idle connection
//   per thread, for the same peer, HTTP proxy and certificate authorities,
//   idle at most ProxyConstants::kKeepIdleMs. One the service closed while
//   idle is noticed before anything is sent and replaced by a new one (TLS
//   records without data waiting on it, a TLS 1.3 server's session tickets
//   after the handshake, do not count as closed); a
//   failure once a request went out is the call's, never retried here.
#ifndef SERVICE_SOAP_TRANSPORT_H_
#define SERVICE_SOAP_TRANSPORT_H_

#include <cstdint>

class AnswerBudget;
struct soap;

class SoapTransport {
 public:
  static constexpr const char* kUserAgent = "gSOAP/2.7 gzip";
  static constexpr int kDateSize = 256;

  // Installs the plug-in on |soap| (once; a second call does nothing) and
  // sets its time-outs. Returns false when the runtime refused the plug-in
  // (the context then keeps its stock transport). Called on the thread that
  // owns |soap|, before its first call.
  static bool Install(struct soap* soap);

  // Ends a call on |soap|: when its reply was read whole and the service
  // keeps the connection open, the connection becomes the calling thread's
  // idle connection (replacing the one it held); otherwise it is closed.
  // Either way |soap| holds no connection afterwards. Called on the thread
  // that owns |soap|, after each call.
  static void EndCall(struct soap* soap);

  // Opens the connection of the calling thread's next call to |endpoint|
  // ahead of that call (TCP, the HTTP proxy's tunnel, the TLS handshake)
  // and keeps it as the thread's idle connection, so that its set-up
  // overlaps whatever the thread waits for before its first call. Does
  // nothing when the thread already holds one for that peer. Break ends
  // it as it ends a call's connect. Returns false when no connection was
  // kept (no plug-in, a context that holds a connection, a failure or a
  // Break); nothing was sent, and the next call connects on its own and
  // reports any failure itself. Called on the thread that owns |soap|,
  // between calls.
  static bool Preconnect(struct soap* soap, const char* endpoint);

  // Closes the calling thread's idle connection, if any. Any thread (for
  // its own).
  static void CloseIdleConnection();

  // Closes the calling thread's idle connection and frees what the TLS
  // library keeps for the thread (its random generators, its error queue).
  // Called last on a thread that counts itself ended before it exits:
  // whoever waits for it may then end the process, whose exit would tear
  // the library down under the thread's own late clean-up. Any thread (for
  // its own); a later call of the library on it starts afresh.
  static void EndThread();

  // Names the certificate authorities |soap| verifies servers with (a
  // connection is kept for contexts that trust the same file). Called on
  // the thread that owns |soap|, when they are installed.
  static void SetAuthorities(struct soap* soap, const char* ca_file);

  // Makes the call in flight on |soap| fail at once, also one still
  // connecting or in its TLS handshake: raises the cancel signal and shuts
  // a connected socket down in both directions. The socket stays open for
  // the owning thread to close. Any thread may call it while |soap| exists.
  static void Break(struct soap* soap);

  // Whether the last answer read on |soap| was cut off at
  // ProxyConstants::kMaxAnswerBytes. Called on the thread that owns |soap|,
  // between calls.
  static bool AnswerTooLarge(struct soap* soap);

  // The status a call that ended with |status| on |soap| stands for:
  // SOAP_LENGTH for an answer cut off at its bound (which the runtime sees
  // as its end), |status| otherwise. Called on the thread that owns |soap|,
  // after the call.
  static int BoundedStatus(struct soap* soap, int status);

  // From now on the answers read on |soap| take their bytes of |budget|
  // (null: of none) as they are read, waiting there for room
  // (AnswerBudget), until the next answer starts, |soap| goes, or
  // KeepAnswer or CloseAnswer ends them first. Does nothing without the
  // plug-in. Called on the thread that owns |soap|, between calls.
  static void ShareAnswerBudget(struct soap* soap, AnswerBudget* budget);

  // Ends the last answer read on |soap| but keeps what it took of its
  // budget held, for what was made of it to give back
  // (AnswerBudget::Give); returns those bytes, 0 when |soap| shares no
  // budget or the answer is ended already. Called on the thread that owns
  // |soap|, after the call.
  static uint64_t KeepAnswer(struct soap* soap);

  // Ends the last answer read on |soap| and gives back what it took of its
  // budget. Called on the thread that owns |soap|, after the call.
  static void CloseAnswer(struct soap* soap);

  // The bytes of the last answer read on |soap| (a compressed one's as it
  // inflated); 0 without the plug-in. Called on the thread that owns
  // |soap|, after the call.
  static uint64_t LastAnswerBytes(struct soap* soap);

  // Undoes Break for the next call on |soap|. Any thread.
  static void Rearm(struct soap* soap);

  // The time-out of a TLS handshake (ProxyConstants::kHandshakeTimeoutSec
  // by default; 0: none); the other phases use the context's own
  // connect, send and receive time-outs. Does nothing without the plug-in.
  // Called on the thread that owns |soap|, between calls.
  static void SetHandshakeTimeout(struct soap* soap, int milliseconds);

  // From now on every https:// connection of |soap| fails with SOAP_SSL_ERROR
  // before anything is sent. Called on the thread that owns |soap|.
  static void RefuseTls(struct soap* soap);

  // The value of the "Date" header of the last response read on |soap| (at
  // most kDateSize - 1 bytes), or "" when none came yet or the plug-in is
  // not installed. The text stays until the next response replaces it.
  // Called on the thread that owns |soap|.
  static const char* ResponseDate(struct soap* soap);
};

#endif  // SERVICE_SOAP_TRANSPORT_H_
