// Feeds a byte stream to expat in 64 KiB chunks and reports to an
// nsIExpatSink. Input is taken as UTF-8 whatever the document declares;
// external and parameter entities are never loaded.
#ifndef PLATFORM_EXPAT_DRIVER_H_
#define PLATFORM_EXPAT_DRIVER_H_

#include <cstdint>

#include "platform/nsCOMPtr.h"
#include "platform/nsIExpatSink.h"
#include "platform/nsIInputStream.h"

struct XML_ParserStruct;

// One parse at a time, on the calling thread.
class ExpatDriver {
 public:
  static constexpr uint32_t kChunkSize = 64 * 1024;

  ExpatDriver() = default;
  ExpatDriver(const ExpatDriver&) = delete;
  ExpatDriver& operator=(const ExpatDriver&) = delete;

  // Parses |stream| to its end or until the sink stops it. NS_OK when the
  // document was read (a syntax error is reported to the sink, not here);
  // the sink's failure when one stopped the parse; the stream's failure;
  // NS_ERROR_NULL_POINTER for null arguments; NS_ERROR_OUT_OF_MEMORY when
  // expat cannot be made.
  nsresult Parse(nsIInputStream* stream, nsIExpatSink* sink);
  // Stops the parse in progress; called from inside a sink method.
  void Stop();
  // The line of the event being reported, from 1; called from inside a
  // sink method (0 outside a parse). Asked only where it is needed: each
  // call costs a scan up to the event.
  uint32_t CurrentLine() const;

 private:
  static void OnStart(void* self, const char* name, const char** attributes);
  static void OnEnd(void* self, const char* name);
  static void OnText(void* self, const char* data, int length);
  static void OnDoctype(void* self, const char* name, const char* system_id, const char* public_id,
                        int has_internal_subset);
  static void OnEntity(void* self, const char* name, int parameter, const char* value, int length,
                       const char* base, const char* system_id, const char* public_id,
                       const char* notation);
  // Records the sink's failure and stops.
  void Fail(nsresult rv);

  XML_ParserStruct* parser_ = nullptr;
  nsIExpatSink* sink_ = nullptr;
  nsresult sink_failure_ = NS_OK;
};

#endif  // PLATFORM_EXPAT_DRIVER_H_
