#pragma once

#include <cstdint>

namespace SkyrimVR_Korvane {

// The plugin's version, set here and nowhere else: answered to the script extender, written to
// the log, and read by the build (cmake/plugin_version.cmake) for the DLL's version resource and
// the release archive's name. Major version from bit 16 up, minor in bits 8 to 15, patch in bits
// 0 to 7: 0x10000 is 1.0.0.
constexpr uint32_t kPluginVersion = 0x10000;

// The version as the log writes it, "major.minor.patch", made from the number above.
struct PluginVersionText {
    char text[16] = {};
};

constexpr PluginVersionText MakePluginVersionText(uint32_t version) {
    PluginVersionText result;
    const uint32_t parts[3] = {version >> 16, (version >> 8) & 0xFF, version & 0xFF};
    int length = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            result.text[length++] = '.';
        }
        char digits[5] = {};
        int count = 0;
        uint32_t value = parts[part];
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            result.text[length++] = digits[--count];
        }
    }
    return result;
}

inline constexpr PluginVersionText kPluginVersionText = MakePluginVersionText(kPluginVersion);

}  // namespace SkyrimVR_Korvane
