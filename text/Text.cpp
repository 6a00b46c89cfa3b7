/*
 * Reads numbers, checks UTF-8 and escapes text for display or JSON. The number parsers return a
 * bool and write their result only on success. ParseInt32 and IsInteger are two readings of one
 * scan, ScanInt32, so they agree on what an integer looks like. IsUtf8, Printable and JsonString
 * step through non-ASCII text with Utf8Length, and where it returns 0 they refuse the text, escape
 * the byte or replace it. No state is kept between calls.
 */
#include "tptext/Text.h"

#include <cstdio>

namespace tptext {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Three answers rather than a bool, since ParseInt32 accepts only the first while IsInteger
// accepts the first two.
enum class IntScan { kInRange, kOutOfRange, kNotAnInteger };

// Reads text as ParseInt32 documents it; *value is written only when in range.
IntScan ScanInt32(std::string_view text, int32_t* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    // More than two characters must remain, so a bare "0x" stays decimal and fails at the x.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches an empty text and a lone sign, which would otherwise skip the loop and come out as
    // 0.
    if (i >= text.size()) return IntScan::kNotAnInteger;
    // The magnitude, kept within what int32 can hold with the sign applied; past it, the rest is
    // still read, so that a long number is told apart from a word.
    const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX};
    int64_t magnitude = 0;
    bool inRange = true;
    for (; i < text.size(); ++i) {
        int digit = base == 16 ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) return IntScan::kNotAnInteger;
        // Growth stops once the limit is passed, so the largest value computed is 2147483648 * 16
        // + 15, far inside int64. "-2147483648" just fits; the same digits without the sign are
        // out of range.
        if (inRange) magnitude = magnitude * base + digit;
        if (magnitude > limit) inRange = false;
    }
    if (!inRange) return IntScan::kOutOfRange;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return IntScan::kInRange;
}

}  // namespace

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseInt32(std::string_view text, int32_t* value) {
    return ScanInt32(text, value) == IntScan::kInRange;
}

bool IsInteger(std::string_view text) {
    int32_t ignored = 0;
    return ScanInt32(text, &ignored) != IntScan::kNotAnInteger;
}

// Joins the whole part and the fraction, padded with zeros to six places, into one run of digits:
// "0.25" becomes 0, then 250000. The length limits keep the result at 999999999999999 or less.
bool ParseMicros(std::string_view text, int64_t* micros) {
    size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction =
            dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // An empty text and a lone "." have no digits in either part. A second point ends up in the
    // fraction and fails there as a non-digit.
    if (whole.size() + fraction.size() == 0 || whole.size() > 9 || fraction.size() > 6) {
        return false;
    }
    int64_t result = 0;
    for (char c : whole) {
        if (!IsDigit(c)) return false;
        result = result * 10 + (c - '0');
    }
    for (size_t k = 0; k < 6; ++k) {
        char c = k < fraction.size() ? fraction[k] : '0';
        if (!IsDigit(c)) return false;
        result = result * 10 + (c - '0');
    }
    *micros = result;
    return true;
}

size_t Utf8Length(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    size_t n;
    uint32_t min;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards only code points past
    // U+10FFFF, so these leads are refused at once, as are ASCII and continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n = 2, 3 or 4. E2
    // 82 AC gives 0x2, then 0x82, then 0x20AC.
    uint32_t code = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The shape alone is not enough: E0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = Utf8Length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Printable(std::string_view text, bool keepUtf8, bool quote) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 && keepUtf8) {
            size_t n = Utf8Length(text, i);
            if (n != 0) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            }
        }
        // An invalid sequence comes here too and advances by one byte only, so a valid sequence
        // that follows it is still kept whole.
        ++i;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"' && quote) {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02x", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = Utf8Length(text, i);
            if (n != 0) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                out += "\xef\xbf\xbd";  // U+FFFD
                ++i;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace tptext
