// What the expat driver reports while it parses: element names arrive as
// the namespace URI, the byte 0xFF and the local name (UTF-8); text as UTF-8.
#ifndef PLATFORM_NSIEXPATSINK_H_
#define PLATFORM_NSIEXPATSINK_H_

#include <cstdint>

#include "platform/nsISupports.h"

#define NS_IEXPATSINK_IID                                                          \
  {                                                                                \
    0x1deea160, 0xc661, 0x11d5, { 0x84, 0xcc, 0x00, 0x10, 0xa4, 0xe0, 0xc7, 0x06 } \
  }

// Called on the thread running the parse, from inside ExpatDriver::Parse.
class nsIExpatSink : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IEXPATSINK_IID)

  // |attributes| holds |count| names and values in turn; the driver tells
  // the element's line when asked (ExpatDriver::CurrentLine). A failure
  // stops the parse and becomes its result.
  NS_IMETHOD HandleStartElement(const char* name, const char** attributes, uint32_t count) = 0;
  NS_IMETHOD HandleEndElement(const char* name) = 0;
  NS_IMETHOD HandleCharacterData(const char* data, uint32_t length) = 0;
  // A document type declaration: documents of ours have none, and one could
  // declare entities, so the sink decides whether to go on (a failure stops).
  NS_IMETHOD HandleDoctype(const char* name) = 0;
  // A syntax error at |line|; the parse stops after it.
  NS_IMETHOD ReportError(const char* message, uint32_t line) = 0;
};

#endif  // PLATFORM_NSIEXPATSINK_H_
