#include "platform/expat_driver.h"

#include <expat.h>

#include <memory>

void ExpatDriver::Fail(nsresult rv) {
  if (NS_SUCCEEDED(sink_failure_)) sink_failure_ = rv;
  Stop();
}

uint32_t ExpatDriver::CurrentLine() const {
  return parser_ ? static_cast<uint32_t>(XML_GetCurrentLineNumber(parser_)) : 0;
}

void ExpatDriver::Stop() {
  if (parser_) XML_StopParser(parser_, XML_FALSE);
}

void ExpatDriver::OnStart(void* self, const char* name, const char** attributes) {
  auto* driver = static_cast<ExpatDriver*>(self);
  uint32_t count = 0;
  while (attributes[2 * count]) ++count;
  nsresult rv = driver->sink_->HandleStartElement(name, attributes, count);
  if (NS_FAILED(rv)) driver->Fail(rv);
}

void ExpatDriver::OnEnd(void* self, const char* name) {
  auto* driver = static_cast<ExpatDriver*>(self);
  nsresult rv = driver->sink_->HandleEndElement(name);
  if (NS_FAILED(rv)) driver->Fail(rv);
}

void ExpatDriver::OnText(void* self, const char* data, int length) {
  auto* driver = static_cast<ExpatDriver*>(self);
  nsresult rv = driver->sink_->HandleCharacterData(data, static_cast<uint32_t>(length));
  if (NS_FAILED(rv)) driver->Fail(rv);
}

void ExpatDriver::OnDoctype(void* self, const char* name, const char*, const char*, int) {
  auto* driver = static_cast<ExpatDriver*>(self);
  nsresult rv = driver->sink_->HandleDoctype(name);
  if (NS_FAILED(rv)) driver->Fail(rv);
}

void ExpatDriver::OnEntity(void* self, const char*, int, const char*, int, const char*, const char*,
                           const char*, const char*) {
  // Reached only when the sink let a document type declaration pass: an
  // entity declaration is never honoured.
  static_cast<ExpatDriver*>(self)->Fail(NS_ERROR_ABORT);
}

nsresult ExpatDriver::Parse(nsIInputStream* stream, nsIExpatSink* sink) {
  if (!stream || !sink) return NS_ERROR_NULL_POINTER;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
      XML_ParserCreateNS("UTF-8", static_cast<XML_Char>(0xFF)), XML_ParserFree);
  if (!parser) return NS_ERROR_OUT_OF_MEMORY;
  parser_ = parser.get();
  sink_ = sink;
  sink_failure_ = NS_OK;
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser_, OnText);
  XML_SetStartDoctypeDeclHandler(parser_, OnDoctype);
  XML_SetEntityDeclHandler(parser_, OnEntity);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

  nsresult rv = NS_OK;
  bool done = false;
  while (!done) {
    // The stream fills expat's own buffer, so that no chunk is copied
    // again before it is parsed.
    void* buffer = XML_GetBuffer(parser_, static_cast<int>(kChunkSize));
    if (!buffer) {
      rv = NS_ERROR_OUT_OF_MEMORY;
      break;
    }
    uint32_t read = 0;
    rv = stream->Read(static_cast<char*>(buffer), kChunkSize, &read);
    if (NS_FAILED(rv)) break;
    done = read == 0;
    XML_Status status = XML_ParseBuffer(parser_, static_cast<int>(read), done);
    if (status == XML_STATUS_ERROR) {
      if (XML_GetErrorCode(parser_) != XML_ERROR_ABORTED) {
        sink->ReportError(XML_ErrorString(XML_GetErrorCode(parser_)),
                          static_cast<uint32_t>(XML_GetCurrentLineNumber(parser_)));
      }
      break;
    }
    if (status == XML_STATUS_SUSPENDED) break;
  }
  parser_ = nullptr;
  sink_ = nullptr;
  if (NS_FAILED(sink_failure_)) return sink_failure_;
  return rv;
}
