/*
 * Answers a dialog by printing it and matching a typed number against the buttons it offers.
 * Install puts one instance, bound to the standard streams, into the service manager, and
 * ConfirmEx does the work for a dialog. The answer is preset to button 1 before input is read, so
 * leaving early or reaching the end of input needs no further handling.
 */
#include "host/terminal_prompt_service.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/nsString.h"

namespace {

std::string Utf8(const PRUnichar* text) { return NS_ConvertUTF16toUTF8(text); }

}  // namespace

NS_IMPL_QUERY_INTERFACE(TerminalPromptService, nsIPromptService)

TerminalPromptService::TerminalPromptService(FILE* in, FILE* out, bool interactive)
    : in_(in), out_(out), interactive_(interactive) {}

nsresult TerminalPromptService::Install() {
  nsCOMPtr<nsIPromptService> service =
      new TerminalPromptService(stdin, stdout, isatty(fileno(stdin)) != 0);
  return ServiceManager::RegisterInstance(NS_PROMPTSERVICE_CONTRACTID, service.get());
}

NS_IMETHODIMP TerminalPromptService::ConfirmEx(nsISupports*, const PRUnichar* title,
                                               const PRUnichar* text, uint32_t flags,
                                               const PRUnichar* button0, const PRUnichar* button1,
                                               const PRUnichar* button2, const PRUnichar*, bool*,
                                               int32_t* pressed) {
  if (!pressed) return NS_ERROR_NULL_POINTER;
  const PRUnichar* labels[] = {button0, button1, button2};
  const uint32_t positions[] = {BUTTON_POS_0, BUTTON_POS_1, BUTTON_POS_2};
  std::vector<int> offered;
  std::string choices;
  for (int i = 0; i < 3; ++i) {
    // The title kind of a button is one of 256 values, scaled by its position constant within
    // |flags|; division and remainder isolate it.
    if ((flags / positions[i]) % 256 != BUTTON_TITLE_IS_STRING || !labels[i]) continue;
    // The original index is kept, so with button 1 left out the choices read [0] and [2].
    offered.push_back(i);
    choices += (choices.empty() ? "[" : "  [") + std::to_string(i) + "] " + Utf8(labels[i]);
  }
  fprintf(out_, "%s\n%s\n%s\n", Utf8(title).c_str(), Utf8(text).c_str(), choices.c_str());
  *pressed = 1;
  if (!interactive_) return NS_OK;
  char line[64];
  while (fgets(line, sizeof line, in_)) {
    char* end = nullptr;
    const long answer = strtol(line, &end, 10);
    // The number must fill the line: "1" passes, while "1x" and an empty line print the choices
    // again.
    if (end != line && (*end == '\n' || *end == '\0')) {
      for (int i : offered) {
        if (answer == i) {
          *pressed = i;
          return NS_OK;
        }
      }
    }
    fprintf(out_, "%s\n", choices.c_str());
  }
  return NS_OK;
}
