// One account's parameters for service calls: the credentials that fill the
// SOAP request header, the calls in flight and the switch that cancels
// them. One per download manager, upload operation or other caller.
//
// Every operation may be called from any thread: the lock guards the calls
// in flight and the cancelled flag, which worker threads change while the
// user-interface thread may cancel; a worker's back-off waits on it too. The credentials are set
// before the header is handed to workers and only read afterwards.
#ifndef SERVICE_RYX_SOAP_HEADER_H_
#define SERVICE_RYX_SOAP_HEADER_H_

#include <cstdint>
#include <vector>

#include "platform/nsString.h"
#include "platform/nspr.h"

struct soap;
struct SOAP_ENV__Header;

class RyxSoapHeader {
 public:
  // Preference names (under "application.settings.") of the two client
  // tokens that every request carries.
  static constexpr const char* kTokenBranch = "application.settings.";
  static constexpr const char* kDeveloperTokenPref = "developerToken";
  static constexpr const char* kApplicationTokenPref = "applicationToken";

  RyxSoapHeader();
  RyxSoapHeader(const nsACString& client, const nsACString& manager, const nsACString& password);
  // Copies the credentials only; the copy has its own lock, no calls in
  // flight and is not cancelled.
  RyxSoapHeader(const RyxSoapHeader& other);
  // Copies the credentials and clears the cancelled flag; the calls in
  // flight stay.
  RyxSoapHeader& operator=(const RyxSoapHeader& other);
  // Cancels nothing: callers cancel first when calls may be in flight.
  ~RyxSoapHeader();

  // |client|: the login e-mail, or a customer id in decimal; |manager|: the
  // manager login's e-mail or empty; |password|: the login's password.
  void SetParameters(const nsACString& client, const nsACString& manager,
                     const nsACString& password);

  // Adds |soap| to the calls in flight and returns true, or returns false
  // when the header is cancelled (the caller then makes no call).
  bool RegisterSoap(struct soap* soap);
  // Removes every occurrence of |soap| from the calls in flight.
  void UnregisterSoap(struct soap* soap);
  // Cancels for good (until Reset): every call in flight fails at once with
  // a transport error, and RegisterSoap refuses further calls.
  void Cancel();
  // Clears the cancelled flag and the calls in flight.
  void Reset();
  bool cancelled() const;
  // Blocks the calling thread for |ms| milliseconds or until Cancel, and
  // returns true when the header is cancelled (at once when it already
  // was). The retry loop's back-off waits here.
  bool WaitForCancel(int32_t ms);

  // Fills |header| for a request (see the .cc for the table). |ticket| is
  // the caller's storage for the login ticket; in internal mode the
  // header's loginTicket points at it, so it must outlive every use of the
  // header. |ticket| may be null in normal mode. Reads the client tokens
  // from the preferences; a missing one is sent empty.
  void GetRawHeader(SOAP_ENV__Header* header, nsACString* ticket) const;

  // Sets the user agent of every request to "RYX datastore v |version|".
  // Called once by the application object at start-up.
  static void SetUserAgentVersion(const char* version);
  static const nsCString& user_agent();

  // Internal (login-ticket) mode, decided once per process by the
  // LoginTicketHolder.
  static bool IsInternal();
  static void SetInternal(bool internal);
  static bool IsAuthenticated();
  static nsresult AuthenticateUser(const nsAString& user, const nsAString& password,
                                   nsAString& message);
  // See LoginTicketHolder::RefreshTicket.
  static nsresult RefreshTicket(nsACString* ticket);

  const nsCString& client() const { return client_; }
  const nsCString& manager() const { return manager_; }
  const nsCString& password() const { return password_; }

 private:
  nsCString client_;
  nsCString manager_;
  nsCString password_;
  std::vector<struct soap*> calls_in_flight_;
  bool cancelled_;
  PRLock* lock_;
  // Signalled by Cancel, under lock_.
  PRCondVar* cancel_signal_;

  static nsCString user_agent_;
};

#endif  // SERVICE_RYX_SOAP_HEADER_H_
