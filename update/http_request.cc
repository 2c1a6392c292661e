/*
 * Runs one bounded HTTP or HTTPS GET on a libcurl easy handle and delivers the body to a string or
 * a file descriptor. The constructor puts the lasting options on the handle; the Retrieve methods
 * describe their destination and limits in a Sink on the stack and pass it to Execute, which
 * performs the transfer on the calling thread. While it runs, libcurl calls back to admit a
 * request, store bytes and report progress. A callback can only abort, so the reason is left in
 * flags of the Sink or the request, which Execute then turns into the error text.
 */
#include "update/http_request.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "service/endpoint_address.h"

namespace {

const char kCannotOpen[] = "Cannot open the 'libcurl' http library.";
const char kSetOptionsFailed[] = "Error setting options for 'libcurl' http library... ";
const char kExecuteFailed[] = "Error executing request using 'libcurl' http library... ";
const char kSetUpFailed[] = "Could not set up 'libcurl' http library for download.";
const char kStopped[] = "Transfer stopped.";
// A reply that names no package: without a transfer handle, LightAutoUpdate's check ends as "no
// update" rather than as a failure.
const char kNoHandleReply[] = "update_url=";

// Texts a server chose are printed by the callers: keep them one short line.
constexpr size_t kMaxServerText = 200;

std::atomic<bool> g_simulate_missing_handle{false};

void GlobalInit() {
  static std::once_flag once;
  // Not every libcurl build has a thread-safe curl_global_init, so threads that make their first
  // requests together wait here for a single call.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string PrintableServerText(const std::string& text) {
  std::string out = text.substr(0, kMaxServerText);
  for (char& c : out) {
    // Where char is signed, a byte such as 0xC3 would be negative and so below 0x20; the unsigned
    // value keeps UTF-8 bytes and replaces only control characters, line breaks included.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return out;
}

}  // namespace

// Where the received body goes and how much of it may come.
struct HttpRequest::Sink {
  // The body goes to |text| when it is set, otherwise to |fd|.
  std::string* text = nullptr;
  int fd = -1;
  uint64_t limit = 0;
  uint64_t received = 0;
  bool too_large = false;
  bool write_failed = false;
  // At least |window_bytes| must arrive in every |window_seconds|; 0: no
  // such rule.
  uint64_t window_bytes = 0;
  long window_seconds = 0;
  std::chrono::steady_clock::time_point window_start;
  uint64_t window_start_received = 0;
  bool too_slow = false;

  // Whether the rate rule fails with |now_received| bytes in all; starts
  // the next window when it holds.
  bool TooSlow(uint64_t now_received);
};

// Windows follow one another, they do not slide. With 1048576 bytes per 300 s, 900000 bytes at 250
// s decide nothing and 1000000 at 301 s fail; 1100000 at 301 s pass and open a window that needs a
// total of 2148576. The steady clock keeps changes of the system time out of the measurement.
bool HttpRequest::Sink::TooSlow(uint64_t now_received) {
  if (window_bytes == 0 || window_seconds <= 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - window_start < std::chrono::seconds(window_seconds)) return false;
  if (now_received - window_start_received < window_bytes) {
    too_slow = true;
    return true;
  }
  window_start = now;
  window_start_received = now_received;
  return false;
}

// Read only in the constructor: requests that already exist keep their handles.
void HttpRequest::SimulateMissingHandleForTesting(bool missing) {
  g_simulate_missing_handle.store(missing);
}

HttpRequest::HttpRequest(const std::string& url, const std::string& ca_bundle,
                         const std::string& proxy)
    : url_(url), ca_bundle_(ca_bundle) {
  GlobalInit();
  if (!g_simulate_missing_handle.load()) handle_ = curl_easy_init();
  if (!handle_) {
    error_text_ = kCannotOpen;
    return;
  }
  // Without this libcurl may use signals to time out name lookups, which is unsafe in a program
  // with several threads.
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only the bundle we were given: the library's built-in bundle and
  // system folder would otherwise be trusted as well.
  curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
  // Without a bundle https is not among the allowed protocols at all, so a redirect to it fails
  // too.
  if (!ca_bundle_.empty()) {
    curl_easy_setopt(handle_, CURLOPT_CAINFO, ca_bundle_.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  } else {
    curl_easy_setopt(handle_, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  }
  curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // libcurl makes no progress calls by default. Stopping and the minimum rate both depend on them,
  // so this is needed even when no progress function is set.
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &HttpRequest::ProgressCallback);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, &HttpRequest::PrereqCallback);
  curl_easy_setopt(handle_, CURLOPT_PREREQDATA, this);

  // This branch returns, so options that every request needs must be set above it.
  if (proxy.empty()) {
    // An empty proxy also keeps the environment's proxy variables out.
    curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    return;
  }
  // "user:p@ss@proxy:8080" gives the host "proxy:8080", the user "user" and the password "p@ss".
  // Without a colon the whole part before the '@' is the user name and the password stays empty.
  const size_t at = proxy.rfind('@');
  if (at == std::string::npos) {
    proxy_host_ = proxy;
  } else {
    proxy_host_ = proxy.substr(at + 1);
    const std::string credentials = proxy.substr(0, at);
    const size_t colon = credentials.find(':');
    proxy_user_ = credentials.substr(0, colon);
    if (colon != std::string::npos) proxy_password_ = credentials.substr(colon + 1);
    // Passed as options of their own, the credentials are taken literally and need no URL
    // escaping.
    curl_easy_setopt(handle_, CURLOPT_PROXYUSERNAME, proxy_user_.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROXYPASSWORD, proxy_password_.c_str());
  }
  curl_easy_setopt(handle_, CURLOPT_PROXY, proxy_host_.c_str());
}

HttpRequest::~HttpRequest() {
  if (handle_) curl_easy_cleanup(handle_);
}

bool HttpRequest::RetrieveToString(std::string* out) {
  if (!handle_) {
    error_text_.clear();
    if (out) *out = kNoHandleReply;
    return true;
  }
  if (!out) {
    error_text_ = kSetUpFailed;
    return false;
  }
  out->clear();
  Sink sink;
  sink.text = out;
  sink.limit = kMaxStringBytes;
  const long timeout =
      transfer_timeout_seconds_ > 0 ? transfer_timeout_seconds_ : kStringTransferTimeoutSeconds;
  // The handle keeps its options between transfers and RetrieveToDescriptor sets this one to 0, so
  // it is set again for each fetch.
  if (curl_easy_setopt(handle_, CURLOPT_TIMEOUT, timeout) != CURLE_OK) {
    error_text_ = kSetUpFailed;
    return false;
  }
  long status = 0;
  Execute(&sink, &status);
  // To libcurl a 404 is a completed transfer, so its body has landed in |*out|. A body "No such
  // product" becomes the error text; an empty one gives "HTTP status 404".
  if (error_text_.empty() && status != 200) {
    error_text_ =
        out->empty() ? "HTTP status " + std::to_string(status) : PrintableServerText(*out);
  }
  return error_text_.empty();
}

bool HttpRequest::RetrieveToFile(const std::string& path) {
  if (!handle_) return false;
  // A new file of our own: whatever stands at the name (a link to another
  // file included) is removed, never written through.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    error_text_ = "Could not open " + path + " for writing.";
    return false;
  }
  // O_EXCL makes the open fail if something has appeared at the name since the unlink, instead of
  // writing into it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_text_ = "Could not open " + path + " for writing.";
    return false;
  }
  bool ok = RetrieveToDescriptor(fd);
  // Some file systems report a failed write only at close. An error that the transfer already set
  // is kept, being the earlier cause.
  if (close(fd) != 0 && ok) {
    error_text_ = std::string(kExecuteFailed) + "cannot write the reply";
    ok = false;
  }
  if (!ok) unlink(path.c_str());
  return ok;
}

bool HttpRequest::RetrieveToDescriptor(int fd) {
  if (!handle_) return false;
  // 0 lifts the limit on the whole time, since a large file may rightly take long; the window rule
  // below bounds the transfer instead. The descriptor stays the caller's to close.
  if (fd < 0 || curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 0L) != CURLE_OK) {
    error_text_ = kSetUpFailed;
    return false;
  }
  Sink sink;
  sink.fd = fd;
  sink.limit = kMaxFileBytes;
  // The low-speed limit alone lets a server that trickles just above it
  // hold a package transfer for months.
  sink.window_bytes = min_window_bytes_;
  sink.window_seconds = min_window_seconds_;
  long status = 0;
  Execute(&sink, &status);
  // Whatever an error page says, it is not the package.
  if (error_text_.empty() && status != 200) error_text_ = "HTTP status " + std::to_string(status);
  return error_text_.empty();
}

std::string HttpRequest::UrlEncode(const std::string& text) const {
  // For a length of 0 libcurl measures the text with strlen; an empty string still ends in a NUL,
  // so the result is empty as well.
  char* escaped = curl_easy_escape(handle_, text.data(), static_cast<int>(text.size()));
  if (!escaped) return std::string();
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

// Leaves error_text_ empty exactly when libcurl reports success, whatever the HTTP status; judging
// |*status| is left to the caller.
void HttpRequest::Execute(Sink* sink, long* status) {
  *status = 0;
  secure_seen_ = false;
  downgrade_refused_ = false;
  plain_refused_ = false;
  // The first window opens before the connection is made, so connecting and waiting for the reply
  // count against the rate.
  sink->window_start = std::chrono::steady_clock::now();
  sink->window_start_received = 0;
  sink_ = sink;
  // The handle keeps a pointer to this local buffer once it is set, so each return below must
  // first reset the option to null.
  char error_buffer[CURL_ERROR_SIZE] = {0};
  // The size option ends a transfer whose announced length is too large; WriteCallback's own count
  // covers replies that announce none.
  if (curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &HttpRequest::WriteCallback) != CURLE_OK ||
      curl_easy_setopt(handle_, CURLOPT_WRITEDATA, sink) != CURLE_OK ||
      curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink->limit)) !=
          CURLE_OK) {
    error_text_ = kSetUpFailed;
    return;
  }
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_buffer);
  if (curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str()) != CURLE_OK ||
      curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK) {
    error_text_ = std::string(kSetOptionsFailed) + error_buffer;
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    return;
  }
  // The protocol list would refuse this address too; checking here gives an error text that names
  // the cause.
  if (ca_bundle_.empty() && StartsWithNoCase(url_, "https:")) {
    error_text_ = std::string(kExecuteFailed) + "no certificate authorities to check the server";
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    return;
  }
  const CURLcode result = curl_easy_perform(handle_);
  sink_ = nullptr;
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
  // Success is looked at before the stop flags, so a stop that comes just after the last byte does
  // not spoil a finished transfer.
  if (result == CURLE_OK) {
    error_text_.clear();
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, status);
    return;
  }
  // libcurl does not fill the buffer for every error; the general text for the code stands in.
  std::string reason = error_buffer[0] ? error_buffer : curl_easy_strerror(result);
  if (Stopped()) {
    error_text_ = kStopped;
    return;
  }
  // For an abort by one of our callbacks libcurl's own text does not tell the cause, so the flags
  // replace it.
  if (downgrade_refused_) {
    reason = "refused to follow a redirect from https to http";
  } else if (plain_refused_) {
    reason = "refused to follow a redirect to plain http off this machine";
  } else if (sink->too_slow) {
    reason = "the transfer is too slow: less than " + std::to_string(sink->window_bytes) +
             " bytes in " + std::to_string(sink->window_seconds) + " s";
  } else if (sink->too_large || result == CURLE_FILESIZE_EXCEEDED) {
    reason = "the reply is larger than " + std::to_string(sink->limit) + " bytes";
  } else if (sink->write_failed) {
    reason = "cannot write the reply";
  }
  error_text_ = std::string(kExecuteFailed) + reason;
}

// Any return other than the number of bytes offered makes libcurl end the transfer with a write
// error.
size_t HttpRequest::WriteCallback(char* data, size_t size, size_t count, void* target) {
  Sink* sink = static_cast<Sink*>(target);
  if (!sink) return 0;
  const size_t bytes = size * count;
  // A body of exactly |limit| bytes passes. The piece that would go over is dropped whole, so the
  // destination never holds more than the limit.
  if (sink->received + bytes > sink->limit) {
    sink->too_large = true;
    return 0;
  }
  sink->received += bytes;
  if (sink->text) {
    sink->text->append(data, bytes);
    return bytes;
  }
  if (sink->fd < 0) return 0;
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = write(sink->fd, data + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since retrying a write that makes no progress could loop
    // forever.
    if (n <= 0) {
      sink->write_failed = true;
      return done;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

// libcurl calls this about once a second even when no data flows, which lets a stop or the rate
// rule end a stalled transfer. A nonzero return aborts it.
int HttpRequest::ProgressCallback(void* self, int64_t total, int64_t received, int64_t, int64_t) {
  HttpRequest* request = static_cast<HttpRequest*>(self);
  if (request->Stopped()) return 1;
  if (request->sink_ && request->sink_->TooSlow(static_cast<uint64_t>(received))) return 1;
  if (request->progress_) request->progress_(received, total);
  return 0;
}

// Nothing resets stop_requested_, so a request stopped that way also ends its later fetches.
bool HttpRequest::Stopped() const {
  return stop_requested_.load() || (external_stop_ && external_stop_->load());
}

// Runs before each request of the transfer goes out, the first and every
// redirect: a redirect from https down to http is refused here, before the
// plain request is written.
int HttpRequest::PrereqCallback(void* self, char*, char*, int, int) {
  HttpRequest* request = static_cast<HttpRequest*>(self);
  if (request->Stopped()) return CURL_PREREQFUNC_ABORT;
  char* scheme = nullptr;
  if (curl_easy_getinfo(request->handle_, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) {
    return CURL_PREREQFUNC_ABORT;
  }
  // Some libcurl releases report the scheme in upper case, hence the comparison without case.
  const bool secure = StartsWithNoCase(scheme, "https");
  if (secure) {
    // Stays set for the rest of the transfer: in a chain http, https, http the last hop is refused
    // even when it leads to this machine.
    request->secure_seen_ = true;
  } else if (request->secure_seen_) {
    request->downgrade_refused_ = true;
    return CURL_PREREQFUNC_ABORT;
  } else if (!request->RedirectStaysOnMachine()) {
    request->plain_refused_ = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// A plain http request that a redirect brought must go to this machine, as
// a plain address given by the caller must; the first request's address is
// the caller's to check.
bool HttpRequest::RedirectStaysOnMachine() const {
  long redirects = 0;
  char* url = nullptr;
  // When libcurl cannot tell the number of redirects, the request is refused rather than taken for
  // the first one.
  if (curl_easy_getinfo(handle_, CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK) return false;
  if (redirects == 0) return true;
  return curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url &&
         EndpointAddress::IsLoopbackHttp(url);
}
