// Limits of the service call retry loop and the proxies' adaptive back-off.
#ifndef SERVICE_PROXY_CONSTANTS_H_
#define SERVICE_PROXY_CONSTANTS_H_

class ProxyConstants {
 public:
  // The back-off sleep after a "slow down" answer starts here and doubles
  // up to the ceiling.
  static constexpr int kMinSleepMs = 500;
  static constexpr int kMaxSleepMs = 8000;
  // Failures are retried only within this time of the loop's start or of
  // its last back-off sleep.
  static constexpr int kMaxCallTime = 60000;
  // Logins after an expired ticket within one call; a service that keeps
  // refusing fresh tickets ends the call instead of looping.
  static constexpr int kMaxTicketRefreshes = 2;

  // Socket time-outs of every service context, in seconds. Generous enough
  // for the largest download response over a slow line, short enough that a
  // dead service cannot hold a call forever.
  static constexpr int kConnectTimeoutSec = 30;
  static constexpr int kHandshakeTimeoutSec = 30;
  static constexpr int kSendTimeoutSec = 120;
  static constexpr int kReceiveTimeoutSec = 300;
  static constexpr int kTransferTimeoutSec = 1800;

  // Bounds of an answer, far above what any account's answer holds (a
  // download's largest, criteria of 20 ad groups, stays below a tenth of
  // it; the service takes texts of at most a few thousand characters), so
  // that a broken or hostile answer cannot take the memory of the machine:
  // a call whose answer passes one fails as an answer that could not be
  // read.
  static constexpr unsigned long long kMaxAnswerBytes = 128ull << 20;
  static constexpr long kMaxTextLength = 65536;

  // How long a thread keeps a connection idle for its next call. Below the
  // keep-alive time-outs of common servers (5 s and more), so that a
  // request never meets a connection that the server is just closing.
  static constexpr int kKeepIdleMs = 3000;
};

#endif  // SERVICE_PROXY_CONSTANTS_H_
