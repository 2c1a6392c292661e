// Certificates for HTTPS tests, made at test time with the openssl command
// (fake_service/make_certs.py): a test CA, a server certificate for
// 127.0.0.1 and localhost signed by it, an expired one, one for a wrong host
// name, and a second CA that signed none of them.
//
// Create blocks for well under a second; any thread may call it.
#ifndef TESTING_TEST_CERTIFICATES_H_
#define TESTING_TEST_CERTIFICATES_H_

#include <string>

struct TestCertificates {
  std::string dir;
  std::string ca_cert;
  std::string server_cert, server_key;
  std::string expired_cert, expired_key;
  std::string wrong_host_cert, wrong_host_key;
  std::string other_ca_cert;

  // Makes the set in the existing directory `dir`. Returns false, with
  // openssl's message on standard error, when a step fails; *out then holds
  // only the directory.
  static bool Create(const std::string& dir, TestCertificates* out);
};

#endif  // TESTING_TEST_CERTIFICATES_H_
