// Code page 932, the Windows form of Shift_JIS, in which D88 disk names and
// Japanese messages of the era are written: ASCII, JIS X 0201 half-width
// katakana (0xA1-0xDF), and double-byte JIS X 0208 with the NEC and IBM
// extensions and the user-defined area (lead bytes 0x81-0x9F, 0xE0-0xFC).
// The same table on every platform; no converter of the system is used.
#ifndef D88CUT_IMAGE_CP932_H_
#define D88CUT_IMAGE_CP932_H_

#include <string>

// Decodes the character that starts at text[0], of the length bytes there:
// sets codePoint and returns the bytes it takes (1 or 2), or returns 0 when
// they are not a character of code page 932 (a lone lead byte, an unused
// pair, 0x80, 0xA0, 0xFD-0xFF). Control bytes decode as themselves.
int DecodeCp932(const unsigned char* text, int length, char32_t& codePoint);

// The code point of the UTF-8 sequence at text[i], moving i past it; false,
// with i unchanged, where no UTF-8 sequence starts (overlong forms and
// surrogates included).
bool DecodeUtf8(const std::string& text, std::size_t& i, char32_t& codePoint);

// Appends codePoint in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// The whole of text in UTF-8; false, with out unchanged, when any byte is
// not part of a character.
bool Cp932ToUtf8(const unsigned char* text, int length, std::string& out);

// UTF-8 text in code page 932, as Windows writes it: where the code page has
// a character twice, JIS X 0208 first, then the NEC row 13, then the IBM
// extensions, then the NEC-selected IBM extensions. False, with out
// unchanged, when utf8 is not UTF-8 or holds a character code page 932 does
// not have (no best-fit stand-ins: "é" is not "e", "¥" not "\").
bool Utf8ToCp932(const std::string& utf8, std::string& out);

#endif  // D88CUT_IMAGE_CP932_H_
