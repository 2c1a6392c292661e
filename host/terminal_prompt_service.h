// The host's prompt service: a dialog becomes its title, text and buttons
// printed on the terminal and an answer read from it. Off a terminal, or
// at the end of input, the second button is taken, as when a dialog is
// closed.
//
// Its calls run on the host's user-interface thread (the one that pumps).
#ifndef HOST_TERMINAL_PROMPT_SERVICE_H_
#define HOST_TERMINAL_PROMPT_SERVICE_H_

#include <cstdio>

#include "platform/nsIPromptService.h"

class TerminalPromptService : public nsIPromptService {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // Reads answers from |in| and writes dialogs to |out| (not owned);
  // |interactive| false answers every dialog with the second button
  // without reading.
  TerminalPromptService(FILE* in, FILE* out, bool interactive);

  // Registers one on the standard streams under NS_PROMPTSERVICE_CONTRACTID,
  // interactive when standard input is a terminal. Returns the
  // registration's result.
  static nsresult Install();

  // Prints the dialog and its labelled buttons as "[0] Yes  [1] No" and
  // reads the number of one of them; anything else asks again. Buttons
  // without a given label are not offered. NS_ERROR_NULL_POINTER for a null
  // |pressed|.
  NS_IMETHOD ConfirmEx(nsISupports* parent, const PRUnichar* title, const PRUnichar* text,
                       uint32_t flags, const PRUnichar* button0, const PRUnichar* button1,
                       const PRUnichar* button2, const PRUnichar* check_message, bool* check_state,
                       int32_t* pressed) override;

 private:
  ~TerminalPromptService() override = default;

  FILE* in_;
  FILE* out_;
  const bool interactive_;
};

#endif  // HOST_TERMINAL_PROMPT_SERVICE_H_
