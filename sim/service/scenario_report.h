#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/service/effect_library.h"
#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane::sim {

// A whole scenario run on one page: what reached the vest, when, on which motors, how strongly,
// from which script call, beside the plugin's diagnostic log. The page is one self-contained HTML
// file (no network, no outside script or font) that draws itself from the run's data, embedded
// once as JSON; the same JSON can be written on its own for other tools.

// One timeline action, as the runner played it.
struct PlayedAction {
    int64_t milliseconds = 0;  // when it began, on the clock of ReceivedRequest::milliseconds
    size_t index = 0;          // its place in the scenario's timeline
    nlohmann::json action;
};

// The diagnostic log had `lines` complete lines at `milliseconds`: a line first seen at a mark
// was written at or before that moment.
struct LogMark {
    int64_t milliseconds = 0;
    size_t lines = 0;
};

// Everything a report is made of.
struct RunRecord {
    std::string scenarioPath;
    std::string description;  // the scenario's own; empty when it has none
    // False when the run used a player service of its own (--external-service): then nothing
    // of what reached the vest is known.
    bool requestsRecorded = true;
    std::vector<ReceivedRequest> requests;
    std::vector<PlayedAction> actions;
    std::vector<std::string> logLines;
    std::vector<LogMark> logMarks;  // in time order
    int64_t endMilliseconds = 0;
    // The player's settings the run used (SettingsReportData); null when not known.
    nlohmann::json settings;
};

// The player's settings as the plugin reads them from `file` (a missing file gives the design's
// values), shown under `shownAs`: {"file", "found", "features" {key: on}, "intensity" {key:
// scale}, "link" {key: value}, "problems" [the lines the plugin logs about the file]}.
nlohmann::json SettingsReportData(const std::string& file, const std::string& shownAs);

// The report's data (format "korvane-run-report/1"):
//   "scenario":      {"path", "description"}
//   "settings":      the player's settings the run used (SettingsReportData), or null
//   "durationMs":    end of the run
//   "requestsRecorded"
//   "timeline":      [{"at", "index", "kind", "text"}], kind "say", "PlayShock", "StopShock",
//                    "wait" or "world"; text a caption or a one-line summary of the action
//   "effects":       one per play request, in arrival order: {"request" (index in the
//                    service's record), "at", "method", "reqId", "name", "status" ("known",
//                    "unknown": the service has no description of the name, "empty": the
//                    plugin sent a description with no name and no tracks, "unreadable"),
//                    "played" {"how": "byName" | "directed" | "repeated", "angle", "vertical",
//                    "interval", "count", "fallback": directed but sent by name}, "cause" (index
//                    in "timeline" of the last action begun before it arrived, or -1),
//                    "tracks" [{"type" "shake"|"electrical"|"stop", "mode"
//                    "const"|"fade"|"fadeInAndOut", "start", "end", "from", "to", "motors"}],
//                    "log" [indices in "log"]}
//   "otherRequests": every other request: {"request", "at", "method", "reqId", "detail"}
//   "log":           [{"at", "text", "effect" (index in "effects" or -1), "request" (index in
//                    the service's record or -1)}]
// Log lines are tied to a request by the lines the plugin writes for it ("request" and the
// request text, the effect's event line before them); the others carry the time the runner
// first saw them.
nlohmann::json BuildReportData(const RunRecord& run, const EffectLibrary& library);

// The data as JSON text that is safe inside an HTML script element: "<", ">" and "&" are written
// as \u escapes, so no text in it can end the element or open a comment; invalid UTF-8 is
// replaced rather than refused.
std::string ScriptSafeJson(const nlohmann::json& data);

// The self-contained page for the data.
std::string ReportPage(const nlohmann::json& data);

// Writes `text` to `path` (replacing it); false with the reason in `error` when it cannot.
bool WriteReportFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace SkyrimVR_Korvane::sim
