/*
 * Takes the first usable locale variable and cuts the country out of it.
 */
#include "platform/system_locale.h"

#include <cstdlib>

std::string SystemLocale::Identifier() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

std::string SystemLocale::CountryCode() {
  std::string id = Identifier();
  size_t underscore = id.find('_');
  if (underscore == std::string::npos) return "";
  size_t end = id.find_first_of(".@", underscore + 1);
  // For "de_CH.UTF-8", |underscore| is 2 and |end| is 5, so two characters are taken: "CH".
  return id.substr(underscore + 1, end == std::string::npos ? end : end - underscore - 1);
}
