// The operating system's name as the portable runtime reports it
// ("Linux", "Darwin", "Windows_NT"), with a way for tests to set it.
#ifndef PLATFORM_SYSTEM_NAME_H_
#define PLATFORM_SYSTEM_NAME_H_

#include <string>

class SystemName {
 public:
  // The name set by SetForTesting, else PR_GetSystemInfo's system name;
  // "" when the runtime cannot tell. Any thread.
  static std::string Get();
  // Makes Get return |name| until Reset. Tests only; not while another
  // thread calls Get.
  static void SetForTesting(const std::string& name);
  static void Reset();
};

#endif  // PLATFORM_SYSTEM_NAME_H_
