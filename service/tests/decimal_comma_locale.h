// Switches the process's numeric locale to one whose decimal separator is
// ',' for the life of the object, and back to "C" afterwards. It takes an
// installed locale when there is one; otherwise it compiles a locale that
// defines only LC_NUMERIC with localedef into a temporary directory and
// reaches it through LOCPATH. When neither works, active() is false and
// why() says so (tests then skip).
//
// Only while no other thread of the process reads the locale.
#ifndef SERVICE_TESTS_DECIMAL_COMMA_LOCALE_H_
#define SERVICE_TESTS_DECIMAL_COMMA_LOCALE_H_

#include <string>

namespace service_test {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  ~DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  bool active() const { return active_; }
  // The locale in use, or why there is none.
  const std::string& name() const { return name_; }
  const std::string& why() const { return why_; }

 private:
  bool TryInstalled();
  bool TryCompiled();

  bool active_ = false;
  std::string name_;
  std::string why_;
  std::string dir_;  // the compiled locale's directory, when one was made
  bool had_locpath_ = false;
  std::string old_locpath_;
};

}  // namespace service_test

#endif  // SERVICE_TESTS_DECIMAL_COMMA_LOCALE_H_
