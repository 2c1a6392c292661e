// The words of a failed service call, kept beside its result code: the
// service's own message of a fault (with the service's fault code), or our
// words for a failure whose code alone would mislead (a server certificate
// that could not be verified is code 202, "an answer that could not be
// read"). Result codes stay as ErrorCodes gives them; the words travel
// beside them, from the retry loop that ends a call to the line a user
// reads, as the runtime error service's latest detail of the code's
// failure result (ErrorService::DetailFor(NS_ERROR_GENERATE_RYX(code))).
#ifndef SERVICE_SERVICE_FAILURE_TEXT_H_
#define SERVICE_SERVICE_FAILURE_TEXT_H_

#include <string>

#include "platform/error_service.h"

struct soap;

class ServiceFailureText {
 public:
  // At most this many bytes of text are kept (cut at a character's start).
  static constexpr size_t kMaxText = 400;

  // The words of a call that ended with runtime status |status| on |soap|
  // (may be null): the message of a service fault (its error record's,
  // else the fault string) with the record's code, or, for a handshake
  // whose server certificate could not be verified, "the server's
  // certificate could not be verified: " and the TLS layer's reason, and
  // for a proxy's demand of credentials (HTTP 407) words that say so, and
  // for an answer past one of the transport's bounds (SOAP_LENGTH) which
  // bound, all naming the cause. An empty text for anything else. Never fails. Called on the
  // thread that owns |soap|, before the context is cleaned.
  static ErrorService::Detail Of(int status, const struct soap* soap);

  // Keeps |words| as the latest detail of result code |code| (a failure,
  // not -1); empty words forget what the code had. Any thread.
  static void Remember(int code, const ErrorService::Detail& words);

  // |text| on one line: control characters and runs of white space become
  // one space, no space at either end, at most kMaxText bytes. Any thread.
  static std::string OneLine(const std::string& text);
};

#endif  // SERVICE_SERVICE_FAILURE_TEXT_H_
