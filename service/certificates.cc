#include "service/certificates.h"

#include <cstdio>
#include <mutex>

#include <stdsoap2.h>

#include "platform/nsCOMPtr.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsServiceManagerUtils.h"
#include "service/soap_transport.h"

namespace {

const char kCacertsFile[] = "cacerts.pem";

void InitTlsOnce() {
  static std::once_flag once;
  std::call_once(once, [] { soap_ssl_init(); });
}

}  // namespace

nsCString GetCacerts() {
  nsCOMPtr<nsIDirectoryService> directories =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  if (!directories) return nsCString();
  nsCString path;
  if (NS_FAILED(directories->GetPath(NS_APP_RESOURCE_DIR, path)) || path.IsEmpty()) {
    return nsCString();
  }
  if (path.back() != '/') path.Append('/');
  path.Append(kCacertsFile);
  return path;
}

bool PointAtCacerts(struct soap* soap) {
  if (!soap) return false;
  InitTlsOnce();
  const nsCString cacerts = GetCacerts();
  if (cacerts.IsEmpty()) {
    soap_set_sender_error(soap, "TLS unavailable",
                          "no resource directory for the certificate authorities", SOAP_SSL_ERROR);
  } else if (soap_ssl_client_context(soap, SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr,
                                     nullptr, cacerts.get(), nullptr, nullptr) == SOAP_OK) {
    SoapTransport::SetAuthorities(soap, cacerts.get());
    return true;
  }
  soap_print_fault(soap, stderr);
  soap->error = SOAP_OK;
  SoapTransport::RefuseTls(soap);
  return false;
}
