// One finding of the service in local terms: which item of the request it
// concerns, the local validation code it becomes, and the policy detail.
// Plain data; any thread.
#ifndef UPLOAD_VIOLATION_INFO_H_
#define UPLOAD_VIOLATION_INFO_H_

#include <cstdint>
#include <string>

struct ViolationInfo {
  // Position of the item in the request's list.
  int32_t index = -1;
  // Local validation code; -1 when the finding has no translation.
  int32_t code = -1;
  // The service's detail for policy codes, else empty.
  std::string text;
};

#endif  // UPLOAD_VIOLATION_INFO_H_
