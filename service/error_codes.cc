/*
 * Reduces the outcome of a service call to one result code. The runtime's status is sorted first;
 * only a fault with the service's detail goes on to the fault-code map, which has to be filled
 * from the table beforehand. The retry loop and the upload then decide by the resulting code.
 */
#include "service/error_codes.h"

#include <stdsoap2.h>

#include "bindings/fault_detail.h"

// No canonical code is itself a key here, so a single lookup is enough. A key must stay unique,
// since Init would let the later row win.
const int ErrorCodes::error_table[ErrorCodes::kErrorTableSize][2] = {
    {21, 0},   {126, 0},  {2, 1},    {3, 1},     {6, 1},    {8, 1},    {12, 1},   {13, 1},
    {15, 1},   {19, 1},   {20, 1},   {22, 1},    {23, 1},   {24, 1},   {25, 1},   {26, 1},
    {27, 1},   {28, 1},   {29, 1},   {30, 1},    {31, 1},   {33, 1},   {38, 1},   {39, 1},
    {41, 1},   {44, 1},   {45, 1},   {64, 1},    {72, 1},   {73, 1},   {83, 1},   {88, 1},
    {90, 1},   {91, 1},   {94, 1},   {110, 1},   {115, 1},  {116, 1},  {125, 1},  {131, 1},
    {32, 18},  {40, 18},  {112, 18}, {127, 18},  {128, 18}, {109, 42}, {114, 42}, {117, 42},
    {118, 42}, {119, 42}, {129, 42}, {130, 42},  {47, 46},  {48, 46},  {49, 46},  {50, 46},
    {51, 46},  {52, 46},  {53, 46},  {54, 46},   {96, 95},  {97, 95},  {98, 95},  {99, 95},
    {100, 95}, {101, 95}, {102, 95}, {103, 95},  {104, 95}, {105, 95}, {57, 56},  {77, 76},
    {78, 76},  {79, 76},  {80, 75},  {107, 106},
};

std::map<int, int>& ErrorCodes::error_map() {
  // Built on first use, so it does not depend on the order in which static objects are
  // constructed.
  static std::map<int, int> map;
  return map;
}

void ErrorCodes::Init() {
  for (const auto& pair : error_table) error_map()[pair[0]] = pair[1];
}

int ErrorCodes::CanonicalizeFaultCode(int fault_code) {
  if (fault_code > kMaxServiceCode) return kUnknownFault;
  const std::map<int, int>& map = error_map();
  // find, unlike operator[], inserts nothing on a miss, which lets threads read the map together
  // without a lock.
  auto it = map.find(fault_code);
  return it == map.end() ? fault_code : it->second;
}

int ErrorCodes::TranslateSoapResult(int status, const struct soap* soap) {
  switch (status) {
    case SOAP_OK: return kSuccess;
    case SOAP_FAULT: {
      const ns1__ApiException* exception = FaultApiException(soap);
      return exception ? CanonicalizeFaultCode(exception->code) : kSoapFailure;
    }
    // SOAP_EOF is EOF, usually -1, so the -1 that ProxyWrapper::Call starts with also lands here
    // when RegisterSoap refuses the context.
    case SOAP_EOF:
    case SOAP_TCP_ERROR:
    case kProxyAuthenticationRequired: return kConnectionFailure;
    default: return kSoapFailure;
  }
}

// Expects a canonicalized code: raw fault 2 gives false, but its canonical code 1 gives true.
bool ErrorCodes::PostBailout(int code) {
  switch (code) {
    case 1:
    case 4:
    case 9:
    case 17:
    case 42:
    case 43:
    case 58:
    case 62:
    case 63:
    case 65:
    case 66:
    case 67:
    case 84:
    case 85:
    case 86:
    case 87:
    case 89:
    case 108:
    case 199:
    case 200:
    case 201:
    case 202: return true;
    // The store's own failures stop a run as the unreadable answer did when
    // they were told as one.
    case kStoreFailure:
    case kStoreDiskFull:
    case kStoreReadOnly:
    case kStoreBusy:
    case kStoreDamaged: return true;
    default: return false;
  }
}
