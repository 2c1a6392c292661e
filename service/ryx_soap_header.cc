/*
 * Holds the credentials of one service caller, fills SOAP request headers from them and lets
 * another thread stop the calls that are running. A worker calls RegisterSoap before its call and
 * UnregisterSoap after it; Cancel, under the same lock, sets the flag, breaks the registered calls
 * and wakes threads in WaitForCancel. GetRawHeader takes the client tokens from the preferences at
 * each fill, and the login mode and ticket from login_ticket_holder, which the instances share.
 * The credentials are read without the lock, so they must be in place before workers start.
 */
#include "service/ryx_soap_header.h"

#include <algorithm>

#include "envH.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "service/login_ticket_holder.h"
#include "service/soap_transport.h"

namespace {

// Holds the lock for the enclosing scope, so that each return path releases it. Copying is deleted
// because a copy would unlock a second time.
class AutoLock {
 public:
  explicit AutoLock(PRLock* lock) : lock_(lock) { PR_Lock(lock_); }
  ~AutoLock() { PR_Unlock(lock_); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  PRLock* lock_;
};

void ReadTokens(std::string* developer_token, std::string* application_token) {
  // Cleared first, because the caller's strings may hold earlier values and the early returns
  // below must leave both empty.
  developer_token->clear();
  application_token->clear();
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  if (!prefs) return;
  nsCOMPtr<nsIPrefBranch> branch;
  if (NS_FAILED(prefs->GetBranch(RyxSoapHeader::kTokenBranch, getter_AddRefs(branch))) || !branch) {
    return;
  }
  nsCString value;
  if (NS_SUCCEEDED(branch->GetCharPref(RyxSoapHeader::kDeveloperTokenPref, value))) {
    *developer_token = value;
  }
  value.clear();
  if (NS_SUCCEEDED(branch->GetCharPref(RyxSoapHeader::kApplicationTokenPref, value))) {
    *application_token = value;
  }
}

}  // namespace

nsCString RyxSoapHeader::user_agent_;

// The order of the members in the class matters: lock_ is declared before cancel_signal_, so it is
// set when PR_NewCondVar binds the condition variable to it.
RyxSoapHeader::RyxSoapHeader()
    : cancelled_(false), lock_(PR_NewLock()), cancel_signal_(PR_NewCondVar(lock_)) {}

RyxSoapHeader::RyxSoapHeader(const nsACString& client, const nsACString& manager,
                             const nsACString& password)
    : client_(client),
      manager_(manager),
      password_(password),
      cancelled_(false),
      lock_(PR_NewLock()),
      cancel_signal_(PR_NewCondVar(lock_)) {}

RyxSoapHeader::RyxSoapHeader(const RyxSoapHeader& other)
    : client_(other.client_),
      manager_(other.manager_),
      password_(other.password_),
      cancelled_(false),
      lock_(PR_NewLock()),
      cancel_signal_(PR_NewCondVar(lock_)) {}

RyxSoapHeader& RyxSoapHeader::operator=(const RyxSoapHeader& other) {
  // Self-assignment changes nothing, not even the cancelled flag.
  if (this == &other) return *this;
  SetParameters(other.client_, other.manager_, other.password_);
  AutoLock guard(lock_);
  cancelled_ = false;
  return *this;
}

RyxSoapHeader::~RyxSoapHeader() {
  // The condition variable refers to the lock, so it is destroyed first.
  PR_DestroyCondVar(cancel_signal_);
  PR_DestroyLock(lock_);
}

void RyxSoapHeader::SetParameters(const nsACString& client, const nsACString& manager,
                                  const nsACString& password) {
  client_ = client;
  manager_ = manager;
  password_ = password;
}

bool RyxSoapHeader::RegisterSoap(struct soap* soap) {
  AutoLock guard(lock_);
  if (cancelled_) return false;
  // Rearmed and listed under one hold of the lock, so a Cancel either came earlier and refused the
  // call above, or comes later and finds it in the list.
  SoapTransport::Rearm(soap);
  calls_in_flight_.push_back(soap);
  return true;
}

// Cancel walks the list under the same lock, so once this returns it no longer touches |soap|.
// After a Cancel or Reset the list is already empty and the erase does nothing.
void RyxSoapHeader::UnregisterSoap(struct soap* soap) {
  AutoLock guard(lock_);
  calls_in_flight_.erase(std::remove(calls_in_flight_.begin(), calls_in_flight_.end(), soap),
                         calls_in_flight_.end());
}

void RyxSoapHeader::Cancel() {
  AutoLock guard(lock_);
  cancelled_ = true;
  // Only shuts the sockets down: each call closes its own socket on its own
  // thread when its failed call cleans up.
  for (struct soap* soap : calls_in_flight_) SoapTransport::Break(soap);
  calls_in_flight_.clear();
  // Waiters need the lock to go on, so they see the flag set above only after this method has
  // released it.
  PR_NotifyAllCondVar(cancel_signal_);
}

// Calls still running drop out of the list, so a later Cancel does not break them.
void RyxSoapHeader::Reset() {
  AutoLock guard(lock_);
  cancelled_ = false;
  calls_in_flight_.clear();
}

bool RyxSoapHeader::cancelled() const {
  AutoLock guard(lock_);
  return cancelled_;
}

bool RyxSoapHeader::WaitForCancel(int32_t ms) {
  AutoLock guard(lock_);
  const PRIntervalTime start = PR_IntervalNow();
  const PRIntervalTime period = PR_MillisecondsToInterval(ms > 0 ? static_cast<PRUint32>(ms) : 0);
  // Wakes early on spurious notifications too: wait again for the rest.
  while (!cancelled_) {
    // The unsigned difference stays right when the interval counter wraps. With a period of 500
    // and a wake-up after 200, the next wait is for 300. The wait gives up the lock meanwhile,
    // which is what lets Cancel in.
    const PRIntervalTime waited = static_cast<PRIntervalTime>(PR_IntervalNow() - start);
    if (waited >= period) break;
    PR_WaitCondVar(cancel_signal_, period - waited);
  }
  return cancelled_;
}

// What the request header holds:
//   element             normal mode                  internal mode
//   applicationToken    the application token        the same
//   clientCustomerId    empty                        client without '@'
//   clientEmail         client when a manager is     client with '@'
//                       set, else empty
//   developerToken      the developer token          the same
//   email               manager when set, else       empty
//                       client
//   loginTicket         absent                       the cached ticket
//   operations, responseTime, units: 0
//   password            password                     empty
//   requestId, token    left as the caller's header holds them
//   useragent           user_agent()                 the same
void RyxSoapHeader::GetRawHeader(SOAP_ENV__Header* header, nsACString* ticket) const {
  if (!header) return;
  ReadTokens(&header->ns1__developerToken, &header->ns1__applicationToken);
  header->ns1__operations = 0;
  header->ns1__responseTime = 0;
  header->ns1__units = 0;
  header->ns1__useragent = user_agent_;
  header->ns1__clientEmail.clear();
  header->ns1__clientCustomerId.clear();
  header->ns1__email.clear();
  header->ns1__password.clear();

  if (IsInternal()) {
    header->ns1__loginTicket = nullptr;
    // The ticket is copied into the caller's storage, so the header does not point into the shared
    // holder. Without storage loginTicket stays null.
    if (ticket) {
      ticket->Assign(login_ticket_holder.login_ticket());
      header->ns1__loginTicket = ticket;
    }
    if (client_.find('@') == std::string::npos) {
      header->ns1__clientCustomerId = client_;
    } else {
      header->ns1__clientEmail = client_;
    }
    return;
  }
  header->ns1__loginTicket = nullptr;
  if (ticket) ticket->clear();
  if (!manager_.IsEmpty()) {
    header->ns1__email = manager_;
    header->ns1__clientEmail = client_;
  } else {
    header->ns1__email = client_;
  }
  header->ns1__password = password_;
}

// Version 7 gives "RYX datastore v 7"; null leaves just the prefix.
void RyxSoapHeader::SetUserAgentVersion(const char* version) {
  user_agent_.Assign("RYX datastore v ");
  user_agent_.Append(version ? version : "");
}

const nsCString& RyxSoapHeader::user_agent() { return user_agent_; }

// The mode lives in the shared holder, so changing it affects the next header that each instance
// fills.
bool RyxSoapHeader::IsInternal() { return login_ticket_holder.IsInternal(); }

void RyxSoapHeader::SetInternal(bool internal) { login_ticket_holder.SetInternal(internal); }

bool RyxSoapHeader::IsAuthenticated() { return login_ticket_holder.IsAuthenticated(); }

nsresult RyxSoapHeader::AuthenticateUser(const nsAString& user, const nsAString& password,
                                         nsAString& message) {
  return login_ticket_holder.AuthenticateUser(user, password, message);
}

nsresult RyxSoapHeader::RefreshTicket(nsACString* ticket) {
  return login_ticket_holder.RefreshTicket(ticket);
}
