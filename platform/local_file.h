// The path-based file of our runtime stand-in.
#ifndef PLATFORM_LOCAL_FILE_H_
#define PLATFORM_LOCAL_FILE_H_

#include <string>

#include "platform/nsIFile.h"

class nsLocalFile : public nsIFile {
  NS_DECL_ISUPPORTS

 public:
  explicit nsLocalFile(std::string path) : path_(std::move(path)) {}

  NS_IMETHOD GetNativePath(nsACString& path) override;
  NS_IMETHOD GetNativeLeafName(nsACString& name) override;
  NS_IMETHOD AppendNative(const nsACString& name) override;
  NS_IMETHOD GetParent(nsIFile** parent) override;
  NS_IMETHOD Clone(nsIFile** clone) override;
  NS_IMETHOD Exists(bool* exists) override;
  NS_IMETHOD IsDirectory(bool* directory) override;
  NS_IMETHOD GetFileSize(int64_t* size) override;
  NS_IMETHOD Remove(bool recursive) override;
  NS_IMETHOD RenameTo(nsIFile* target) override;

 private:
  ~nsLocalFile() override = default;

  std::string path_;
};

// Makes a file for |path|. NS_ERROR_NULL_POINTER for a null |result|,
// NS_ERROR_INVALID_ARG for an empty path. Any thread.
nsresult NS_NewNativeLocalFile(const nsACString& path, nsIFile** result);

#endif  // PLATFORM_LOCAL_FILE_H_
