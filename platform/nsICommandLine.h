// The command line the runtime hands to its command-line handlers. Flags
// are words of '-' or '--' and a name that begins with a letter; a flag's
// value is the word after it ("-3" is a value). Looking a flag up removes
// what was found, so a later handler does not act on it again.
// User-interface thread only.
#ifndef PLATFORM_NSICOMMANDLINE_H_
#define PLATFORM_NSICOMMANDLINE_H_

#include <cstdint>

#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

#define NS_ICOMMANDLINE_IID                                                        \
  {                                                                                \
    0xfe794d72, 0xb1cd, 0x4af3, { 0x9d, 0x73, 0x62, 0x58, 0x04, 0xce, 0xf1, 0xf7 } \
  }

class nsICommandLine : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICOMMANDLINE_IID)

  // The program's first start, and a later start that hands its command
  // line over to the running program.
  static constexpr uint32_t STATE_INITIAL_LAUNCH = 0;
  static constexpr uint32_t STATE_REMOTE_AUTO = 1;
  static constexpr uint32_t STATE_REMOTE_EXPLICIT = 2;

  // NS_ERROR_NULL_POINTER for a null output.
  NS_IMETHOD GetState(uint32_t* state) = 0;
  // Whether the flag |flag| (without its dashes) is present; found, it is
  // removed. NS_ERROR_NULL_POINTER for a null output.
  NS_IMETHOD HandleFlag(const nsAString& flag, bool case_sensitive, bool* found) = 0;
  // The value after |flag|, both removed; an empty |value| when the flag is
  // absent. NS_ERROR_INVALID_ARG, removing nothing, when the flag is the
  // last word or followed by another flag.
  NS_IMETHOD HandleFlagWithParam(const nsAString& flag, bool case_sensitive, nsAString& value) = 0;
  // Set by a handler that has dealt with the command line, so that the
  // runtime's default handling (and later handlers) leave it alone.
  NS_IMETHOD GetPreventDefault(bool* prevent) = 0;
  NS_IMETHOD SetPreventDefault(bool prevent) = 0;
  // The words still on the line. NS_ERROR_NULL_POINTER for a null output.
  NS_IMETHOD GetLength(int32_t* length) = 0;
  // Word |index|; NS_ERROR_INVALID_ARG out of range.
  NS_IMETHOD GetArgument(int32_t index, nsAString& argument) = 0;
};

#endif  // PLATFORM_NSICOMMANDLINE_H_
