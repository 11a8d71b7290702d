#include "game/text_match.h"

namespace SkyrimVR_Korvane {

// Written out rather than calling tolower, so that a locale set elsewhere in the game's process
// cannot change what matches: in the default "C" locale only A to Z change.
std::string LowerCaseText(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

bool ContainsAny(std::string_view loweredText, const std::vector<std::string_view>& keywords) {
    for (std::string_view keyword : keywords) {
        if (loweredText.find(keyword) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace SkyrimVR_Korvane
