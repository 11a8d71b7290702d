#pragma once

#include <string_view>

namespace SkyrimVR_Korvane::sim {

// The report page: HTML, style and the small script that draws the run from its data. Two slots
// are filled by ReportPage: "@NONCE@" (the script's nonce, wherever it appears) and "@DATA@" (the
// run's data as script-safe JSON, once).
std::string_view ReportPageTemplate();

}  // namespace SkyrimVR_Korvane::sim
