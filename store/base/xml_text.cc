/*
 * Decides which characters a text may hold before it goes into XML. The three UTF-8 scans step
 * through the bytes with one strict decoder, whose length of 0 marks a malformed sequence, and two
 * of them then put the character to IsXmlChar. The UTF-16 scan joins surrogate pairs itself and
 * applies the same test.
 */
#include "store/base/xml_text.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at |at| and its character,
// or 0 when none begins there.
size_t DecodeUtf8(const std::string& bytes, size_t at, uint32_t* code_point) {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  size_t length = 0;
  uint32_t value = 0, minimum = 0;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // The minimum is the smallest character that needs this many bytes; the check after the loop
    // uses it to refuse overlong forms.
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes would be read.
  if (at + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // C0 80, for example, decodes to 0, which is below the minimum 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

}  // namespace

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsUtf8(const std::string& bytes, size_t* bad_offset) {
  uint32_t c = 0;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = DecodeUtf8(bytes, at, &c);
    if (length == 0) {
      // This is the offset of the sequence's lead byte, even when a later byte is the wrong one.
      if (bad_offset) *bad_offset = at;
      return false;
    }
    at += length;
  }
  return true;
}

bool FindNonXmlChar(const std::string& utf8, uint32_t* code_point) {
  uint32_t c = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t length = DecodeUtf8(utf8, at, &c);
    if (length == 0 || !IsXmlChar(c)) {
      // A failed decode leaves c at the previous character, so the byte is taken from the text
      // instead.
      if (code_point) *code_point = length == 0 ? static_cast<unsigned char>(utf8[at]) : c;
      return true;
    }
    at += length;
  }
  return false;
}

bool IsSendableText(const std::string& utf8) {
  uint32_t c = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t length = DecodeUtf8(utf8, at, &c);
    if (length == 0 || !IsXmlChar(c) || (c >= 0x7F && c <= 0x9F)) return false;
    at += length;
  }
  return true;
}

bool FindNonXmlChar(const nsAString& text, uint32_t* code_point) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment skips the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // IsXmlChar refuses surrogates, so an unpaired one needs this exemption.
    const bool lone_surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (!lone_surrogate && !IsXmlChar(c)) {
      if (code_point) *code_point = c;
      return true;
    }
  }
  return false;
}

std::string CharName(uint32_t code_point) {
  char name[16];
  snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(code_point));
  return name;
}
