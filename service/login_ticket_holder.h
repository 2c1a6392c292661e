// The process-wide login ticket of the internal mode, in which requests
// authenticate with a ticket that the login-handler component
// (WIRyxLoginHandler) issues instead of with an e-mail and password.
//
// The holder decides once whether that mode is in force, logs in, caches
// the ticket, and renews it with a single login however many threads find
// it expired together. Every operation may be called from any thread.
#ifndef SERVICE_LOGIN_TICKET_HOLDER_H_
#define SERVICE_LOGIN_TICKET_HOLDER_H_

#include "platform/nsString.h"
#include "platform/nspr.h"

class LoginTicketHolder {
 public:
  LoginTicketHolder();
  ~LoginTicketHolder();
  LoginTicketHolder(const LoginTicketHolder&) = delete;
  LoginTicketHolder& operator=(const LoginTicketHolder&) = delete;

  // Calls the login handler. NS_ERROR_UNEXPECTED without a call in normal
  // mode or when no login handler exists; otherwise the handler's status
  // (success: |ticket| is usable). The holder's values do not change.
  nsresult DoLogin(const nsAString& user, const nsAString& password, nsAString& message,
                   nsACString& ticket);

  // Whether internal mode is in force. The first call (unless SetInternal
  // came first) looks for the login handler and remembers the answer.
  bool IsInternal();
  void SetInternal(bool internal);

  // Logs in and, on success, keeps |user|, |password| and the new ticket.
  // Returns the login's status.
  nsresult AuthenticateUser(const nsAString& user, const nsAString& password, nsAString& message);

  // For a caller whose |*ticket| was refused as expired: when it is still
  // the cached ticket, logs in again with the kept user and password and
  // caches the new ticket; when another thread already renewed it, returns
  // success without a login. Either way |*ticket| receives the cached
  // ticket. NS_ERROR_NULL_POINTER for a null |ticket|; a failed login's
  // status otherwise (the cached ticket then stays).
  nsresult RefreshTicket(nsACString* ticket);

  // True once an internal login has succeeded.
  bool IsAuthenticated();

  // A copy of the cached ticket.
  nsCString login_ticket();

  // Forgets the mode, the login and the ticket, as at start. Tests only.
  void ResetForTesting();

 private:
  PRLock* lock_;
  nsString user_;
  nsString password_;
  nsCString ticket_;
  int internal_;  // -1 not yet known, 0 normal mode, 1 internal mode
};

// The one holder of the process.
extern LoginTicketHolder login_ticket_holder;

#endif  // SERVICE_LOGIN_TICKET_HOLDER_H_
