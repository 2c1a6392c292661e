/*
 * Runs the test server as a child process and drives it over a second, control port. Launch makes
 * a temporary directory, forks and waits until the server has written both port numbers there;
 * Stop ends the child and removes the directory. The methods for seeding, scripting, clocks and
 * records are thin wrappers that go through Control, which sends one JSON request and reads one
 * JSON reply. They all depend on the process id and control port that a successful start leaves
 * behind.
 */
#include "testing/fake_service.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "testing/http_test_client.h"

namespace {

// Both limits are counted in sleeps of 10 ms, not measured on a clock, so a loaded machine can
// wait longer than they say.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

void SleepMs(int ms) {
  // Whole seconds and the rest in nanoseconds: 1500 ms gives 1 s and 500000000 ns. A signal can
  // end the sleep early, which only shortens one polling step.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// The number in a port file, or 0 while the file is not complete.
int ReadPortFile(const std::string& path) {
  std::ifstream in(path);
  int port = 0;
  // A missing file, an empty one and one without a number fail the read alike, and 0 tells the
  // caller to try again.
  if (!(in >> port)) return 0;
  return port;
}

}  // namespace

FakeService::FakeService() = default;

FakeService::~FakeService() { Stop(); }

bool FakeService::Start() { return Launch(std::string(), std::string()); }

bool FakeService::StartTls(const std::string& cert_file, const std::string& key_file) {
  // Launch takes an empty certificate path to mean plain HTTP, so without this check a missing
  // path would start an unencrypted server.
  if (cert_file.empty() || key_file.empty()) {
    fprintf(stderr, "FakeService: StartTls needs a certificate and a key\n");
    return false;
  }
  return Launch(cert_file, key_file);
}

std::string FakeService::ApiNamespace() {
  // An identifier that is compared as text, so it says https even when the server is reached over
  // plain HTTP.
  return std::string("https://") + RYX_SERVICE_HOST + "/api/brovant/v7";
}

std::string FakeService::ServiceUrl(const std::string& service) const {
  return base_url_ + "/api/brovant/v7/" + service;
}

bool FakeService::Launch(const std::string& cert_file, const std::string& key_file) {
  if (pid_ > 0) {
    fprintf(stderr, "FakeService: already running\n");
    return false;
  }
  std::string tmpl = ::testing::TempDir() + "fake_service_XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable, NUL-terminated
  // copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    fprintf(stderr, "FakeService: mkdtemp: %s\n", strerror(errno));
    return false;
  }
  // Kept in the member at once, so that Stop can remove the directory even when no child was
  // started.
  dir_ = buf.data();
  std::string port_file = dir_ + "/port";
  std::string control_file = dir_ + "/control_port";

  // Everything the child needs is built before fork: after it, only exec.
  std::vector<std::string> args = {
      RYX_PYTHON3,           "-B",         RYX_FAKE_SERVICE_SCRIPT, "--port-file",   port_file,
      "--control-port-file", control_file, "--service-host",        RYX_SERVICE_HOST};
  if (!cert_file.empty()) {
    args.insert(args.end(), {"--tls-cert", cert_file, "--tls-key", key_file});
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change from here on; that is why
  // the TLS options are added first.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    fprintf(stderr, "FakeService: fork: %s\n", strerror(errno));
    return false;
  }
  if (pid == 0) {
    // Only the standard streams go to the child: a copy of a test's client
    // socket kept open there would hide that the test closed it.
    close_range(3, ~0U, 0);
    execv(argv[0], argv.data());
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and WaitForPorts sees the child's end at once.
    _exit(127);
  }
  pid_ = pid;
  // Ends at the colon until the port is known; Stop clears it again if the start fails.
  base_url_ = std::string(cert_file.empty() ? "http" : "https") + "://127.0.0.1:";
  if (!WaitForPorts()) {
    Stop();
    return false;
  }
  base_url_ += std::to_string(port_);
  return true;
}

bool FakeService::WaitForPorts() {
  for (int waited = 0; waited < kStartTimeoutMs; waited += 10) {
    int status = 0;
    // Checked before the files in each round, so a server that dies early is reported at once and
    // not after the full wait. This call also reaps the child, and pid_ is reset so that Stop does
    // not signal a number the system may have reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      fprintf(stderr, "FakeService: the server exited at start (status %d)\n", status);
      pid_ = -1;
      return false;
    }
    port_ = ReadPortFile(dir_ + "/port");
    control_port_ = ReadPortFile(dir_ + "/control_port");
    // The two files appear independently, so one port alone is not enough.
    if (port_ > 0 && control_port_ > 0) return true;
    SleepMs(10);
  }
  fprintf(stderr, "FakeService: the server did not listen within %d ms\n", kStartTimeoutMs);
  return false;
}

// Can be called in any state and more than once: the process and the directory are each handled
// only if present. A failed start relies on this, as the child may already be gone while the
// directory remains.
void FakeService::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool reaped = false;
    for (int waited = 0; waited < kStopTimeoutMs; waited += 10) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      // ECHILD means there is no such child left to wait for, which counts as stopped.
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        reaped = true;
        break;
      }
      SleepMs(10);
    }
    if (!reaped) {
      // SIGKILL cannot be caught or ignored, so the wait after it may block without a limit.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    // rmdir removes only an empty directory, so the two port files go first; either may be missing
    // after a failed start.
    unlink((dir_ + "/port").c_str());
    unlink((dir_ + "/control_port").c_str());
    rmdir(dir_.c_str());
    dir_.clear();
  }
  port_ = control_port_ = 0;
  base_url_.clear();
}

bool FakeService::Control(const std::string& method, const std::string& path,
                          const nlohmann::json& body, nlohmann::json* reply) {
  if (pid_ <= 0) {
    fprintf(stderr, "FakeService: not running\n");
    return false;
  }
  HttpTestResponse response;
  // A null body is sent as empty text, not as the word "null".
  std::string text = body.is_null() ? std::string() : body.dump();
  if (!HttpTestClient::Send(control_port_, method, path, {{"Content-Type", "application/json"}},
                            text, &response)) {
    return false;
  }
  // With exceptions off, bad JSON gives a discarded value. That is tested only after the status,
  // so a refusal in plain text is still printed with its code and message.
  nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
  if (response.status != 200) {
    fprintf(stderr, "FakeService: %s %s: %d %s\n", method.c_str(), path.c_str(), response.status,
            response.body.c_str());
    return false;
  }
  if (parsed.is_discarded()) {
    fprintf(stderr, "FakeService: %s %s: reply is not JSON\n", method.c_str(), path.c_str());
    return false;
  }
  if (reply) *reply = std::move(parsed);
  return true;
}

// The first nullptr becomes a JSON null, meaning no body; the second says that the reply is not
// wanted.
bool FakeService::Reset() { return Control("POST", "/reset", nullptr, nullptr); }

bool FakeService::Seed(const nlohmann::json& seed) {
  return Control("POST", "/seed", seed, nullptr);
}

bool FakeService::Script(const nlohmann::json& entries) {
  return Control("POST", "/script", entries, nullptr);
}

int FakeService::Release(int count) {
  nlohmann::json reply;
  if (!Control("POST", "/release", {{"count", count}}, &reply)) return -1;
  // A reply without the field gives -1 too, the same as a failed call.
  return reply.value("released", -1);
}

int FakeService::HeldCount() {
  nlohmann::json reply;
  if (!Control("GET", "/held", nullptr, &reply)) return -1;
  return reply.value("held", -1);
}

bool FakeService::WaitHeld(int count, int timeout_ms) {
  nlohmann::json reply;
  // The waiting happens in the server: this one request stays open until enough calls are held or
  // the time is up. False can therefore mean a time-out or a failed call.
  if (!Control("POST", "/wait_held", {{"count", count}, {"timeout_ms", timeout_ms}}, &reply)) {
    return false;
  }
  return reply.value("ok", false);
}

bool FakeService::SetDate(const std::string& value) {
  return Control("POST", "/date", {{"date", value}}, nullptr);
}

// The same path serves every date mode: null drops the header, "auto" follows the clock, and other
// text is sent as given.
bool FakeService::ClearDate() { return Control("POST", "/date", {{"date", nullptr}}, nullptr); }

bool FakeService::UseClockDate() { return Control("POST", "/date", {{"date", "auto"}}, nullptr); }

bool FakeService::SetClock(double seconds, double rate) {
  return Control("POST", "/date", {{"clock", seconds}, {"rate", rate}}, nullptr);
}

bool FakeService::AdvanceClock(double seconds) {
  return Control("POST", "/date", {{"advance", seconds}}, nullptr);
}

nlohmann::json FakeService::SeedShape(const nlohmann::json& shape) {
  nlohmann::json reply;
  if (!Control("POST", "/seed_shape", shape, &reply)) return nullptr;
  // Indexing adds a null entry when the key is missing, so the caller gets null then as well.
  return reply["ids"];
}

bool FakeService::Mutate(const nlohmann::json& changes) {
  return Control("POST", "/mutate", changes, nullptr);
}

nlohmann::json FakeService::ChangeLog() {
  nlohmann::json reply;
  if (!Control("GET", "/changes", nullptr, &reply)) return nullptr;
  return reply;
}

bool FakeService::SetOptions(const nlohmann::json& options) {
  return Control("POST", "/options", options, nullptr);
}

nlohmann::json FakeService::Requests() {
  nlohmann::json reply;
  if (!Control("GET", "/requests", nullptr, &reply)) return nullptr;
  return reply;
}

bool FakeService::ClearRequests() { return Control("POST", "/requests/clear", nullptr, nullptr); }

nlohmann::json FakeService::Connections() {
  nlohmann::json reply;
  if (!Control("GET", "/connections", nullptr, &reply)) return nullptr;
  return reply;
}

bool FakeService::ResetConnections() {
  return Control("POST", "/connections/reset", nullptr, nullptr);
}

nlohmann::json FakeService::Model() {
  nlohmann::json reply;
  if (!Control("GET", "/model", nullptr, &reply)) return nullptr;
  return reply;
}
