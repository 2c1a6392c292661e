#include "upload/violation_line_translator.h"

#include <cstring>

int FindIndexOf(const char* const* table, int length, const char* field) {
  if (!field) return length;
  size_t field_length = strlen(field);
  for (int i = 0; i < length; ++i) {
    size_t entry_length = strlen(table[i]);
    if (entry_length > field_length || strncmp(table[i], field, entry_length) != 0) continue;
    if (entry_length == field_length || (entry_length > 0 && table[i][entry_length - 1] == '.'))
      return i;
  }
  return length;
}

const ViolationLineTranslator::Details& ViolationLineTranslator::unrecognized_error() {
  static const Details kUnrecognized(-1, std::string());
  return kUnrecognized;
}

void ViolationLineTranslator::SplatSuccess(int32_t /*local_id*/, Statements* /*statements*/) const {}
