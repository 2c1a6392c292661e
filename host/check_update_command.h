// ryxhost check-update [--url URL] [--internal] [--download]
//
// Asks the update server whether an update exists: at URL, or at the check
// address the application builds from its bundles (the internal one with
// --internal). With --download it also downloads the package, with a
// progress line on a terminal, and checks its signature with the key file
// "rsa.pub" of the resource folder. It never installs anything; the
// downloaded package is removed when the command ends.
#ifndef HOST_CHECK_UPDATE_COMMAND_H_
#define HOST_CHECK_UPDATE_COMMAND_H_

#include <string>
#include <vector>

// Runs the command with its arguments (those after "check-update") on the
// calling thread, using the runtime services already installed. Returns the
// exit status: 0 when every step asked for succeeded, 1 after the line
// "ryxhost: <what failed>" on standard error, 2 for bad arguments.
int RunCheckUpdate(const std::vector<std::string>& args);

#endif  // HOST_CHECK_UPDATE_COMMAND_H_
