// A ready-to-call proxy of one service: the generated proxy class T
// (as::Account, cs::Campaign, ags::AdGroup, crits::Criterion, crs::Creative)
// with its SOAP context set up (ProxySettings), the endpoint, the user's
// HTTP proxy, and an adaptive back-off that carries the service's
// throttling from call to call.
//
// Include the service's generated proxy header ("asAccountProxy.h") first.
// A wrapper and its context belong to the thread that created it; only
// RyxSoapHeader::Cancel reaches its calls from another thread. Destroying
// it frees everything its calls' responses allocated.
//
// Every call goes through Call, the retry loop:
//   ProxyWrapper<as::Account> proxy;
//   as::_ns1__getAccountInfo request;
//   as::_ns1__getAccountInfoResponse response;
//   int code = proxy.Call(header, &as::Account::__ns1__getAccountInfo,
//                         &request, &response);  // -1 on success
#ifndef SERVICE_PROXY_WRAPPER_H_
#define SERVICE_PROXY_WRAPPER_H_

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "envH.h"
#include "platform/nsString.h"
#include "service/error_codes.h"
#include "service/proxy_constants.h"
#include "service/proxy_settings.h"
#include "service/ryx_soap_header.h"
#include "service/service_clock.h"
#include "service/service_failure_text.h"
#include "service/soap_transport.h"

// The service name of each proxy class, for the endpoint override.
template <class T>
struct ProxyServiceName;

template <class T>
class ProxyWrapper : public T {
 public:
  ProxyWrapper() {
    endpoint_url_ = ProxySettings::EndpointFor(ProxyServiceName<T>::kName);
    if (!endpoint_url_.IsEmpty()) this->soap_endpoint_url = endpoint_url_.get();
    if (this->soap) {
      ProxySettings::SetUpContext(this->soap);
      ProxySettings::ApplyHttpProxy(this->soap, &proxy_host_, &proxy_username_, &proxy_password_);
    }
  }
  ProxyWrapper(const ProxyWrapper&) = delete;
  ProxyWrapper& operator=(const ProxyWrapper&) = delete;

  // Runs |operation| of T with |request| and |response| until it succeeds,
  // the attempts run out or a failure is final, and returns the result code
  // of ErrorCodes (-1 on success). The header is filled once from |header|;
  // every attempt is registered with it, so its Cancel breaks the call and
  // stops the loop. Never fails otherwise. Loop rules:
  // - codes 0, 65, 87, 200 and 202 may be tried again, others end the loop;
  // - 87: sleep the back-off (a Cancel ends the sleep) and restart the
  //   time limit; below the ceiling
  //   the back-off doubles without counting an attempt, at the ceiling an
  //   attempt counts and the back-off stops decaying for this call;
  // - 65: renew the login ticket and try again without counting, at most
  //   ProxyConstants::kMaxTicketRefreshes times; a failed renewal ends it;
  // - other codes count an attempt while within kMaxCallTime of the start
  //   (or of the last back-off sleep), else end the loop;
  // - afterwards, unless decay was stopped, the back-off halves down to
  //   kMinSleepMs;
  // - a failure's words (the service's message, ServiceFailureText) are
  //   kept as the latest of its code.
  template <class Operation, class Request, class Response>
  int Call(RyxSoapHeader& header, Operation operation, Request* request, Response* response) {
    SOAP_ENV__Header raw_header;
    nsCString ticket;
    header.GetRawHeader(&raw_header, &ticket);

    ServiceClock* clock = ServiceClock::Get();
    PRIntervalTime start = clock->Now();
    int code = ErrorCodes::kSoapFailure;
    int attempt = 0;
    int refreshes = 0;
    bool decay = true;
    ErrorService::Detail words;
    while (attempt < max_attempts_ && IsRetryable(code)) {
      if (this->soap) this->soap->header = &raw_header;
      int status = -1;
      if (header.RegisterSoap(this->soap)) {
        status = (this->*operation)(request, response);
        header.UnregisterSoap(this->soap);
        status = SoapTransport::BoundedStatus(this->soap, status);
      }
      code = ErrorCodes::TranslateSoapResult(status, this->soap);
      words = ServiceFailureText::Of(status, this->soap);
      // The connection goes back to the thread for its next call, or is
      // closed; never reused by this context behind the transport's back.
      SoapTransport::EndCall(this->soap);
      if (code == ErrorCodes::kThrottled) {
        clock->SleepMs(backoff_ms_, &header);
        start = clock->Now();
        if (backoff_ms_ < ProxyConstants::kMaxSleepMs) {
          backoff_ms_ *= 2;
        } else {
          ++attempt;
          decay = false;
        }
      } else if (code == ErrorCodes::kTicketExpired) {
        if (refreshes >= ProxyConstants::kMaxTicketRefreshes ||
            NS_FAILED(RyxSoapHeader::RefreshTicket(&ticket))) {
          break;
        }
        ++refreshes;
      } else if (clock->MillisecondsSince(start) <=
                 static_cast<uint32_t>(ProxyConstants::kMaxCallTime)) {
        ++attempt;
      } else {
        break;
      }
    }
    if (decay) backoff_ms_ = std::max(backoff_ms_ / 2, ProxyConstants::kMinSleepMs);
    // What the last attempt said travels beside the code to the user. A
    // call broken by a cancel says nothing of its own: the words of the
    // failure that cancelled it stay.
    if (code != ErrorCodes::kSuccess && !header.cancelled()) {
      ServiceFailureText::Remember(code, words);
    }
    // The context's header pointer now names the response's header (or
    // nothing); never leave it at this frame's record.
    if (this->soap) this->soap->header = nullptr;
    return code;
  }

  // Opens the connection of this thread's next call ahead of it
  // (SoapTransport::Preconnect), so that a thread that waits for work
  // before its first call has it ready by then. |header|'s Cancel breaks
  // it. Returns false when none was opened; the first call then connects
  // itself and reports any failure.
  bool Preconnect(RyxSoapHeader& header) {
    if (!this->soap || !this->soap_endpoint_url || !header.RegisterSoap(this->soap)) return false;
    const bool opened = SoapTransport::Preconnect(this->soap, this->soap_endpoint_url);
    header.UnregisterSoap(this->soap);
    return opened;
  }

  int max_attempts() const { return max_attempts_; }
  void set_max_attempts(int max_attempts) { max_attempts_ = max_attempts; }
  int backoff_ms() const { return backoff_ms_; }
  const nsCString& endpoint_url() const { return endpoint_url_; }
  // The "Date" header of the last response, "" when none came.
  const char* response_date() const { return SoapTransport::ResponseDate(this->soap); }

 private:
  static bool IsRetryable(int code) {
    return code == ErrorCodes::kRetryableFault || code == ErrorCodes::kTicketExpired ||
           code == ErrorCodes::kThrottled || code == ErrorCodes::kConnectionFailure ||
           code == ErrorCodes::kSoapFailure;
  }

  nsCString endpoint_url_;
  nsCString proxy_host_;
  nsCString proxy_password_;
  nsCString proxy_username_;
  int max_attempts_ = 1;
  int backoff_ms_ = ProxyConstants::kMinSleepMs;
};

#endif  // SERVICE_PROXY_WRAPPER_H_

// The service name of each proxy class whose generated header was included
// before this one. These stand outside the include guard, each with its own,
// so that including this header again after another service's proxy header
// adds that service.
#define RYX_PROXY_SERVICE_NAME(ProxyClass, name) \
  template <>                                    \
  struct ProxyServiceName<ProxyClass> {          \
    static constexpr const char* kName = name;   \
  }

#if defined(asAccountProxy_H) && !defined(SERVICE_PROXY_WRAPPER_ACCOUNT_)
#define SERVICE_PROXY_WRAPPER_ACCOUNT_
RYX_PROXY_SERVICE_NAME(as::Account, "AccountService");
#endif
#if defined(csCampaignProxy_H) && !defined(SERVICE_PROXY_WRAPPER_CAMPAIGN_)
#define SERVICE_PROXY_WRAPPER_CAMPAIGN_
RYX_PROXY_SERVICE_NAME(cs::Campaign, "CampaignService");
#endif
#if defined(agsAdGroupProxy_H) && !defined(SERVICE_PROXY_WRAPPER_ADGROUP_)
#define SERVICE_PROXY_WRAPPER_ADGROUP_
RYX_PROXY_SERVICE_NAME(ags::AdGroup, "AdGroupService");
#endif
#if defined(critsCriterionProxy_H) && !defined(SERVICE_PROXY_WRAPPER_CRITERION_)
#define SERVICE_PROXY_WRAPPER_CRITERION_
RYX_PROXY_SERVICE_NAME(crits::Criterion, "CriterionService");
#endif
#if defined(crsCreativeProxy_H) && !defined(SERVICE_PROXY_WRAPPER_CREATIVE_)
#define SERVICE_PROXY_WRAPPER_CREATIVE_
RYX_PROXY_SERVICE_NAME(crs::Creative, "CreativeService");
#endif
