// Shared by the update tests: a private scratch folder, the loopback test
// service's file face, and HTTPS certificates made at test time.
#ifndef UPDATE_TESTS_UPDATE_TEST_SUPPORT_H_
#define UPDATE_TESTS_UPDATE_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/fake_service.h"
#include "testing/test_certificates.h"

namespace update_test {

// A folder of its own under the test temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string base = ::testing::TempDir() + "update_XXXXXX";
    if (mkdtemp(&base[0])) path_ = base;
  }
  ~ScratchDir() {
    if (!path_.empty()) {
      std::string command = "rm -rf '" + path_ + "'";
      if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
    }
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Publishes one file (or several) on the service's file face.
inline bool Publish(FakeService* service, const nlohmann::json& entries) {
  return service->Control("POST", "/files", entries, nullptr);
}

// The recorded GETs of the file face.
inline nlohmann::json FileRequests(FakeService* service) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& record : service->Requests()) {
    if (record.value("face", "") == "files") out.push_back(record);
  }
  return out;
}

// The value of header |name| (case-insensitive) in a record, "" when absent.
inline std::string HeaderOf(const nlohmann::json& record, const std::string& name) {
  for (const auto& pair : record["headers"]) {
    if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) {
      return pair[1].get<std::string>();
    }
  }
  return std::string();
}

}  // namespace update_test

#endif  // UPDATE_TESTS_UPDATE_TEST_SUPPORT_H_
