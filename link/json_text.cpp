#include "link/json_text.h"

#include <array>
#include <charconv>

namespace SkyrimVR_Korvane {
namespace {

// How each byte is written when it starts a character.
enum class ByteClass : uint8_t {
    Plain,       // copied as it is
    Escaped,     // written as an escape sequence
    MultiByte,   // starts a UTF-8 sequence that is checked before it is copied
    NeverValid,  // a continuation byte, C0, C1 or F5..FF: no character starts with it
};

constexpr std::array<ByteClass, 256> MakeByteClasses() {
    std::array<ByteClass, 256> classes{};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20 || byte == '"' || byte == '\\') {
            classes[byte] = ByteClass::Escaped;
        } else if (byte < 0x80) {
            classes[byte] = ByteClass::Plain;
        } else if (byte >= 0xC2 && byte <= 0xF4) {
            classes[byte] = ByteClass::MultiByte;
        } else {
            classes[byte] = ByteClass::NeverValid;
        }
    }
    return classes;
}

constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

// The escape of an escaped byte: one letter after the backslash, or 0 for the \u00xx form.
char ShortEscape(unsigned char byte) {
    switch (byte) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        default:
            return 0;
    }
}

void AppendEscape(std::string& out, unsigned char byte) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    if (const char letter = ShortEscape(byte); letter != 0) {
        const char escape[2] = {'\\', letter};
        out.append(escape, 2);
        return;
    }
    const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    out.append(escape, 6);
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence that starts at `text[start]` (a lead byte C2..F4), or
// 0 when it is cut short or malformed. The second byte's range depends on the lead byte, which
// rules out overlong forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and code points past
// U+10FFFF (F4 90..BF).
size_t Utf8SequenceLength(std::string_view text, size_t start) {
    const auto byteAt = [&text](size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byteAt(start);
    size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead <= 0xDF) {
        length = 2;
    } else if (lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            secondLow = 0xA0;
        } else if (lead == 0xED) {
            secondHigh = 0x9F;
        }
    } else {
        length = 4;
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;
        }
    }
    if (text.size() - start < length || !InRange(byteAt(start + 1), secondLow, secondHigh)) {
        return 0;
    }
    for (size_t offset = 2; offset < length; ++offset) {
        if (!InRange(byteAt(start + offset), 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte < 0x80) {
            ++position;
            continue;
        }
        if (kByteClasses[byte] != ByteClass::MultiByte) {
            return false;
        }
        const size_t length = Utf8SequenceLength(text, position);
        if (length == 0) {
            return false;
        }
        position += length;
    }
    return true;
}

bool AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    // Bytes that need no escape are copied in runs, not one by one.
    size_t runStart = 0;
    size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        switch (kByteClasses[byte]) {
            case ByteClass::Plain:
                ++position;
                break;
            case ByteClass::MultiByte: {
                const size_t length = Utf8SequenceLength(text, position);
                if (length == 0) {
                    return false;
                }
                position += length;
                break;
            }
            case ByteClass::Escaped:
                out.append(text.data() + runStart, position - runStart);
                AppendEscape(out, byte);
                runStart = ++position;
                break;
            case ByteClass::NeverValid:
                return false;
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out += '"';
    return true;
}

void AppendJsonInteger(std::string& out, int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace SkyrimVR_Korvane
