#include "sim/service/scenario_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <unordered_map>

#include "link/effect_description.h"
#include "link/effect_json.h"
#include "runtime/player_settings.h"
#include "sim/service/scenario_report_page.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

constexpr const char* kPlayByName = "play_effect_by_uuid";
constexpr const char* kPlayByContent = "play_effect_by_content";
// The plugin logs "request" and then the request text for every request it sends, and before a
// play request the effect's event line, after a line of 49 hyphens for single plays.
constexpr const char* kRequestLine = "request";
constexpr const char* kEventMarker = "]\tevent :";
constexpr size_t kHyphenCount = 49;
// Other threads may write between an effect's event line and its request: look back this far.
constexpr size_t kEventLookBack = 8;

// What one track of a description asks of the vest, read leniently from either JSON form: a
// service may hold descriptions the plugin would refuse, and the report still shows them.
json TrackOf(const json& track) {
    auto number = [&](const char* key) -> int64_t {
        if (!track.contains(key)) {
            return 0;
        }
        const json& value = track[key];
        if (value.is_boolean()) {
            return value.get<bool>() ? 1 : 0;
        }
        return value.is_number() ? static_cast<int64_t>(value.get<double>()) : 0;
    };
    std::string type = "shake";
    if (track.contains("action_type")) {
        const json& value = track["action_type"];
        ActionType action = ActionType::Shake;
        if (value.is_string()) {
            action = ParseActionType(value.get<std::string>());
        } else if (value.is_number_integer()) {
            action = static_cast<ActionType>(value.get<int>());
        }
        type = action == ActionType::Electrical ? "electrical"
               : action == ActionType::Stop     ? "stop"
                                                : "shake";
    }
    std::string mode = "const";
    if (track.contains("intensity_mode")) {
        const json& value = track["intensity_mode"];
        IntensityMode intensity = IntensityMode::Const;
        if (value.is_string()) {
            intensity = ParseIntensityMode(value.get<std::string>());
        } else if (value.is_number_integer()) {
            intensity = static_cast<IntensityMode>(value.get<int>());
        }
        mode = intensity == IntensityMode::Fade           ? "fade"
               : intensity == IntensityMode::FadeInAndOut ? "fadeInAndOut"
                                                          : "const";
    }
    json motors = json::array();
    if (track.contains("index") && track["index"].is_array()) {
        for (const json& index : track["index"]) {
            if (index.is_number()) {
                motors.push_back(static_cast<int64_t>(index.get<double>()));
            }
        }
    }
    return {{"type", type},
            {"mode", mode},
            {"start", number("start_time")},
            {"end", number("end_time")},
            {"from", number("start_intensity")},
            {"to", number("end_intensity")},
            {"motors", motors}};
}

json TracksOf(const json& description, const char* key) {
    json tracks = json::array();
    const char* capitalised = std::strcmp(key, "tracks") == 0 ? "Tracks" : key;
    const json* list = nullptr;
    if (description.contains(key)) {
        list = &description[key];
    } else if (description.contains(capitalised)) {
        list = &description[capitalised];
    }
    if (list != nullptr && list->is_array()) {
        for (const json& track : *list) {
            if (track.is_object()) {
                tracks.push_back(TrackOf(track));
            }
        }
    }
    return tracks;
}

std::string TextMember(const json& object, const char* key) {
    return object.is_object() && object.contains(key) && object[key].is_string()
               ? object[key].get<std::string>()
               : std::string();
}

// The effect event line of the playback operations, taken apart.
struct EventLine {
    std::string how;  // "byName", "directed", "repeated"
    std::string name;
    double first = 0;   // angle, or interval
    double second = 0;  // vertical, or count
};

double ParseNumber(const std::string& text) {
    // strtod reads "nan" and "inf" too, which the plugin prints for such angles.
    return std::strtod(text.c_str(), nullptr);
}

std::optional<EventLine> ParseEventLine(const std::string& line) {
    if (line.empty() || line[0] != '[') {
        return std::nullopt;
    }
    const size_t marker = line.find(kEventMarker);
    if (marker == std::string::npos) {
        return std::nullopt;
    }
    EventLine event;
    std::string rest = line.substr(marker + std::strlen(kEventMarker));
    // The numbers are at the end; the name may hold anything, so take them from the right.
    auto splitLast = [&](const char* label, std::string* value) {
        const size_t at = rest.rfind(label);
        if (at == std::string::npos) {
            return false;
        }
        *value = rest.substr(at + std::strlen(label));
        rest.resize(at);
        return true;
    };
    std::string second;
    std::string first;
    if (rest.find(" , vertial :") != std::string::npos && splitLast(" , vertial :", &second) &&
        splitLast(" , angle :", &first)) {
        event.how = "directed";
    } else if (rest.find(" , count :") != std::string::npos && splitLast(" , count :", &second) &&
               splitLast(" , time :", &first)) {
        event.how = "repeated";
    } else {
        event.how = "byName";
    }
    event.name = rest;
    event.first = ParseNumber(first);
    event.second = ParseNumber(second);
    return event;
}

json PlayedOf(const std::optional<EventLine>& event, const std::string& method) {
    if (!event) {
        // No event line to read: the method alone tells whether the copy was turned.
        return {{"how", method == kPlayByContent ? "directed" : "byName"}};
    }
    json played = {{"how", event->how}};
    if (event->how == "directed") {
        played["angle"] = event->first;
        played["vertical"] = event->second;
        // A directed play that reached the service by name: the plugin could not turn the copy.
        played["fallback"] = method == kPlayByName;
    } else if (event->how == "repeated") {
        played["interval"] = event->first;
        played["count"] = event->second;
    }
    return played;
}

std::string NumberText(const json& value) {
    if (!value.is_number()) {
        return value.dump();
    }
    std::ostringstream out;
    out << value.get<double>();
    return out.str();
}

std::string ActionSummary(const json& action, std::string* kind) {
    *kind = TextMember(action, "action");
    if (*kind == "say") {
        return TextMember(action, "text");
    }
    if (*kind == "PlayShock") {
        return "PlayShock(\"" + TextMember(action, "name") + "\", " +
               NumberText(action.value("angle", json())) + ", " +
               NumberText(action.value("vertical", json())) + ")";
    }
    if (*kind == "StopShock") {
        return "StopShock(\"" + TextMember(action, "name") + "\")";
    }
    if (*kind == "wait") {
        return "wait " + NumberText(action.value("ms", json())) + " ms";
    }
    const std::string name = *kind;
    *kind = "world";
    json members = action;
    members.erase("action");
    return name + " " + members.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Ties each request's log lines to it: the plugin writes "request" then exactly the text it sent.
class LogAnchors {
public:
    explicit LogAnchors(const std::vector<std::string>& lines) : lines_(lines) {
        owner_.assign(lines.size(), -1);
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i - 1] == kRequestLine) {
                textLines_[lines[i]].push_back(i);
            }
        }
    }

    // Claims the request lines of the request sent as `text` for `owner`; the text line's index,
    // or npos when the log does not show it.
    size_t ClaimRequest(const std::string& text, int owner) {
        const auto found = textLines_.find(text);
        if (found == textLines_.end() || found->second.empty()) {
            return std::string::npos;
        }
        const size_t line = found->second.front();
        found->second.pop_front();
        owner_[line] = owner;
        owner_[line - 1] = owner;
        return line;
    }

    // Claims the unclaimed line just before `line` (within a few lines) that `accept` takes.
    template <class Accept>
    size_t ClaimBefore(size_t line, Accept accept, int owner) {
        for (size_t back = 1; back <= kEventLookBack && back <= line; ++back) {
            const size_t i = line - back;
            if (owner_[i] == -1 && accept(lines_[i])) {
                owner_[i] = owner;
                return i;
            }
        }
        return std::string::npos;
    }

    // Claims `line` for `owner` unless another has it.
    bool TryClaim(size_t line, int owner) {
        if (owner_[line] != -1) {
            return false;
        }
        owner_[line] = owner;
        return true;
    }

    bool Claimed(size_t line) const { return owner_[line] != -1; }
    int Owner(size_t line) const { return owner_[line]; }

private:
    const std::vector<std::string>& lines_;
    std::vector<int> owner_;
    std::unordered_map<std::string, std::deque<size_t>> textLines_;
};

bool IsHyphenLine(const std::string& line) {
    return line.size() == kHyphenCount &&
           std::all_of(line.begin(), line.end(), [](char c) { return c == '-'; });
}

}  // namespace

json BuildReportData(const RunRecord& run, const EffectLibrary& library) {
    json timeline = json::array();
    for (const PlayedAction& played : run.actions) {
        std::string kind;
        const std::string text = ActionSummary(played.action, &kind);
        timeline.push_back(
            {{"at", played.milliseconds}, {"index", played.index}, {"kind", kind}, {"text", text}});
    }
    // The cause of a request: the last script call or world change begun before it arrived
    // (waits and captions cause nothing). Requests come in arrival order, so one pass will do.
    size_t actionsBegun = 0;
    int lastCause = -1;
    auto causeOf = [&](int64_t at) {
        for (; actionsBegun < run.actions.size() && run.actions[actionsBegun].milliseconds <= at;
             ++actionsBegun) {
            const std::string& kind = timeline[actionsBegun]["kind"].get_ref<const std::string&>();
            if (kind != "wait" && kind != "say") {
                lastCause = static_cast<int>(actionsBegun);
            }
        }
        return lastCause;
    };

    LogAnchors anchors(run.logLines);
    // Owners: effect k is k, other request k is -(k + 2); -1 is nobody.
    std::vector<int64_t> anchoredAt(run.logLines.size(), 0);
    json effects = json::array();
    json others = json::array();
    for (size_t r = 0; r < run.requests.size(); ++r) {
        const ReceivedRequest& request = run.requests[r];
        const bool play = request.method == kPlayByName || request.method == kPlayByContent;
        const int owner = play ? static_cast<int>(effects.size()) : -static_cast<int>(r) - 2;
        const size_t textLine = anchors.ClaimRequest(request.text, owner);
        std::optional<EventLine> event;
        if (textLine != std::string::npos) {
            anchoredAt[textLine] = anchoredAt[textLine - 1] = request.milliseconds;
            if (play) {
                const size_t eventLine = anchors.ClaimBefore(
                    textLine - 1,
                    [](const std::string& line) { return ParseEventLine(line).has_value(); },
                    owner);
                if (eventLine != std::string::npos) {
                    event = ParseEventLine(run.logLines[eventLine]);
                    anchoredAt[eventLine] = request.milliseconds;
                    if (event->how != "repeated" && eventLine > 0 &&
                        IsHyphenLine(run.logLines[eventLine - 1]) &&
                        anchors.TryClaim(eventLine - 1, owner)) {
                        anchoredAt[eventLine - 1] = request.milliseconds;
                    }
                }
            } else if (request.method == "seek_by_uuid" && textLine >= 3 &&
                       run.logLines[textLine - 3] == "SendSeekEffectByUUid") {
                // The seek's own two lines before it: its label and the name.
                for (size_t i : {textLine - 3, textLine - 2}) {
                    if (anchors.TryClaim(i, owner)) {
                        anchoredAt[i] = request.milliseconds;
                    }
                }
            }
        }

        if (!play) {
            const size_t separator = request.body.find(';');
            others.push_back(
                {{"request", r},
                 {"at", request.milliseconds},
                 {"method", request.method},
                 {"reqId", request.reqId},
                 {"detail", separator == std::string::npos ? request.body
                                                           : request.body.substr(separator + 1)}});
            continue;
        }

        json effect = {{"request", r},
                       {"at", request.milliseconds},
                       {"method", request.method},
                       {"reqId", request.reqId},
                       {"played", PlayedOf(event, request.method)},
                       {"cause", causeOf(request.milliseconds)},
                       {"log", json::array()}};
        if (request.method == kPlayByName) {
            const size_t separator = request.body.find(';');
            const std::string name =
                separator == std::string::npos ? request.body : request.body.substr(separator + 1);
            effect["name"] = name;
            if (const json* stored = library.Find(name)) {
                effect["status"] = "known";
                effect["tracks"] = TracksOf(*stored, "tracks");
            } else {
                effect["status"] = "unknown";
                effect["tracks"] = json::array();
            }
        } else {
            const json description = json::parse(request.body, nullptr, false);
            if (!description.is_object()) {
                effect["status"] = "unreadable";
                effect["name"] = event ? event->name : std::string();
                effect["tracks"] = json::array();
            } else {
                effect["tracks"] = TracksOf(description, "trackList");
                std::string name = TextMember(description, "name");
                // The plugin sends an empty description for an effect it never got one of;
                // its event line still names the effect it meant.
                const bool empty = name.empty() && effect["tracks"].empty();
                effect["status"] = empty ? "empty" : "known";
                effect["name"] = name.empty() && event ? event->name : name;
            }
        }
        effects.push_back(std::move(effect));
    }

    // Times of the lines no request claims: when the runner first saw them.
    json log = json::array();
    std::vector<int64_t> times(run.logLines.size(), run.endMilliseconds);
    size_t mark = 0;
    for (size_t i = 0; i < run.logLines.size(); ++i) {
        while (mark < run.logMarks.size() && run.logMarks[mark].lines <= i) {
            ++mark;
        }
        times[i] = anchors.Claimed(i)           ? anchoredAt[i]
                   : mark < run.logMarks.size() ? run.logMarks[mark].milliseconds
                                                : run.endMilliseconds;
    }
    // A line first seen late was written no later than a request line after it.
    for (size_t i = run.logLines.size(); i-- > 1;) {
        if (!anchors.Claimed(i - 1) && times[i - 1] > times[i]) {
            times[i - 1] = times[i];
        }
    }
    for (size_t i = 0; i < run.logLines.size(); ++i) {
        const int owner = anchors.Owner(i);
        json line = {{"at", times[i]},
                     {"text", run.logLines[i]},
                     {"effect", owner >= 0 ? owner : -1},
                     {"request", owner >= 0    ? effects[owner]["request"].get<int>()
                                 : owner <= -2 ? -owner - 2
                                               : -1}};
        if (owner >= 0) {
            effects[owner]["log"].push_back(i);
        }
        log.push_back(std::move(line));
    }

    int64_t duration = run.endMilliseconds;
    for (const ReceivedRequest& request : run.requests) {
        duration = std::max(duration, request.milliseconds);
    }
    return {{"format", "korvane-run-report/1"},
            {"scenario", {{"path", run.scenarioPath}, {"description", run.description}}},
            {"settings", run.settings},
            {"durationMs", duration},
            {"requestsRecorded", run.requestsRecorded},
            {"timeline", timeline},
            {"effects", effects},
            {"otherRequests", others},
            {"log", log}};
}

json SettingsReportData(const std::string& file, const std::string& shownAs) {
    const SettingsReading reading = ReadPlayerSettingsFile(file);
    const PlayerSettings& settings = reading.settings;
    json features = json::object();
    for (const FeltFeatureRow& row : kFeltFeatureRows) {
        features[row.key] = settings.Enabled(row.feature);
    }
    json intensity = {{kOverallKey, settings.overallScale}};
    for (size_t kind = 0; kind < kIntensityKindCount; ++kind) {
        intensity[kIntensityKindKeys[kind]] = settings.kindScale[kind];
    }
    return {
        {"file", shownAs},
        {"found", reading.fileFound},
        {"features", features},
        {"intensity", intensity},
        {"link",
         {{kReconnectKey, settings.reconnect}, {kReconnectIntervalKey, settings.reconnectSeconds}}},
        {"problems", reading.problems}};
}

std::string ScriptSafeJson(const json& data) {
    const std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size() + text.size() / 16);
    // These characters occur only inside JSON strings, where the \u form means the same.
    for (char c : text) {
        switch (c) {
            case '<':
                safe += "\\u003c";
                break;
            case '>':
                safe += "\\u003e";
                break;
            case '&':
                safe += "\\u0026";
                break;
            default:
                safe += c;
        }
    }
    return safe;
}

std::string ReportPage(const json& data) {
    // A fresh nonce per page: only the page's own script may run, never a handler in the data.
    std::random_device device;
    std::ostringstream nonce;
    for (int i = 0; i < 4; ++i) {
        nonce << std::hex << device();
    }
    std::string page(ReportPageTemplate());
    auto replace = [&](std::string_view slot, const std::string& value) {
        const size_t at = page.find(slot);
        if (at != std::string::npos) {
            page.replace(at, slot.size(), value);
        }
    };
    // The data goes in last, so that nothing in it is ever taken for a slot.
    while (page.find("@NONCE@") != std::string::npos) {
        replace("@NONCE@", nonce.str());
    }
    replace("@DATA@", ScriptSafeJson(data));
    return page;
}

bool WriteReportFile(const std::string& path, const std::string& text, std::string* error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
    }
    if (!file) {
        if (error != nullptr) {
            *error = std::strerror(errno);
        }
        return false;
    }
    return true;
}

}  // namespace SkyrimVR_Korvane::sim
