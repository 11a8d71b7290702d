#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace SkyrimVR_Korvane {

// Pieces of compact JSON text written straight into a string, byte for byte as nlohmann::json's
// dump() writes them with its defaults, for the texts that go to the player service on every
// play and would otherwise be built through a JSON tree first.

// Appends `text` as a quoted JSON string: '"' and '\' escaped, \b \f \n \r \t as such, the other
// control characters below 0x20 as \u00xx with lower-case hex digits, everything else (0x7F and
// UTF-8 included) as it is. Returns false when `text` is not valid UTF-8 (overlong forms,
// surrogates, code points past U+10FFFF, stray or missing continuation bytes), which the JSON
// library refuses too; `out` is then partly written and must be thrown away.
[[nodiscard]] bool AppendJsonString(std::string& out, std::string_view text);

// True when `text` is valid UTF-8 by the same rules.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// Appends the decimal text of `value`, with a leading "-" when negative.
void AppendJsonInteger(std::string& out, int64_t value);

}  // namespace SkyrimVR_Korvane
