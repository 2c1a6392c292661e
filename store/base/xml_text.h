// Whether a text can travel in the service's XML. XML 1.0 holds tab, line
// feed, carriage return and the characters from U+0020 up, except the
// surrogates and U+FFFE and U+FFFF: any other control character cannot be
// written, not even as a character reference, so a text holding one must
// be refused before it is stored or flagged where it is found.
//
// Pure functions; any thread. Nothing here reports an error.
#ifndef STORE_XML_TEXT_H_
#define STORE_XML_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/nsString.h"

// Whether XML 1.0 can carry the character |code_point|.
bool IsXmlChar(uint32_t code_point);

// Whether |bytes| is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF); otherwise |*bad_offset| (may be null) gets the
// offset of the first byte that is not.
bool IsUtf8(const std::string& bytes, size_t* bad_offset);

// Finds the first character of |text| that XML 1.0 cannot carry and puts
// it in |*code_point| (may be null): true when there is one. In UTF-8, a
// byte that begins no well-formed character counts as one, given as its
// byte value. In UTF-16 an unpaired surrogate does not: the conversion to
// UTF-8 that every stored text goes through makes it U+FFFD.
bool FindNonXmlChar(const std::string& utf8, uint32_t* code_point);
bool FindNonXmlChar(const nsAString& text, uint32_t* code_point);

// Whether |utf8| can be sent as a text of the service: every character one
// XML 1.0 carries (FindNonXmlChar finds none) and none of the control
// characters it carries but no text of the service holds (U+007F to
// U+009F; the SOAP runtime reads an entity it does not know as U+007F).
bool IsSendableText(const std::string& utf8);

// "U+0007", as messages name a character.
std::string CharName(uint32_t code_point);

#endif  // STORE_XML_TEXT_H_
