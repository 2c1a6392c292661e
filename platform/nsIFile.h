// A file or folder named by its path. Making one does not touch the disk;
// each query does.
#ifndef PLATFORM_NSIFILE_H_
#define PLATFORM_NSIFILE_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"

#define NS_IFILE_IID                                                               \
  {                                                                                \
    0xc8c0a080, 0x0868, 0x11d3, { 0x91, 0x5f, 0xd9, 0xd8, 0x89, 0xd4, 0x8e, 0x3c } \
  }

// Any thread may call these on a file it holds; a file is not shared
// between threads.
class nsIFile : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IFILE_IID)

  // The whole path, as given (native bytes).
  NS_IMETHOD GetNativePath(nsACString& path) = 0;
  // The last component of the path.
  NS_IMETHOD GetNativeLeafName(nsACString& name) = 0;
  // Adds one component. NS_ERROR_INVALID_ARG for an empty name, one with a
  // separator, "." or "..".
  NS_IMETHOD AppendNative(const nsACString& name) = 0;
  // The folder holding this one; NS_ERROR_NULL_POINTER for a null argument,
  // NS_ERROR_FAILURE for a path without a parent.
  NS_IMETHOD GetParent(nsIFile** parent) = 0;
  // A new file with the same path. NS_ERROR_NULL_POINTER for a null argument.
  NS_IMETHOD Clone(nsIFile** clone) = 0;
  // NS_ERROR_NULL_POINTER for a null argument; a missing file is success
  // with false.
  NS_IMETHOD Exists(bool* exists) = 0;
  NS_IMETHOD IsDirectory(bool* directory) = 0;
  // NS_ERROR_NULL_POINTER for a null argument, NS_ERROR_FILE_NOT_FOUND when
  // missing.
  NS_IMETHOD GetFileSize(int64_t* size) = 0;
  // Removes a file or an empty folder (|recursive| is not supported and
  // gives NS_ERROR_NOT_IMPLEMENTED). NS_ERROR_FILE_NOT_FOUND when missing,
  // NS_ERROR_FAILURE for other refusals.
  NS_IMETHOD Remove(bool recursive) = 0;
  // Renames this file onto |target| in one step, replacing it; this file
  // then names the target. NS_ERROR_NULL_POINTER for a null target,
  // NS_ERROR_FAILURE when the system refuses.
  NS_IMETHOD RenameTo(nsIFile* target) = 0;
};

#endif  // PLATFORM_NSIFILE_H_
