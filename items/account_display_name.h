// How an account is named to the user: its description, else its company
// name, else its login, where a login that is a customer number (no '@')
// reads ddd-ddd-dddd. The account tree and the account objects share it.
// Any thread.
#ifndef ITEMS_ACCOUNT_DISPLAY_NAME_H_
#define ITEMS_ACCOUNT_DISPLAY_NAME_H_

#include <string>

class AccountDisplayName {
 public:
  // The shown name from the three texts (UTF-8). Never fails.
  static std::string Of(const std::string& description, const std::string& company_name,
                        const std::string& login);
  // |login| with a '-' before its 4th character and then, in the lengthened
  // text, before its 8th, each only where a character follows it
  // ("12345" reads "123-45"); a login with an '@' stays as it is.
  static std::string FormatLogin(const std::string& login);
};

#endif  // ITEMS_ACCOUNT_DISPLAY_NAME_H_
