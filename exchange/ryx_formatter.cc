/*
 * Maps a format code to its concrete formatter and holds the output stream for it. Both WriteLine
 * overloads end in WriteText, which checks the stream and reports failures. Before Init, and again
 * after Close, such a write fails with NS_ERROR_UNEXPECTED.
 */
#include "exchange/ryx_formatter.h"

#include <cstdio>

#include "exchange/csv_formatter.h"
#include "exchange/xml_formatter.h"

RyxFormatter* RyxFormatter::CreateFormatter(int16_t format) {
  switch (format) {
    case 1: return new CSVFormatter();
    case 2: return new XMLFormatter(XMLFormatter::kArchive);
    case 3: return new XMLFormatter(XMLFormatter::kSharing);
    default: return nullptr;
  }
}

RyxFormatter::~RyxFormatter() {
  // The result is dropped here, so a caller that must see a failed close calls Close first.
  if (stream_) stream_->Close();
}

nsresult RyxFormatter::Init(nsIUnicharOutputStream* stream, int flags) {
  if (!stream) return NS_ERROR_NULL_POINTER;
  // Flags of 0x80 alone give 0 under the 0x7F mask and are refused before the stream is kept.
  if ((flags & kItemKindFlags) == 0) return NS_ERROR_INVALID_ARG;
  stream_ = stream;
  flags_ = flags;
  return NS_OK;
}

nsresult RyxFormatter::SetCampaignParentFields(RyxCampaignItem*) { return NS_OK; }

nsresult RyxFormatter::SetAdGroupParentFields(RyxAdGroupItem*) { return NS_OK; }

nsresult RyxFormatter::Close() {
  if (!stream_) return NS_OK;
  nsresult rv = stream_->Close();
  // Dropped even when closing failed: a second Close then returns success, and the destructor does
  // not close again.
  stream_ = nullptr;
  return rv;
}

nsresult RyxFormatter::WriteLine(const nsAString& line) {
  nsString whole(line);
  whole += u'\n';
  return WriteText(whole);
}

nsresult RyxFormatter::WriteLine(const std::string& utf8_line) {
  nsString whole = NS_ConvertUTF8toUTF16(utf8_line);
  whole += u'\n';
  return WriteText(whole);
}

nsresult RyxFormatter::WriteText(const nsAString& text) {
  // A line and its break go in one write.
  nsresult rv = stream_ ? NS_OK : NS_ERROR_UNEXPECTED;
  bool ok = false;
  if (NS_SUCCEEDED(rv)) rv = stream_->WriteString(text, &ok);
  // A success code with ok still false means the text was not taken, so it becomes a failure.
  if (NS_SUCCEEDED(rv) && !ok) rv = NS_ERROR_FAILURE;
  if (NS_FAILED(rv)) std::fprintf(stderr, "RyxFormatter: Error %x writing to stream\n", rv);
  return rv;
}
