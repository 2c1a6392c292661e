// The certificate authorities that service calls (and the update check)
// trust: the file "cacerts.pem" in the application's resource directory.
#ifndef SERVICE_CERTIFICATES_H_
#define SERVICE_CERTIFICATES_H_

#include "platform/nsString.h"

struct soap;

// The native path of "cacerts.pem" in the directory of the directory
// service's key "resource:app", or "" when the service or the key is
// unavailable. Whether the file exists is not examined. Any thread.
nsCString GetCacerts();

// Sets up the TLS client side of |soap| to require a server certificate
// that chains to GetCacerts() and names the host called, trusting nothing
// else. The file's certificates are parsed once and shared by every
// context while it holds the same bytes. Returns false, after printing the
// runtime's fault text to standard error, when the path is empty or the
// file cannot be used; every TLS connection of |soap| then fails instead
// of going out unverified. Plain
// HTTP calls are unaffected. Called on the thread that owns |soap|, after
// SoapTransport::Install.
bool PointAtCacerts(struct soap* soap);

#endif  // SERVICE_CERTIFICATES_H_
