/*
 * Holds the words of a launch and lets handlers use up the flags among them. Run reads the
 * handlers' contract IDs from the category manager and passes this object to one handler after
 * another. HandleFlag and HandleFlagWithParam erase what they match, so later handlers see only
 * the words left. Erasing also shifts the words behind, so an index for GetArgument holds only
 * until the next flag is taken.
 */
#include "platform/command_line.h"

#include "platform/nsCOMPtr.h"
#include "platform/nsICategoryManager.h"
#include "platform/nsICommandLineHandler.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

// The flag name of |word|, or empty when it is no flag. A flag's name
// begins with a letter, so that "-3" passes as a value.
nsString FlagName(const nsString& word) {
  // At most two dashes are stripped: "-new" and "--new" both give "new", while "---new" gives
  // nothing, as its third dash is no letter.
  size_t dashes = 0;
  while (dashes < 2 && dashes < word.size() && word[dashes] == u'-') ++dashes;
  if (dashes == 0 || dashes == word.size()) return nsString();
  char16_t first = word[dashes];
  bool letter = (first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z');
  return letter ? nsString(word.substr(dashes)) : nsString();
}

}  // namespace

NS_IMPL_QUERY_INTERFACE(CommandLine, nsICommandLine)

CommandLine::CommandLine(std::vector<nsString> arguments, uint32_t state)
    : arguments_(std::move(arguments)), state_(state) {}

int32_t CommandLine::Find(const nsAString& flag, bool case_sensitive) const {
  for (size_t i = 0; i < arguments_.size(); ++i) {
    nsString name = FlagName(arguments_[i]);
    // Plain words have an empty name, so without this test an empty |flag| would match the first
    // of them.
    if (name.empty()) continue;
    bool same =
        case_sensitive ? name == flag : nsCaseInsensitiveStringComparator()(name, flag) == 0;
    if (same) return static_cast<int32_t>(i);
  }
  return -1;
}

NS_IMETHODIMP CommandLine::GetState(uint32_t* state) {
  if (!state) return NS_ERROR_NULL_POINTER;
  *state = state_;
  return NS_OK;
}

NS_IMETHODIMP CommandLine::HandleFlag(const nsAString& flag, bool case_sensitive, bool* found) {
  if (!found) return NS_ERROR_NULL_POINTER;
  int32_t index = Find(flag, case_sensitive);
  *found = index >= 0;
  if (index >= 0) arguments_.erase(arguments_.begin() + index);
  return NS_OK;
}

NS_IMETHODIMP CommandLine::HandleFlagWithParam(const nsAString& flag, bool case_sensitive,
                                               nsAString& value) {
  value.Truncate();
  int32_t index = Find(flag, case_sensitive);
  // An absent flag is no error: the caller gets NS_OK and an empty |value|.
  if (index < 0) return NS_OK;
  size_t next = static_cast<size_t>(index) + 1;
  // "-width -3" gives "-3", but "-width -height" or a final "-width" fails, and the words then
  // stay in the list.
  if (next >= arguments_.size() || !FlagName(arguments_[next]).empty()) {
    return NS_ERROR_INVALID_ARG;
  }
  value = arguments_[next];
  // The end of the range is exclusive: a flag at index 1 takes words 1 and 2 with it.
  arguments_.erase(arguments_.begin() + index, arguments_.begin() + index + 2);
  return NS_OK;
}

NS_IMETHODIMP CommandLine::GetPreventDefault(bool* prevent) {
  if (!prevent) return NS_ERROR_NULL_POINTER;
  *prevent = prevent_default_;
  return NS_OK;
}

NS_IMETHODIMP CommandLine::SetPreventDefault(bool prevent) {
  prevent_default_ = prevent;
  return NS_OK;
}

NS_IMETHODIMP CommandLine::GetLength(int32_t* length) {
  if (!length) return NS_ERROR_NULL_POINTER;
  *length = static_cast<int32_t>(arguments_.size());
  return NS_OK;
}

NS_IMETHODIMP CommandLine::GetArgument(int32_t index, nsAString& argument) {
  if (index < 0 || static_cast<size_t>(index) >= arguments_.size()) return NS_ERROR_INVALID_ARG;
  argument = arguments_[index];
  return NS_OK;
}

nsresult CommandLine::Run() {
  nsCOMPtr<nsICategoryManager> categories =
      do_GetService<nsICategoryManager>(NS_CATEGORYMANAGER_CONTRACTID);
  if (!categories) return NS_OK;
  // Entries returns its own list, so a handler may change the category without upsetting this
  // loop.
  for (const auto& entry : categories->Entries(NS_COMMANDLINE_HANDLER_CATEGORY)) {
    nsCOMPtr<nsICommandLineHandler> handler =
        do_GetService<nsICommandLineHandler>(entry.second.c_str());
    if (!handler) continue;
    nsresult rv = handler->Handle(this);
    if (NS_FAILED(rv)) return rv;
    if (prevent_default_) break;
  }
  return NS_OK;
}
