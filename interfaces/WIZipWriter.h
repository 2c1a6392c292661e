// The scriptable zip writer: a container written one deflated entry at a
// time onto any output stream.
#ifndef INTERFACES_WIZIPWRITER_H_
#define INTERFACES_WIZIPWRITER_H_

#include "interfaces/ryx_iids.h"
#include "platform/nsIFile.h"
#include "platform/nsIOutputStream.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"

// One thread at a time; nothing is locked.
class WIZipWriter : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIZIPWRITER_IID)

  // Writes the container to |file|, replacing it. NS_ERROR_INVALID_ARG for
  // a null file, else the failure of opening it or of InitWithStream.
  NS_IMETHOD InitWithFile(nsIFile* file) = 0;
  // Writes the container to |stream|, once, before the first entry.
  // NS_ERROR_INVALID_ARG for a null stream or a seekable one not at its
  // start, NS_ERROR_ALREADY_INITIALIZED on a second call.
  NS_IMETHOD InitWithStream(nsIOutputStream* stream) = 0;
  // Finishes the open entry, writes the central directory and closes the
  // stream. A second call succeeds and does nothing. The first failure of
  // finishing the entry, writing or closing.
  NS_IMETHOD Close() = 0;
  // Opens the next entry and hands out the stream that deflates its data.
  // NS_ERROR_INVALID_ARG for a name that is empty, absolute, holds "..", a
  // NUL or a backslash, or is over 65535 bytes; NS_ERROR_NULL_POINTER for a
  // null |stream|; NS_ERROR_UNEXPECTED without an output stream or while
  // an entry is open; NS_ERROR_FILE_TOO_BIG past 65535 entries; else the
  // failure of deflate or of writing the header (no entry is then open).
  NS_IMETHOD GetOutputStream(const nsACString& name, nsIOutputStream** stream) = 0;
};

#endif  // INTERFACES_WIZIPWRITER_H_
