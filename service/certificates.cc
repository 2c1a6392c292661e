#include "service/certificates.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <stdsoap2.h>

#include "platform/nsCOMPtr.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsServiceManagerUtils.h"
#include "service/soap_transport.h"

namespace {

const char kCacertsFile[] = "cacerts.pem";

void InitTlsOnce() {
  static std::once_flag once;
  std::call_once(once, [] { soap_ssl_init(); });
}

// A trust store larger than this is not shared but read by the runtime
// for each context; the system's whole bundle is a few hundred KiB.
constexpr long kMaxSharedFile = 16L << 20;

// The bytes of the regular file at |path|; false when it cannot be read
// whole or is larger than kMaxSharedFile.
bool ReadSmallFile(const char* path, std::string* bytes) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  struct stat status;
  bool read = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
              status.st_size <= kMaxSharedFile;
  if (read) {
    bytes->resize(static_cast<size_t>(status.st_size) + 1);
    const size_t got = fread(&(*bytes)[0], 1, bytes->size(), file);
    // One byte more than the size asks the file to end where it said.
    read = got == static_cast<size_t>(status.st_size) && !ferror(file);
    bytes->resize(got);
  }
  fclose(file);
  return read;
}

// A store of the certificates and revocation lists in |pem|, as OpenSSL
// loads a PEM file of them; null when it holds none.
X509_STORE* StoreOf(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  STACK_OF(X509_INFO)* infos =
      bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
  int count = 0;
  bool added = store && infos;
  for (int i = 0; added && i < sk_X509_INFO_num(infos); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509) {
      added = X509_STORE_add_cert(store, info->x509) == 1;
      ++count;
    }
    if (added && info->crl) {
      added = X509_STORE_add_crl(store, info->crl) == 1;
      ++count;
    }
  }
  if (infos) sk_X509_INFO_pop_free(infos, X509_INFO_free);
  if (bio) BIO_free(bio);
  if (!added || count == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

// The authorities of the file at |path| as it reads now, with a reference
// added for the caller; null when it cannot be read or holds none.
// Parsing the whole trust store again for every service context was most
// of a small download's time, so one store is shared by every context
// while the file holds the same bytes. Any thread.
X509_STORE* SharedAuthorities(const char* path) {
  std::string bytes;
  if (!ReadSmallFile(path, &bytes)) return nullptr;
  struct Loaded {
    std::string bytes;
    X509_STORE* store = nullptr;
  };
  static std::mutex lock;
  // Never destroyed: a context on another thread may still take a store
  // while the process exits.
  static auto* loaded = new std::map<std::string, Loaded>();
  std::lock_guard<std::mutex> guard(lock);
  Loaded& entry = (*loaded)[path];
  if (!entry.store || entry.bytes != bytes) {
    X509_STORE* store = StoreOf(bytes);
    if (!store) return nullptr;
    if (entry.store) X509_STORE_free(entry.store);
    entry.store = store;
    entry.bytes.swap(bytes);
  }
  X509_STORE_up_ref(entry.store);
  return entry.store;
}

// Sets up |soap|'s TLS client side to verify servers with |store| alone;
// false when the runtime could not make its context.
bool UseAuthorities(struct soap* soap, X509_STORE* store) {
  // No file and no default paths: the runtime loads nothing itself.
  if (soap_ssl_client_context(soap, SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr,
                              nullptr, nullptr, nullptr, nullptr) != SOAP_OK ||
      !soap->ctx) {
    return false;
  }
  SSL_CTX_set1_cert_store(soap->ctx, store);
  return true;
}

}  // namespace

nsCString GetCacerts() {
  nsCOMPtr<nsIDirectoryService> directories =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  if (!directories) return nsCString();
  nsCString path;
  if (NS_FAILED(directories->GetPath(NS_APP_RESOURCE_DIR, path)) || path.IsEmpty()) {
    return nsCString();
  }
  if (path.back() != '/') path.Append('/');
  path.Append(kCacertsFile);
  return path;
}

bool PointAtCacerts(struct soap* soap) {
  if (!soap) return false;
  InitTlsOnce();
  const nsCString cacerts = GetCacerts();
  if (cacerts.IsEmpty()) {
    soap_set_sender_error(soap, "TLS unavailable",
                          "no resource directory for the certificate authorities", SOAP_SSL_ERROR);
  } else {
    X509_STORE* store = SharedAuthorities(cacerts.get());
    bool ready = store && UseAuthorities(soap, store);
    if (store) X509_STORE_free(store);
    // A file OpenSSL cannot take goes to the runtime's own load, whose
    // fault tells why.
    if (!ready) {
      soap->error = SOAP_OK;
      ready = soap_ssl_client_context(soap, SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr,
                                      nullptr, cacerts.get(), nullptr, nullptr) == SOAP_OK;
    }
    if (ready) {
      SoapTransport::SetAuthorities(soap, cacerts.get());
      return true;
    }
  }
  soap_print_fault(soap, stderr);
  soap->error = SOAP_OK;
  SoapTransport::RefuseTls(soap);
  return false;
}
