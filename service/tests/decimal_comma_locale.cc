/*
 * Gives tests a numeric locale with a decimal comma, first by trying a few installed names, then
 * by building one with localedef in a child process. A successful setlocale does not settle either
 * way: each also asks localeconv which decimal point is now in force. The destructor leaves the
 * locale before it removes the directory that locale may have come from.
 */
#include "service/tests/decimal_comma_locale.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace service_test {

namespace {

// Only the numeric category: that is all the readers could follow.
constexpr const char kLocaleSource[] =
    "comment_char %\n"
    "escape_char /\n"
    "LC_NUMERIC\n"
    "decimal_point \"<U002C>\"\n"
    "thousands_sep \"<U002E>\"\n"
    "grouping 3;3\n"
    "END LC_NUMERIC\n";
// Names both the directory localedef writes and the locale setlocale looks up under LOCPATH, so
// the two uses must stay equal.
constexpr const char kCompiledName[] = "xx_XX";

bool DecimalPointIsComma() {
  const struct lconv* conventions = localeconv();
  return conventions && std::strcmp(conventions->decimal_point, ",") == 0;
}

// Runs |args| with its output written to |log|; the exit status, or -1.
int Run(std::vector<std::string> args, const std::string& log) {
  // The pointers lead into the strings of |args|, the function's own copy, and execvp needs the
  // closing null.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    // Keeps descriptors the child inherited from the test process, from 3 up, out of the program
    // it runs.
    close_range(3, ~0U, 0);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed; _exit skips the exit handlers and stream flushes copied
    // from the parent.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit status and gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

DecimalCommaLocale::DecimalCommaLocale() {
  if (TryInstalled() || TryCompiled()) {
    active_ = true;
    return;
  }
  // A failed try may have loaded a locale whose decimal point is no comma, so the category is put
  // back.
  std::setlocale(LC_NUMERIC, "C");
}

DecimalCommaLocale::~DecimalCommaLocale() {
  std::setlocale(LC_NUMERIC, "C");
  if (dir_.empty()) return;
  if (had_locpath_) {
    setenv("LOCPATH", old_locpath_.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool DecimalCommaLocale::TryInstalled() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) && DecimalPointIsComma()) {
      name_ = name;
      return true;
    }
  }
  return false;
}

bool DecimalCommaLocale::TryCompiled() {
  std::string dir = ::testing::TempDir() + "locale_XXXXXX";
  if (!mkdtemp(&dir[0])) {
    why_ = "no temporary directory for a compiled locale";
    return false;
  }
  // Set before the later steps can fail, so the destructor also removes the directory of a failed
  // try.
  dir_ = dir;
  const std::string source = dir_ + "/numeric.src";
  {
    // The block closes the stream, so the whole source is written before localedef reads it.
    std::ofstream out(source);
    out << kLocaleSource;
  }
  // localedef warns about the categories left out (and exits 1 for that);
  // whether the numeric category came out decides.
  const std::string output = dir_ + "/" + kCompiledName;
  Run({"localedef", "-c", "-i", source, "-f", "ANSI_X3.4-1968", output}, dir_ + "/localedef.log");
  if (!std::filesystem::exists(output + "/LC_NUMERIC")) {
    why_ = "no locale with a decimal comma is installed, and localedef could not make one";
    return false;
  }
  if (const char* old = getenv("LOCPATH")) {
    had_locpath_ = true;
    old_locpath_ = old;
  }
  setenv("LOCPATH", dir_.c_str(), 1);
  if (!std::setlocale(LC_NUMERIC, kCompiledName) || !DecimalPointIsComma()) {
    why_ = "the locale compiled with localedef does not load";
    return false;
  }
  name_ = kCompiledName;
  return true;
}

}  // namespace service_test
