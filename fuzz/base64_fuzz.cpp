// Fuzz target: the Base64 decoder on any text, and both directions of the round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace SkyrimVR_Korvane;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Whatever decodes must come back the same after encoding and decoding again.
    if (const auto decoded = DecodeBase64(input)) {
        // Three bytes per group of four, less one per padding character.
        const size_t padding = static_cast<size_t>(
            (input.size() >= 1 && (input.back() == '=' || input.back() == '.')) +
            (input.size() >= 2 &&
             (input[input.size() - 2] == '=' || input[input.size() - 2] == '.')));
        if (decoded->size() != input.size() / 4 * 3 - padding) {
            std::abort();
        }
        if (DecodeBase64(EncodeBase64(*decoded)) != *decoded) {
            std::abort();
        }
    }
    // Any bytes encode to a text that decodes to them.
    const std::string encoded = EncodeBase64(input);
    if (encoded.size() != (size + 2) / 3 * 4 || DecodeBase64(encoded) != std::string(input)) {
        std::abort();
    }
    return 0;
}
