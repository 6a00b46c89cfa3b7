// Text handling that tpctl's arguments, the simulated device's scenarios and the module checker
// share, so that a number, a message or a JSON string reads the same in each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tptext {

// An int32 in decimal or in 0x / 0X hex, after at most one sign: "12", "-12", "+7", "0x1F",
// "-0x80000000". Nothing else: no spaces, no second sign, no sign after 0x, no empty digits.
bool ParseInt32(std::string_view text, int32_t* value);
// Whether text is written as ParseInt32 reads an integer, whatever its size: with it, a text that
// ParseInt32 refuses is an integer out of range, not something else.
bool IsInteger(std::string_view text);
// The range of ParseInt32, as messages name it.
inline constexpr char kInt32Range[] = "-2147483648 to 2147483647";

// The value of a hex digit (0-9, a-f, A-F), or -1 for any other character.
int HexDigit(char c);

// A decimal that is not negative, in millionths: "5", "5.", ".5", "0.250". At least one digit, at
// most 9 before the point and 6 after it; no sign, exponent, hex, infinity or NaN.
bool ParseMicros(std::string_view text, int64_t* micros);

// Length of the valid UTF-8 sequence of two or more bytes at s[i], or 0 if there is none.
size_t Utf8Length(std::string_view s, size_t i);
// Whether s is valid UTF-8 as a whole (no overlong forms, surrogates or code points past
// U+10FFFF). NUL and other control bytes are valid.
bool IsUtf8(std::string_view s);

// text with what a terminal would not show as it is escaped: \\ for a backslash, \n \r \t, and
// \xNN for every other control byte, DEL and byte above 0x7F. With keepUtf8, valid UTF-8
// sequences stay as they are; with quote, a double quote becomes \".
std::string Printable(std::string_view text, bool keepUtf8 = false, bool quote = false);

// text as a JSON string, quotes included: valid UTF-8 as it is, U+FFFD (the replacement
// character) for each byte that is not part of valid UTF-8, as JSON strings hold characters, not
// bytes; \" \\ \n \r \t, and \u00NN for every other control byte and DEL.
std::string JsonString(std::string_view text);

}  // namespace tptext
