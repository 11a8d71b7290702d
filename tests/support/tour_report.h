#pragma once

// Where the tour's end-to-end test leaves the report of its run, for the browser test to look
// at: CTest runs that test first (the tour_report fixture).

#include <string>

namespace SkyrimVR_Korvane::testing {

inline const std::string kTourScenario =
    std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios/default.json";
inline const std::string kTourReportPage =
    std::string(KORVANE_BINARY_DIR) + "/tour-report/report.html";

}  // namespace SkyrimVR_Korvane::testing
