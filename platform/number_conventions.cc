/*
 * Serves the numeric conventions through one function pointer, which starts at a localeconv reader
 * and goes back to it when set to null, so it is never null when called.
 */
#include "platform/number_conventions.h"

#include <clocale>

namespace {

NumberConventions FromLocaleconv() {
  const lconv* conventions = localeconv();
  if (!conventions) return NumberConventions{nullptr, nullptr, nullptr};
  return NumberConventions{conventions->decimal_point, conventions->thousands_sep,
                           conventions->grouping};
}

NumberConventionsSource g_source = &FromLocaleconv;

}  // namespace

NumberConventions GetNumberConventions() { return g_source(); }

void SetNumberConventionsSource(NumberConventionsSource source) {
  g_source = source ? source : &FromLocaleconv;
}
