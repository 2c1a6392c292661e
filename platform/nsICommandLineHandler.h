// A component that acts on the command line. Handlers are found through
// the category "command-line-handler", whose entries name their contract
// IDs. User-interface thread only.
#ifndef PLATFORM_NSICOMMANDLINEHANDLER_H_
#define PLATFORM_NSICOMMANDLINEHANDLER_H_

#include "platform/nsICommandLine.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

#define NS_COMMANDLINE_HANDLER_CATEGORY "command-line-handler"

#define NS_ICOMMANDLINEHANDLER_IID                                                 \
  {                                                                                \
    0x14d9d4a3, 0xc894, 0x4a2e, { 0x8c, 0x56, 0xb9, 0x36, 0xc1, 0x0b, 0xc9, 0xa3 } \
  }

class nsICommandLineHandler : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICOMMANDLINEHANDLER_IID)

  // Acts on |command_line|. A failure stops the runtime's handling of it.
  NS_IMETHOD Handle(nsICommandLine* command_line) = 0;
  // The lines this handler adds to the program's help text.
  NS_IMETHOD GetHelpInfo(nsACString& text) = 0;
};

#endif  // PLATFORM_NSICOMMANDLINEHANDLER_H_
