// Fuzz target: the player's settings file reader on any text. Whatever the file holds, the
// settings stay within their ranges and every line about the file names it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/player_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace SkyrimVR_Korvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsReading reading = ReadPlayerSettingsText(text, "SkyrimVR_Korvane.ini");
    const PlayerSettings& settings = reading.settings;
    const auto inRange = [](double value, double lowest, double highest) {
        return value >= lowest && value <= highest;
    };
    if (!inRange(settings.overallScale, kLowestScale, kHighestScale) ||
        !inRange(settings.reconnectSeconds, kLowestReconnectSeconds, kHighestReconnectSeconds)) {
        std::abort();
    }
    for (const double scale : settings.kindScale) {
        if (!inRange(scale, kLowestScale, kHighestScale)) {
            std::abort();
        }
    }
    for (const std::string& problem : reading.problems) {
        if (problem.rfind("Settings file \"SkyrimVR_Korvane.ini\"", 0) != 0 ||
            problem.find('\n') != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
