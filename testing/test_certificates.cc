/*
 * Runs a Python script in a child process, waits for it, and then fills in the paths where the
 * certificates and keys are expected. The script's exit status decides success; the files
 * themselves are not looked at here.
 */
#include "testing/test_certificates.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool TestCertificates::Create(const std::string& dir, TestCertificates* out) {
  *out = TestCertificates();
  out->dir = dir;
  std::vector<std::string> args = {RYX_PYTHON3, "-B", RYX_MAKE_CERTS_SCRIPT, dir};
  // Holds pointers into `args`, which must stay unchanged until execv. Building it before the fork
  // spares the child any allocation, which could block if another thread held the allocator's
  // lock.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    fprintf(stderr, "TestCertificates: fork: %s\n", strerror(errno));
    return false;
  }
  if (pid == 0) {
    // Only the standard streams go to the child: a copy of a test's client
    // socket kept open there would hide that the test closed it.
    close_range(3, ~0U, 0);
    execv(argv[0], argv.data());
    // Reached only when execv fails; the parent then sees a nonzero exit status.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "TestCertificates: make_certs.py failed (status %d)\n", status);
    return false;
  }
  out->ca_cert = dir + "/ca.pem";
  out->server_cert = dir + "/server.pem";
  out->server_key = dir + "/server.key";
  out->expired_cert = dir + "/expired.pem";
  out->expired_key = dir + "/expired.key";
  out->wrong_host_cert = dir + "/wronghost.pem";
  out->wrong_host_key = dir + "/wronghost.key";
  out->other_ca_cert = dir + "/other_ca.pem";
  return true;
}
