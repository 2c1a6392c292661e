/*
 * Builds service addresses from the endpoint override and prepares a SOAP context for its calls.
 * ProxyWrapper's constructor runs the context set-up first and then applies the user's HTTP proxy,
 * passing its own members as the strings the context will point into.
 */
#include "service/proxy_settings.h"

#include <stdsoap2.h>

#include "platform/nsCOMPtr.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "service/certificates.h"
#include "service/soap_transport.h"
#include "settings/ryx_settings.h"

namespace {

const char kServicePath[] = "/api/brovant/v7/";

}  // namespace

nsCString ProxySettings::EndpointFor(const char* service_name) {
  if (RyxSettings::endpoint_.IsEmpty()) return nsCString();
  nsCString url(RyxSettings::endpoint_);
  url.Append(kServicePath);
  url.Append(service_name);
  return url;
}

bool ProxySettings::SetUpContext(struct soap* soap) {
  if (!soap) return false;
  // Must precede PointAtCacerts, which expects the transport to be in place.
  SoapTransport::Install(soap);
  const bool tls_ready = PointAtCacerts(soap);
  soap_set_omode(soap, SOAP_IO_KEEPALIVE);
  soap_set_imode(soap, SOAP_C_UTFSTRING);
  // soap_set_omode adds flags, so the keep-alive set above stays in force.
  soap_set_omode(soap, SOAP_C_UTFSTRING);
  return tls_ready;
}

bool ProxySettings::ApplyHttpProxy(struct soap* soap, nsCString* host, nsCString* username,
                                   nsCString* password) {
  if (!soap || !host || !username || !password) return false;
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return false;
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch(kBranch, getter_AddRefs(branch))) || !branch) return false;
  bool use_proxy = false;
  if (NS_FAILED(branch->GetBoolPref(kUseProxyPref, &use_proxy)) || !use_proxy) return false;

  nsCString proxy_host, proxy_username, proxy_password;
  int32_t port = 0;
  branch->GetCharPref(kProxyHostPref, proxy_host);
  branch->GetCharPref(kProxyUsernamePref, proxy_username);
  branch->GetCharPref(kProxyPasswordPref, proxy_password);
  branch->GetIntPref(kProxyPortPref, &port);
  // The reads above go unchecked; a port still 0 or a host still empty ends here, before the
  // caller's strings or the context are touched.
  if (port == 0 || proxy_host.IsEmpty()) return false;

  *host = proxy_host;
  *username = proxy_username;
  *password = proxy_password;
  // These pointers borrow the strings' buffers, so they are taken after the assignments, and
  // changing a string later could leave them dangling.
  soap->proxy_host = host->get();
  soap->proxy_port = port;
  // gSOAP sends proxy credentials only when both pointers are set, so an empty name or password
  // becomes null.
  soap->proxy_userid = username->IsEmpty() ? nullptr : username->get();
  soap->proxy_passwd = password->IsEmpty() ? nullptr : password->get();
  return true;
}
