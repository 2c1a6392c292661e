#include "items/account_display_name.h"

std::string AccountDisplayName::Of(const std::string& description, const std::string& company_name,
                                   const std::string& login) {
  if (!description.empty()) return description;
  if (!company_name.empty()) return company_name;
  return FormatLogin(login);
}

std::string AccountDisplayName::FormatLogin(const std::string& login) {
  if (login.find('@') != std::string::npos) return login;
  std::string shown = login;
  // A hyphen goes only before a character that exists, so a short number
  // never ends in one.
  if (shown.size() > 3) shown.insert(3, "-");
  if (shown.size() > 7) shown.insert(7, "-");
  return shown;
}
