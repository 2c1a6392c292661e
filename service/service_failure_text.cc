/*
 * Turns the runtime status of a failed call into a short text and files it under the call's result
 * code. Of chooses the words by status, passing text taken from the context through OneLine, and
 * Remember hands them to ErrorService. No state is held here, so the two are linked only by the
 * Detail the caller carries between them.
 */
#include "service/service_failure_text.h"

#include <stdsoap2.h>

#include "bindings/fault_detail.h"
#include "platform/nscore.h"
#include "service/error_codes.h"
#include "service/proxy_constants.h"
#include "service/service_connector.h"
#include "service/soap_transport.h"

namespace {

std::string TextOr(const char* text) { return text ? text : ""; }

}  // namespace

ErrorService::Detail ServiceFailureText::Of(int status, const struct soap* soap) {
  ErrorService::Detail words;
  if (!soap) return words;
  // The runtime's readers take a non-const context; they only read.
  struct soap* context = const_cast<struct soap*>(soap);
  if (status == SOAP_FAULT || status == SOAP_CLI_FAULT || status == SOAP_SVR_FAULT) {
    const ns1__ApiException* exception = FaultApiException(soap);
    if (exception) {
      words.remote_code = exception->code;
      if (exception->message) words.text = OneLine(*exception->message);
    }
    // Reached with no record, a null message, or one that OneLine reduced to nothing, such as only
    // spaces; a remote_code already set stays.
    if (words.text.empty()) words.text = OneLine(TextOr(soap_fault_string(context)));
  } else if (status == ErrorCodes::kProxyAuthenticationRequired) {
    // Code 200, "could not be reached", though the proxy answered.
    words.text = soap->proxy_userid ? "the proxy server refused the user name and password"
                                    : "the proxy server asks for a user name and password";
    words.names_cause = true;
  } else if (status == SOAP_LENGTH) {
    // Code 202, "could not be read": the answer was cut short on purpose.
    words.text = SoapTransport::AnswerTooLarge(context)
                     ? "the advertising service sent an answer larger than " +
                           std::to_string(ProxyConstants::kMaxAnswerBytes >> 20) +
                           " MiB, more than any account's answer holds"
                     : "the advertising service sent a text longer than " +
                           std::to_string(ProxyConstants::kMaxTextLength) +
                           " characters, more than any of its fields holds";
    words.names_cause = true;
  } else if (status == SOAP_SSL_ERROR) {
    const std::string fault = TextOr(soap_fault_string(context));
    const std::string prefix = std::string(ServiceConnector::kCertificateNotVerified) + ": ";
    // A fault shorter than the prefix simply compares unequal. Other TLS failures leave the words
    // empty.
    if (fault.compare(0, prefix.size(), prefix) == 0) {
      words.text =
          "the server's certificate could not be verified: " + OneLine(fault.substr(prefix.size()));
      words.names_cause = true;
    }
  }
  return words;
}

void ServiceFailureText::Remember(int code, const ErrorService::Detail& words) {
  // The cast below would turn -1 into 0xFFFFFFFF.
  if (code < 0) return;
  ErrorService::SetDetail(NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(code)), words);
}

std::string ServiceFailureText::OneLine(const std::string& text) {
  std::string line;
  bool space = false;
  // Unsigned, because with a signed char the bytes of UTF-8 text from 0x80 up would be negative
  // and pass for control characters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == ' ') {
      // The space is only noted here and written before the next visible character, so "  a \n b "
      // gives "a b".
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    space = false;
    line += static_cast<char>(c);
  }
  if (line.size() > kMaxText) {
    // line[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's start: one occupying bytes 399 to 401 leaves 399 bytes.
    size_t cut = kMaxText;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}
