#include "platform/local_file.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

NS_IMPL_QUERY_INTERFACE(nsLocalFile, nsIFile)

nsresult NS_NewNativeLocalFile(const nsACString& path, nsIFile** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (path.empty()) return NS_ERROR_INVALID_ARG;
  *result = new nsLocalFile(path);
  (*result)->AddRef();
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::GetNativePath(nsACString& path) {
  path.Assign(path_);
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::GetNativeLeafName(nsACString& name) {
  std::string::size_type slash = path_.find_last_of('/');
  name.Assign(slash == std::string::npos ? path_ : path_.substr(slash + 1));
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::AppendNative(const nsACString& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return NS_ERROR_INVALID_ARG;
  }
  if (path_.empty() || path_.back() != '/') path_.push_back('/');
  path_.append(name);
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::GetParent(nsIFile** parent) {
  if (!parent) return NS_ERROR_NULL_POINTER;
  *parent = nullptr;
  std::string trimmed = path_;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string::size_type slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) {
    if (trimmed == "." || trimmed.empty()) return NS_ERROR_FAILURE;
    return NS_NewNativeLocalFile(nsCString("."), parent);
  }
  if (slash == 0) {
    if (trimmed == "/") return NS_ERROR_FAILURE;
    return NS_NewNativeLocalFile(nsCString("/"), parent);
  }
  return NS_NewNativeLocalFile(nsCString(trimmed.substr(0, slash)), parent);
}

NS_IMETHODIMP nsLocalFile::Clone(nsIFile** clone) {
  return NS_NewNativeLocalFile(nsCString(path_), clone);
}

NS_IMETHODIMP nsLocalFile::Exists(bool* exists) {
  if (!exists) return NS_ERROR_NULL_POINTER;
  struct stat st;
  *exists = ::stat(path_.c_str(), &st) == 0;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::IsDirectory(bool* directory) {
  if (!directory) return NS_ERROR_NULL_POINTER;
  struct stat st;
  *directory = ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::GetFileSize(int64_t* size) {
  if (!size) return NS_ERROR_NULL_POINTER;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    return errno == ENOENT ? NS_ERROR_FILE_NOT_FOUND : NS_ERROR_FAILURE;
  }
  *size = st.st_size;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::Remove(bool recursive) {
  if (recursive) return NS_ERROR_NOT_IMPLEMENTED;
  if (::remove(path_.c_str()) == 0) return NS_OK;
  return errno == ENOENT ? NS_ERROR_FILE_NOT_FOUND : NS_ERROR_FAILURE;
}

NS_IMETHODIMP nsLocalFile::RenameTo(nsIFile* target) {
  if (!target) return NS_ERROR_NULL_POINTER;
  nsCString target_path;
  nsresult rv = target->GetNativePath(target_path);
  if (NS_FAILED(rv)) return rv;
  if (::rename(path_.c_str(), target_path.c_str()) != 0) return NS_ERROR_FAILURE;
  path_ = target_path;
  return NS_OK;
}
