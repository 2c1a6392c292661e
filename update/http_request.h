// One HTTP or HTTPS GET over libcurl's easy interface, into a byte string or
// a file, optionally through an HTTP proxy.
//
// Every transfer is bounded: only http and https, at most 5 redirects,
// never from https down to http, and one to plain http only to this
// machine; a connection must be made within 30 s; a transfer slower than
// 100 bytes/s for 60 s is abandoned; RetrieveToString ends after 120 s (or
// the limit set for the request) and takes at most 1 MiB, RetrieveToFile
// at most 1 GiB, and at least 1 MiB in every 5 minutes. TLS peers are checked against the
// given CA bundle only, never against a system folder; an https request
// without a bundle fails before anything is sent.
//
// An HttpRequest belongs to the thread that made it and serves one fetch;
// only RequestStop may be called from another thread.
#ifndef UPDATE_HTTP_REQUEST_H_
#define UPDATE_HTTP_REQUEST_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

typedef void CURL;

class HttpRequest {
 public:
  static constexpr long kConnectTimeoutSeconds = 30;
  static constexpr long kLowSpeedBytesPerSecond = 100;
  static constexpr long kLowSpeedSeconds = 60;
  static constexpr long kStringTransferTimeoutSeconds = 120;
  static constexpr long kMaxRedirects = 5;
  static constexpr uint64_t kMaxStringBytes = 1u << 20;
  static constexpr uint64_t kMaxFileBytes = 1u << 30;
  // A file transfer must bring this much in every window of this length:
  // a package at the size limit takes at most about three days.
  static constexpr uint64_t kMinFileWindowBytes = 1u << 20;
  static constexpr long kMinFileWindowSeconds = 300;

  // Prepares the transfer of |url|, trusting the certificates of the PEM
  // file |ca_bundle| (may be empty: https then fails), through |proxy|:
  // "" for none, "host:port" or "user:password@host:port" (split at the last
  // '@', so a password may hold '@' and ':'). When libcurl cannot make a
  // transfer handle the error text is "Cannot open the 'libcurl' http
  // library." and has_transfer_handle() is false.
  HttpRequest(const std::string& url, const std::string& ca_bundle, const std::string& proxy);
  virtual ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Fetches the address into |*out|. True when the server answered 200 and
  // nothing failed. False with the error text set on a transfer failure, on
  // a reply over 1 MiB and on any other status (the error text is then the
  // body the server sent, or "HTTP status N" when it sent none). Without a
  // transfer handle |*out| becomes "update_url=" and the result is true
  // (see has_transfer_handle).
  bool RetrieveToString(std::string* out);

  // Fetches the address into a new file at |path|: whatever stands at that
  // name is removed first and never written through (a symbolic link
  // included); a name that cannot be created fails ("Could not open PATH
  // for writing."). True when the server answered 200 and the whole body
  // was written. On any failure, any other status included ("HTTP status
  // N"), the file is removed and the error text says why. False without a
  // transfer handle.
  bool RetrieveToFile(const std::string& path);
  // The same into the open descriptor |fd|, written from where it stands;
  // on failure what was written stays for the caller to remove.
  bool RetrieveToDescriptor(int fd);

  // |text| escaped for use in an address (libcurl's escaping: every byte
  // but letters, digits and "-._~" as %XX). "" when libcurl fails.
  std::string UrlEncode(const std::string& text) const;

  // Test hook: the rate a file transfer must keep, in place of
  // kMinFileWindowBytes in kMinFileWindowSeconds; 0 bytes for none.
  void set_min_file_rate_for_testing(uint64_t bytes, long seconds) {
    min_window_bytes_ = bytes;
    min_window_seconds_ = seconds;
  }

  // Sets a limit on the whole of the next RetrieveToString, in seconds,
  // in place of the default 120 s; 0 or less keeps the default.
  void set_transfer_timeout_seconds(long seconds) { transfer_timeout_seconds_ = seconds; }

  // Makes a transfer in progress (or the next one) end within about a
  // second with the error text "Transfer stopped.". Any thread.
  void RequestStop() { stop_requested_.store(true); }
  // Makes |*flag| (owned by the caller, outliving the request) work as
  // RequestStop when it becomes true; null for none.
  void set_stop_flag(const std::atomic<bool>* flag) { external_stop_ = flag; }

  // Called on the fetching thread as bytes arrive: received so far and
  // the whole length (0 while unknown).
  typedef std::function<void(int64_t received, int64_t total)> ProgressCallbackType;
  void set_progress(ProgressCallbackType progress) { progress_ = std::move(progress); }

  // The text of the last failure, empty when the last fetch succeeded.
  // Server texts are cut to 200 bytes with control characters replaced;
  // proxy credentials never appear in it.
  const std::string& error_text() const { return error_text_; }

  // False when libcurl could not make a transfer handle: nothing is ever
  // sent by this request.
  bool has_transfer_handle() const { return handle_ != nullptr; }

  // Test hook: while set, constructors behave as when libcurl cannot make a
  // transfer handle. Not for production use; any thread.
  static void SimulateMissingHandleForTesting(bool missing);

 private:
  struct Sink;

  // Performs the transfer into |sink|; fills the error text. The response
  // code is stored in |*status| (0 when none arrived).
  void Execute(Sink* sink, long* status);

  static size_t WriteCallback(char* data, size_t size, size_t count, void* target);
  static int ProgressCallback(void* self, int64_t total, int64_t received, int64_t, int64_t);
  static int PrereqCallback(void* self, char*, char*, int, int);
  bool RedirectStaysOnMachine() const;
  bool Stopped() const;

  CURL* handle_ = nullptr;
  std::string url_;
  std::string ca_bundle_;
  std::string proxy_host_;
  std::string proxy_user_;
  std::string proxy_password_;
  std::string error_text_;
  long transfer_timeout_seconds_ = 0;
  bool secure_seen_ = false;
  bool downgrade_refused_ = false;
  bool plain_refused_ = false;
  uint64_t min_window_bytes_ = kMinFileWindowBytes;
  long min_window_seconds_ = kMinFileWindowSeconds;
  // The sink of the transfer in progress, for the progress callback.
  Sink* sink_ = nullptr;
  std::atomic<bool> stop_requested_{false};
  const std::atomic<bool>* external_stop_ = nullptr;
  ProgressCallbackType progress_;
};

#endif  // UPDATE_HTTP_REQUEST_H_
