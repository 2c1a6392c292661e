// The set-up that every service proxy's SOAP context gets, whatever its
// service: transport, certificate authorities, modes and the user's HTTP
// proxy. ProxyWrapper<T> applies it; it is a class of its own so that the
// template stays small.
#ifndef SERVICE_PROXY_SETTINGS_H_
#define SERVICE_PROXY_SETTINGS_H_

#include "platform/nsString.h"

struct soap;

class ProxySettings {
 public:
  // Preference names under "application.settings.".
  static constexpr const char* kBranch = "application.settings.";
  static constexpr const char* kUseProxyPref = "useProxy";
  static constexpr const char* kProxyHostPref = "proxyHost";
  static constexpr const char* kProxyPortPref = "proxyPort";
  static constexpr const char* kProxyUsernamePref = "proxyUsername";
  static constexpr const char* kProxyPasswordPref = "proxyPassword";

  // The address of service |service_name| ("CampaignService") under the
  // application's endpoint override: the override + "/api/brovant/v7/" +
  // the name, or "" when there is no override (the proxy's built-in address
  // then stays).
  static nsCString EndpointFor(const char* service_name);

  // Installs the transport (SoapTransport), the certificate authorities
  // (PointAtCacerts), keep-alive and UTF-8 strings both ways on
  // |soap|. Returns false when the certificate authorities could not be
  // installed (TLS calls then fail; plain HTTP ones still work). Called on
  // the thread that owns |soap|.
  static bool SetUpContext(struct soap* soap);

  // Reads the HTTP proxy preferences. When "useProxy" is true and both a
  // host and a port other than 0 are set, stores the host, user name and
  // password in the three strings, points |soap|'s proxy fields at them and
  // returns true. Otherwise (also without the preferences service) leaves
  // |soap| connecting directly and returns false. The strings must outlive
  // |soap|'s calls.
  static bool ApplyHttpProxy(struct soap* soap, nsCString* host, nsCString* username,
                             nsCString* password);
};

#endif  // SERVICE_PROXY_SETTINGS_H_
