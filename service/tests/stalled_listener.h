// A loopback listener that never answers, to hold a call in its connect
// (a full backlog: new connections wait in SYN_SENT), in its TLS handshake
// or in sending a large request (accepted, never read).
#ifndef SERVICE_TESTS_STALLED_LISTENER_H_
#define SERVICE_TESTS_STALLED_LISTENER_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace service_test {

class StalledListener {
 public:
  StalledListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // A small receive buffer (the accepted connections inherit it), so that
    // a large request soon fills the connection while nobody reads.
    const int small = 4096;
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 0) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~StalledListener() {
    for (int fd : held_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

  int port() const { return port_; }
  std::string url(const char* scheme, const char* host = "127.0.0.1") const {
    return std::string(scheme) + "://" + host + ":" + std::to_string(port_);
  }

  // Connects (and never accepts) until a connection stays in SYN_SENT:
  // from then on every new connection to the port waits there.
  bool FillBacklog() {
    for (int i = 0; i < 8; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      struct sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port_));
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      held_.push_back(fd);
      struct pollfd wait = {fd, POLLOUT, 0};
      if (::poll(&wait, 1, 300) == 0) return true;
    }
    return false;
  }

  // Accepts one connection within |timeout_ms| and keeps it open unanswered.
  bool AcceptOne(int timeout_ms) {
    struct pollfd wait = {fd_, POLLIN, 0};
    if (::poll(&wait, 1, timeout_ms) != 1) return false;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    held_.push_back(fd);
    return true;
  }

  // The bytes that arrived on the accepted connections, unread.
  size_t Unread() const {
    size_t total = 0;
    for (int fd : held_) {
      int pending = 0;
      if (::ioctl(fd, FIONREAD, &pending) == 0 && pending > 0) total += pending;
    }
    return total;
  }

  // Waits until |count| connections to the port are in SYN_SENT, as the
  // kernel's table of TCP sockets shows them.
  bool WaitSynSent(size_t count, int timeout_ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char remote[16];
    std::snprintf(remote, sizeof(remote), "0100007F:%04X", port_);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream table("/proc/net/tcp");
      std::string line;
      size_t found = 0;
      while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        if (peer == remote && state == "02") ++found;
      }
      if (found >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> held_;
};

}  // namespace service_test

#endif  // SERVICE_TESTS_STALLED_LISTENER_H_
