#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace SkyrimVR_Korvane {

// Base64 with the standard alphabet and "=" padding, no line breaks: request bodies and fetched
// effect descriptions travel this way.
std::string EncodeBase64(std::string_view bytes);

// Decodes standard Base64, also accepting "-" and "_" for the last two alphabet characters and "."
// as padding, since the player service's answers may use them. The text must come in whole groups
// of four with padding only at its end; anything else (other characters, white space, missing
// padding) gives nullopt.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace SkyrimVR_Korvane
