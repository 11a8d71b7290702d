/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. Both
 * directions gather a group in the low 24 bits of a uint32_t and split it again by shifts.
 * Decoding looks characters up in a table built at compile time from the encoder's own alphabet,
 * so the two directions cannot drift apart. Neither function keeps state between calls.
 */
#include "link/base64.h"

#include <array>
#include <cstdint>

namespace SkyrimVR_Korvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';

// Both markers are negative so that they cannot be mistaken for a decoded value, 0 to 63.
constexpr int8_t kNotInAlphabet = -1;
constexpr int8_t kPad = -2;

// Value of each byte when decoding: 0..63, kPad for padding, kNotInAlphabet otherwise.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) {
        entry = kNotInAlphabet;
    }
    for (int8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(kAlphabet[value])] = value;
    }
    table[static_cast<unsigned char>('-')] = 62;
    table[static_cast<unsigned char>('_')] = 63;
    table[static_cast<unsigned char>('=')] = kPad;
    table[static_cast<unsigned char>('.')] = kPad;
    return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    // Sized once and written by index: request bodies of a kilobyte and more go through here on
    // every directed play.
    std::string text((bytes.size() + 2) / 3 * 4, kPadding);
    char* out = text.data();
    const auto byteAt = [&bytes](size_t position) {
        // Goes through unsigned char because plain char may be signed: 0xFF would otherwise widen
        // to 0xFFFFFFFF and overwrite its neighbours in the group.
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[position]));
    };
    size_t position = 0;
    // Adding to the position, rather than subtracting 3 from the size, keeps the unsigned
    // arithmetic from wrapping on inputs shorter than three bytes.
    for (; position + 3 <= bytes.size(); position += 3) {
        const uint32_t group =
            byteAt(position) << 16 | byteAt(position + 1) << 8 | byteAt(position + 2);
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kAlphabet[(group >> 6) & 0x3F];
        *out++ = kAlphabet[group & 0x3F];
    }
    // The last one or two bytes; the padding is already in place.
    const size_t rest = bytes.size() - position;
    if (rest > 0) {
        // Missing bytes count as zero bits: the single byte "M" (0x4D) makes 0x4D0000, whose top
        // two sextets are 19 and 16, so the text is "TQ==".
        uint32_t group = byteAt(position) << 16;
        if (rest == 2) {
            group |= byteAt(position + 1) << 8;
        }
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        if (rest == 2) {
            *out = kAlphabet[(group >> 6) & 0x3F];
        }
    }
    return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    // Empty text passes and decodes to an empty string, which is distinct from nullopt.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t position = 0; position < text.size(); position += 4) {
        const bool lastGroup = position + 4 == text.size();
        int8_t values[4];
        for (int offset = 0; offset < 4; ++offset) {
            values[offset] = kDecodeTable[static_cast<unsigned char>(text[position + offset])];
            if (values[offset] == kNotInAlphabet) {
                return std::nullopt;
            }
        }
        // Padding may only end the text, as one or two characters after at least two data ones.
        const int padding = values[3] == kPad ? (values[2] == kPad ? 2 : 1) : 0;
        // Turns away "TQ=A", where data follows padding, and "TQ==TWFu", where a padded group is
        // not the last.
        if (values[0] == kPad || values[1] == kPad || (values[2] == kPad && values[3] != kPad) ||
            (padding > 0 && !lastGroup)) {
            return std::nullopt;
        }
        // Padding enters as 0, since kPad is negative and its cast would set the bits of the other
        // characters.
        const uint32_t group = static_cast<uint32_t>(values[0]) << 18 |
                               static_cast<uint32_t>(values[1]) << 12 |
                               static_cast<uint32_t>(padding < 2 ? values[2] : 0) << 6 |
                               static_cast<uint32_t>(padding < 1 ? values[3] : 0);
        bytes += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2) {
            bytes += static_cast<char>((group >> 8) & 0xFF);
        }
        if (padding < 1) {
            bytes += static_cast<char>(group & 0xFF);
        }
    }
    return bytes;
}

}  // namespace SkyrimVR_Korvane
