// The command line of one launch, for the command-line handlers. Flags are
// compared case-insensitively unless a caller asks otherwise. User-interface
// thread only.
#ifndef PLATFORM_COMMAND_LINE_H_
#define PLATFORM_COMMAND_LINE_H_

#include <vector>

#include "platform/nsICommandLine.h"

class CommandLine : public nsICommandLine {
  NS_DECL_ISUPPORTS

 public:
  // |arguments| are the words after the program's name.
  CommandLine(std::vector<nsString> arguments, uint32_t state);

  NS_IMETHOD GetState(uint32_t* state) override;
  NS_IMETHOD HandleFlag(const nsAString& flag, bool case_sensitive, bool* found) override;
  NS_IMETHOD HandleFlagWithParam(const nsAString& flag, bool case_sensitive,
                                 nsAString& value) override;
  NS_IMETHOD GetPreventDefault(bool* prevent) override;
  NS_IMETHOD SetPreventDefault(bool prevent) override;
  NS_IMETHOD GetLength(int32_t* length) override;
  NS_IMETHOD GetArgument(int32_t index, nsAString& argument) override;

  // Runs every handler of the category "command-line-handler", in entry
  // order, until one fails or sets prevent-default. Returns the first
  // failure, NS_OK otherwise; a handler that cannot be had is passed over.
  nsresult Run();

 private:
  ~CommandLine() override = default;
  // The index of the first word that is |flag| with one or two dashes, or -1.
  int32_t Find(const nsAString& flag, bool case_sensitive) const;

  std::vector<nsString> arguments_;
  uint32_t state_;
  bool prevent_default_ = false;
};

#endif  // PLATFORM_COMMAND_LINE_H_
