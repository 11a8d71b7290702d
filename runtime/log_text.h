#pragma once

#include <string>
#include <string_view>

namespace SkyrimVR_Korvane {

// A text that comes from outside (the player service, a game script) made safe to write into a
// log line or onto a terminal: control characters become escapes, so such a text can neither
// start a line of its own nor steer a terminal. \n \r \t as such, the other C0 controls and DEL
// as \xHH, the C1 controls (U+0080 to U+009F) as \u00hh, bytes that are not UTF-8 as \xHH.
// Printable text, UTF-8 included, stays as it is.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace SkyrimVR_Korvane
