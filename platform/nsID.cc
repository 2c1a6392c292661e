/*
 * Converts identifiers to and from their registry text, with Parse accepting what ToString writes.
 */
#include "platform/nsID.h"

#include <cstdio>

std::string nsID::ToString() const {
  // The text takes 38 characters and a terminating null.
  char buf[40];
  std::snprintf(buf, sizeof(buf), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", m0, m1, m2,
                m3[0], m3[1], m3[2], m3[3], m3[4], m3[5], m3[6], m3[7]);
  return buf;
}

bool nsID::Parse(const char* text) {
  if (!text) return false;
  if (*text == '{') ++text;
  unsigned int a, b, c, d[8];
  int used = 0;
  int n = std::sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &a, &b, &c, &d[0], &d[1],
                      &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &used);
  // The scan also accepts fields with fewer digits; requiring 36 characters, 32 digits and 4
  // hyphens, rejects them.
  if (n != 11 || used != 36) return false;
  const char* rest = text + used;
  if (*rest == '}') ++rest;
  if (*rest != '\0') return false;
  // Stored only after every check, so a failed Parse leaves the old value.
  m0 = a;
  m1 = static_cast<uint16_t>(b);
  m2 = static_cast<uint16_t>(c);
  for (int i = 0; i < 8; ++i) m3[i] = static_cast<uint8_t>(d[i]);
  return true;
}
