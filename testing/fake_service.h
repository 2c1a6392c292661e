// The loopback stand-in for the advertising service, run as a child process
// for one test: a Python server (fake_service/server.py) that checks every
// SOAP request strictly, answers from a seedable account model, records what
// it received and can be scripted to misbehave (README.md beside it).
//
// Usage:
//   FakeService service;
//   ASSERT_TRUE(service.Start());
//   service.Seed({{"accounts", ...}});
//   ... point the client at service.base_url() ...
//   nlohmann::json requests = service.Requests();
//
// Start and the control calls block; they may be called from any thread,
// but one FakeService is meant to be driven by one test. The destructor stops
// and reaps exactly its own child; the child also exits by itself when this
// process dies.
#ifndef TESTING_FAKE_SERVICE_H_
#define TESTING_FAKE_SERVICE_H_

#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Starts the server over plain HTTP. Returns false, with the reason on
  // standard error, when it is already running, when python3 cannot be
  // started or when the server does not listen within 10 s.
  bool Start();
  // Starts it over HTTPS with a certificate chain and its key (PEM files,
  // see TestCertificates). Returns false as Start does.
  bool StartTls(const std::string& cert_file, const std::string& key_file);
  // Stops the server and reaps it; does nothing when it is not running.
  void Stop();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  int control_port() const { return control_port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT"; empty before Start.
  const std::string& base_url() const { return base_url_; }
  // base_url() + "/api/brovant/v7/" + the service's name.
  std::string ServiceUrl(const std::string& service) const;
  // The namespace the server expects of "ns1" elements.
  static std::string ApiNamespace();

  // The control calls: each returns false (or an empty or null value) when
  // the server is not running or refuses the call; a refusal's reason goes
  // to standard error.
  bool Reset();
  bool Seed(const nlohmann::json& seed);
  // One script entry (an object) or several (an array), queued in order.
  bool Script(const nlohmann::json& entries);
  // Releases that many held calls (-1: all); returns how many, -1 on error.
  int Release(int count = -1);
  // Held calls in flight, -1 on error.
  int HeldCount();
  // Waits until at least `count` calls are held; false on time-out. The
  // default is generous: the sanitizer trees on a loaded machine take
  // seconds to reach a call, and only a failing test waits it out.
  bool WaitHeld(int count, int timeout_ms = 30000);
  // The "Date" response header: a fixed value, none at all, or the clock.
  bool SetDate(const std::string& value);
  bool ClearDate();
  bool UseClockDate();
  // The server clock behind the clock date, which also stamps the change
  // log: from |seconds| since 1970 on, |rate| seconds a real second (0:
  // still); AdvanceClock moves it on. Both turn the clock date on.
  bool SetClock(double seconds, double rate = 1.0);
  bool AdvanceClock(double seconds);
  // An account made by shape (README: counts per level, id bases) in place
  // of the one with its customer id; the id range of each level
  // ({"campaigns": [first, last], ...}), null on error.
  nlohmann::json SeedShape(const nlohmann::json& shape);
  // Another user's changes ({"customer_id": n, "changes": [...]}), all or
  // none.
  bool Mutate(const nlohmann::json& changes);
  // The change log (an array), null on error.
  nlohmann::json ChangeLog();
  // {"gzip_responses": true} compresses answers for clients that accept it;
  // {"record_bodies": false} keeps requests' bodies out of the records;
  // {"connect_delay_ms": n} delays each new connection before its
  // handshake (or first request); {"close_connections": true} answers
  // every call with "Connection: close" and closes after it.
  bool SetOptions(const nlohmann::json& options);
  // The connections accepted and TLS handshakes completed since the start,
  // the last Reset or ResetConnections ({"connections": n, "handshakes":
  // n}), null on error.
  nlohmann::json Connections();
  bool ResetConnections();
  // The recorded requests (an array), null on error.
  nlohmann::json Requests();
  bool ClearRequests();
  // The account model as it stands (seed form), null on error.
  nlohmann::json Model();

  // Any control call: `method path` with a JSON body; the reply's JSON goes
  // to *reply when given. True when the server answered 200.
  bool Control(const std::string& method, const std::string& path, const nlohmann::json& body,
               nlohmann::json* reply);

 private:
  bool Launch(const std::string& cert_file, const std::string& key_file);
  bool WaitForPorts();

  pid_t pid_ = -1;
  int port_ = 0;
  int control_port_ = 0;
  std::string dir_;
  std::string base_url_;
};

#endif  // TESTING_FAKE_SERVICE_H_
