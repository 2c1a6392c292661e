// Basic types and result codes of the component runtime stand-in.
//
// Scriptable methods return nsresult. The numeric values are those the user
// interface's scripts compare against, so they must not change.
#ifndef PLATFORM_NSCORE_H_
#define PLATFORM_NSCORE_H_

#include <cstdint>

#include <prtypes.h>

// UTF-16 code units are char16_t throughout, so that std::u16string and
// u"" literals serve as the runtime's wide strings. The build defines
// __PRUNICHAR__ so that NSPR leaves the choice to us.
typedef char16_t PRUnichar;

typedef uint32_t nsresult;
typedef uint32_t nsrefcnt;

#define NS_IMETHOD virtual nsresult
#define NS_IMETHOD_(type) virtual type
#define NS_IMETHODIMP nsresult
#define NS_IMETHODIMP_(type) type

#define NS_FAILED(rv) (((rv)&0x80000000u) != 0)
#define NS_SUCCEEDED(rv) (((rv)&0x80000000u) == 0)

// Error modules: the runtime's codes are (1 << 31) | ((module + 0x45) << 16) | code.
#define NS_ERROR_MODULE_BASE_OFFSET 0x45
#define NS_ERROR_GENERATE_FAILURE(module, code)                                                  \
  (static_cast<nsresult>((1u << 31) |                                                            \
                         ((static_cast<uint32_t>(module) + NS_ERROR_MODULE_BASE_OFFSET) << 16) | \
                         static_cast<uint32_t>(code)))

constexpr nsresult NS_OK = 0;
constexpr nsresult NS_ERROR_NOT_IMPLEMENTED = 0x80004001u;
constexpr nsresult NS_ERROR_NO_INTERFACE = 0x80004002u;
constexpr nsresult NS_ERROR_NULL_POINTER = 0x80004003u;
constexpr nsresult NS_ERROR_ABORT = 0x80004004u;
constexpr nsresult NS_ERROR_FAILURE = 0x80004005u;
constexpr nsresult NS_ERROR_UNEXPECTED = 0x8000FFFFu;
constexpr nsresult NS_ERROR_OUT_OF_MEMORY = 0x8007000Eu;
constexpr nsresult NS_ERROR_INVALID_ARG = 0x80070057u;
constexpr nsresult NS_ERROR_NO_AGGREGATION = 0x80040110u;
constexpr nsresult NS_ERROR_NOT_AVAILABLE = 0x80040111u;
constexpr nsresult NS_ERROR_FACTORY_NOT_REGISTERED = 0x80040154u;
constexpr nsresult NS_ERROR_NOT_INITIALIZED = 0xC1F30001u;
constexpr nsresult NS_ERROR_ALREADY_INITIALIZED = 0xC1F30002u;
constexpr nsresult NS_ERROR_FILE_NOT_FOUND = 0x80520012u;
constexpr nsresult NS_ERROR_FILE_CORRUPTED = 0x8052000Bu;
constexpr nsresult NS_ERROR_FILE_ALREADY_EXISTS = 0x80520008u;
constexpr nsresult NS_ERROR_FILE_TOO_BIG = 0x8052000Au;
constexpr nsresult NS_ERROR_FILE_NO_DEVICE_SPACE = 0x80520010u;

// The program's own error module; its texts live in the user interface's
// error-message bundle.
constexpr uint32_t NS_ERROR_MODULE_RYX = 200;

// 0x810D0000 plus |code|.
constexpr nsresult NS_ERROR_GENERATE_RYX(uint32_t code) {
  return NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_RYX, code);
}

// True when |rv| is one of the program's own module-200 results.
constexpr bool NS_IS_RYX_ERROR(nsresult rv) {
  return (rv & 0xFFFF0000u) == NS_ERROR_GENERATE_RYX(0);
}

#endif  // PLATFORM_NSCORE_H_
