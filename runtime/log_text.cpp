/*
 * Turns text into a form that fits on one log line by walking it one UTF-8 sequence at a time. At
 * each position a helper measures the sequence there; the caller then copies it, escapes it, or,
 * when it is malformed, escapes one byte and tries again at the next. The functions share no
 * state, so they need no lock.
 */
#include "runtime/log_text.h"

#include <cstdint>
#include <cstdio>

namespace SkyrimVR_Korvane {
namespace {

void AppendHexEscape(std::string& out, const char* prefix, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%02x", prefix, value & 0xFFu);
    out += text;
}

// Length of the well-formed UTF-8 sequence at `position`, 0 when there is none.
size_t SequenceLength(std::string_view text, size_t position) {
    const auto byte = [&](size_t offset) { return static_cast<uint8_t>(text[position + offset]); };
    // The bound is tested before the byte is read, so a sequence cut off at the end of the text
    // counts as malformed.
    const auto continuation = [&](size_t offset) {
        return position + offset < text.size() && (byte(offset) & 0xC0) == 0x80;
    };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // The leads 0xC0 and 0xC1 could only start overlong forms; like a stray continuation byte,
    // they fall through to the final 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        const uint8_t second = byte(1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) {
            return 0;  // overlong, or a surrogate
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        const uint8_t second = byte(1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return 0;  // overlong, or past U+10FFFF
        }
        return 4;
    }
    return 0;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const auto lead = static_cast<uint8_t>(text[position]);
        const size_t length = SequenceLength(text, position);
        if (length == 0) {
            AppendHexEscape(out, "\\x", lead);
            // Only the bad byte is consumed, so what follows is judged afresh: E2 41 becomes \xe2
            // followed by a plain A.
            ++position;
            continue;
        }
        if (length == 1) {
            if (lead == '\n') {
                out += "\\n";
            } else if (lead == '\r') {
                out += "\\r";
            } else if (lead == '\t') {
                out += "\\t";
            } else if (lead < 0x20 || lead == 0x7F) {
                AppendHexEscape(out, "\\x", lead);
            } else {
                out += static_cast<char>(lead);
            }
        } else if (length == 2 && lead == 0xC2 && static_cast<uint8_t>(text[position + 1]) < 0xA0) {
            AppendHexEscape(out, "\\u00", static_cast<uint8_t>(text[position + 1]));
        } else {
            out.append(text, position, length);
        }
        position += length;
    }
    return out;
}

}  // namespace SkyrimVR_Korvane
