// The update watcher: one background thread per process that checks the
// update server every period and, as its callback decides, downloads,
// verifies and installs an update and makes the application quit.
//
// The thread is joinable: Stop (called by the callback's owner before it
// goes away) wakes a pause, ends a transfer within about a second, aborts
// a dialog the watcher waits for and joins the thread.
//
// LaunchUpdateWatcher and Stop are called on the user-interface thread;
// the callback is called on the watcher thread.
#ifndef UPDATE_NSPR_BASED_AUTO_UPDATE_H_
#define UPDATE_NSPR_BASED_AUTO_UPDATE_H_

#include <cstdint>
#include <string>

#include "platform/nspr.h"

class NsprBasedAutoUpdate {
 public:
  // What the watcher asks of the application; each answer decides the
  // next step (see WatchForUpdates). Called on the watcher thread.
  class CallbackInterface {
   public:
    virtual ~CallbackInterface() = default;
    // An update was announced: true downloads it.
    virtual bool OnUpdateAvailable() = 0;
    // It was downloaded and verified: true installs it.
    virtual bool OnDownloadComplete() = 0;
    // The check failed: true keeps watching.
    virtual bool OnErrorDuringCheck() = 0;
    // The download failed: true keeps watching.
    virtual bool OnErrorDuringDownload() = 0;
    // The key could not be read or the signature is invalid: true makes
    // the application quit. The watcher ends either way.
    virtual bool OnErrorDuringVerify() = 0;
    // Starting the installer or the quit failed: true goes on.
    virtual bool OnErrorDuringExecute() = 0;
  };

  // Time as the watcher sees it; tests put their own in place.
  class Clock {
   public:
    virtual ~Clock() = default;
    // Microseconds since the epoch.
    virtual int64_t NowMicros() = 0;
    // Sleeps |micros|. The system's clock wakes early when the watcher
    // is stopped.
    virtual void Sleep(int64_t micros) = 0;
  };

  // The watcher's settings, made once before its thread starts.
  struct Watcher {
    std::string check_url;
    int period = 0;
    std::string ca_bundle;
    std::string proxy;
    CallbackInterface* callback = nullptr;
  };

  // The shortest period between two checks, whatever the settings say.
  static constexpr int kMinimumPeriodSeconds = 60;

  // Starts the watcher thread for |check_url| every |period| seconds (at
  // least kMinimumPeriodSeconds). False when a watcher was already started
  // in this process, when the directory service has no "resource:app"
  // (the key file "rsa.pub" is read there) or when the thread cannot be
  // created.
  static bool LaunchUpdateWatcher(const std::string& check_url, int period,
                                  const std::string& ca_bundle, const std::string& proxy,
                                  CallbackInterface* callback);

  // Ends the watcher whose callback is |callback| and waits for its thread;
  // does nothing when no such watcher runs. No watcher can be started
  // afterwards in this process.
  static void Stop(CallbackInterface* callback);

  // True once the watcher thread has returned by itself or been stopped.
  static bool HasEnded();

  // The watcher's settings, null before one was started.
  static const Watcher* watcher() { return singleton_; }
  // The key file the watcher reads.
  static const std::string& rsa_file() { return rsa_file_; }

  // Tests: the clock the next watcher uses (not owned; null for the
  // system's), and forgetting a stopped watcher so another may start.
  static void SetClockForTesting(Clock* clock);
  static void ResetForTesting();

 private:
  static void WatchForUpdates(void* unused);
  // Sleeps |seconds| in steps of a hundredth (at least one second),
  // printing "NOW SNOOZE" before each. Returns early when stopping.
  static void Pause(int seconds);
  // Asks the application to quit (eForceQuit) on the user-interface
  // thread. False when the service, its proxy or the quit failed.
  static bool QuitApplication(bool announce);
  static bool Stopping();

  static Watcher* singleton_;
  static PRThread* worker_thread_;
  static std::string rsa_file_;
};

#endif  // UPDATE_NSPR_BASED_AUTO_UPDATE_H_
