/*
 * Answers with the name a test has set, else asks the portable runtime on each call.
 */
#include "platform/system_name.h"

#include "platform/nspr.h"

namespace {

// Separate from the name so that a test can set an empty one too.
bool g_overridden = false;
std::string g_name;

}  // namespace

std::string SystemName::Get() {
  if (g_overridden) return g_name;
  char buffer[256] = {0};
  if (PR_GetSystemInfo(PR_SI_SYSNAME, buffer, sizeof buffer) != PR_SUCCESS) return std::string();
  return buffer;
}

void SystemName::SetForTesting(const std::string& name) {
  g_name = name;
  g_overridden = true;
}

void SystemName::Reset() {
  g_overridden = false;
  g_name.clear();
}
