/*
 * Keeps one login and its ticket for all threads, using two locks. The instance's lock guards the
 * user, password and ticket and is held through a renewal, login included; a separate lock guards
 * the mode and is released before the handler's login runs. Where both are held, the instance's
 * lock is taken first.
 */
#include "service/login_ticket_holder.h"

#include "interfaces/WIRyxLoginHandler.h"
#include "platform/nsServiceByCID.h"

namespace {

class AutoLock {
 public:
  explicit AutoLock(PRLock* lock) : lock_(lock) { PR_Lock(lock_); }
  ~AutoLock() { PR_Unlock(lock_); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  PRLock* lock_;
};

nsCOMPtr<WIRyxLoginHandler> FindLoginHandler() {
  return do_GetServiceByCID<WIRyxLoginHandler>(kVoskLoginCid);
}

// The mode is written under its own lock: IsInternal runs while
// RefreshTicket holds the holder's lock around a login.
PRLock* ModeLock() {
  static PRLock* lock = PR_NewLock();
  return lock;
}

}  // namespace

LoginTicketHolder login_ticket_holder;

LoginTicketHolder::LoginTicketHolder() : lock_(PR_NewLock()), internal_(-1) {}

LoginTicketHolder::~LoginTicketHolder() { PR_DestroyLock(lock_); }

nsresult LoginTicketHolder::DoLogin(const nsAString& user, const nsAString& password,
                                    nsAString& message, nsACString& ticket) {
  {
    AutoLock guard(ModeLock());
    if (internal_ == 0) return NS_ERROR_UNEXPECTED;
  }
  nsCOMPtr<WIRyxLoginHandler> handler = FindLoginHandler();
  {
    AutoLock guard(ModeLock());
    // Looked at again because SetInternal or another thread may have settled the mode while the
    // handler was being looked up; a settled mode is not overwritten.
    if (internal_ == -1) internal_ = handler ? 1 : 0;
  }
  if (!handler) return NS_ERROR_UNEXPECTED;
  return handler->Login(user, password, message, ticket);
}

bool LoginTicketHolder::IsInternal() {
  AutoLock guard(ModeLock());
  if (internal_ == -1) internal_ = FindLoginHandler() ? 1 : 0;
  return internal_ > 0;
}

void LoginTicketHolder::SetInternal(bool internal) {
  AutoLock guard(ModeLock());
  internal_ = internal ? 1 : 0;
}

nsresult LoginTicketHolder::AuthenticateUser(const nsAString& user, const nsAString& password,
                                             nsAString& message) {
  nsCString ticket;
  // Runs without lock_, so readers of the cached ticket do not wait for this login. The three
  // values then change together under the lock, and a failed login leaves the earlier ones.
  nsresult rv = DoLogin(user, password, message, ticket);
  if (NS_SUCCEEDED(rv)) {
    AutoLock guard(lock_);
    user_ = user;
    password_ = password;
    ticket_ = ticket;
  }
  return rv;
}

nsresult LoginTicketHolder::RefreshTicket(nsACString* ticket) {
  if (!ticket) return NS_ERROR_NULL_POINTER;
  AutoLock guard(lock_);
  nsresult rv = NS_OK;
  // If two threads hold "T1", the first logs in and caches "T2"; the second then finds "T1"
  // different from "T2" and only copies. NSPR locks are not reentrant, so ticket_ is read directly
  // here, not through login_ticket().
  if (*ticket == ticket_) {
    // Nobody renewed it yet; threads that found the same ticket expired
    // wait here and take this login's result.
    nsString message;
    nsCString fresh;
    rv = DoLogin(user_, password_, message, fresh);
    if (NS_SUCCEEDED(rv)) ticket_ = fresh;
  }
  // Runs after a failed login too; the caller then gets its old ticket back with the error.
  ticket->Assign(ticket_);
  return rv;
}

bool LoginTicketHolder::IsAuthenticated() {
  AutoLock guard(lock_);
  // Outside the test reset, only a successful AuthenticateUser writes password_, so it serves as
  // the mark of a login.
  return !password_.IsEmpty();
}

nsCString LoginTicketHolder::login_ticket() {
  AutoLock guard(lock_);
  return ticket_;
}

void LoginTicketHolder::ResetForTesting() {
  {
    AutoLock guard(lock_);
    user_.clear();
    password_.clear();
    ticket_.clear();
  }
  AutoLock guard(ModeLock());
  internal_ = -1;
}
