// Opens the connection of a service call in place of the SOAP runtime's own
// connect: the TCP connection (directly or through the user's HTTP proxy,
// tunnelled for https://) and the TLS handshake. The runtime's connect
// learns its socket only when it returns, so nothing could break a call
// stalled there; here every wait watches the socket and a cancel descriptor
// together, and each phase has its own time-out.
//
// Secrets travel in every request, so plain http:// is allowed only to the
// loopback host, where the tests and the demonstration service run.
#ifndef SERVICE_SERVICE_CONNECTOR_H_
#define SERVICE_SERVICE_CONNECTOR_H_

#include <stdsoap2.h>

class ServiceConnector {
 public:
  // The start of the fault text of a handshake that failed because the
  // server's certificate could not be verified; ": " and the TLS layer's
  // reason follow ("Certificate not verified: certificate has expired").
  static constexpr const char* kCertificateNotVerified = "Certificate not verified";

  struct Options {
    // 0: no limit.
    int connect_timeout_ms = 0;
    int handshake_timeout_ms = 0;
    // Becomes readable when the call is cancelled; -1: no cancel.
    int cancel_fd = -1;
  };

  // Connects to |host|:|port| of |endpoint| (through the context's HTTP proxy
  // when one is set) and, for an https:// endpoint, completes a TLS
  // handshake that verifies the server by chain and host name against the
  // context's certificate authorities, leaving soap->ssl and soap->bio set
  // for the runtime. Returns the connected socket (non-blocking when the
  // context has send or receive time-outs, as the runtime expects), or
  // SOAP_INVALID_SOCKET with soap->error set and nothing sent to the
  // service: SOAP_TCP_ERROR when the connection failed, timed out or was
  // cancelled; SOAP_SSL_ERROR when TLS failed (with a fault text that
  // starts with kCertificateNotVerified when the server's certificate could
  // not be verified), its handshake timed out, or the endpoint is plain
  // http:// to a host that is not loopback; 407 when the proxy demands
  // authentication. Called on the thread that owns |soap|.
  static SOAP_SOCKET Open(struct soap* soap, const char* endpoint, const char* host, int port,
                          const Options& options);

  // True when Open reaches |endpoint| through a tunnel of the context's
  // HTTP proxy (an https:// endpoint with a proxy set): requests then go to
  // the service itself, never to the proxy. Called on the thread that owns
  // |soap|.
  static bool Tunnels(const struct soap* soap, const char* endpoint);

  // True for "localhost", an IPv4 address in 127.0.0.0/8 and ::1 (bracketed
  // or not). Any thread.
  static bool IsLoopbackHost(const char* host);

  // The runtime's time-out convention (seconds when positive, microseconds
  // when negative, 0 for none) in milliseconds, 0 for none. Any thread.
  static int TimeoutMs(int runtime_timeout);
};

#endif  // SERVICE_SERVICE_CONNECTOR_H_
