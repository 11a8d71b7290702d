/*
 * Turns the play requests a simulated vest service receives into text drawings of its motors.
 * PatternOfRequest first resolves a request to a VestPattern, either by finding its name in the
 * effect library or by parsing the JSON it carries, and DrawVest renders the pattern as two grids.
 * VestDrawer holds what lasts between requests: the open run of identical plays and the counts for
 * the summary. A run's first play is printed at once and its closing line when EndRun runs, which
 * Draw calls when the play changes and Summary calls first.
 */
#include "sim/service/vest_drawing.h"

#include "runtime/log_text.h"

#include <cstdio>
#include <sstream>

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

constexpr const char* kPlayByName = "play_effect_by_uuid";
constexpr const char* kPlayByContent = "play_effect_by_content";
constexpr int kColumns = 4;
constexpr int kRows = 5;
constexpr int kBackBase = 100;

constexpr const char* kShakeColour = "\033[1;31m";
constexpr const char* kElectricColour = "\033[1;36m";
constexpr const char* kIdleColour = "\033[2m";
constexpr const char* kResetColour = "\033[0m";

// Collects the motors of a list of tracks; the two forms differ only in their keys and in how
// they name the action type.
VestPattern PatternOfTracks(const json& description, const char* tracksKey,
                            bool (*isElectrical)(const json&)) {
    VestPattern pattern;
    // Known means that a description exists, even one without tracks; PatternOfRequest clears the
    // flag when a sent one turns out empty.
    pattern.known = true;
    if (description.contains("name") && description["name"].is_string()) {
        pattern.effectName = description["name"].get<std::string>();
    }
    if (!description.contains(tracksKey) || !description[tracksKey].is_array()) {
        return pattern;
    }
    for (const json& track : description[tracksKey]) {
        // The contains checks come before the lookups, since operator[] on a const json object
        // requires the key to be there. A malformed track is skipped and the rest still count.
        if (!track.is_object() || !track.contains("index") || !track["index"].is_array()) {
            continue;
        }
        const bool electrical = isElectrical(track);
        for (const json& index : track["index"]) {
            if (index.is_number_integer()) {
                (electrical ? pattern.electricMotors : pattern.shakeMotors)
                    .insert(index.get<int>());
            }
        }
    }
    return pattern;
}

std::string Cell(const VestPattern& pattern, int motor, bool colour) {
    const bool electric = pattern.electricMotors.count(motor) != 0;
    const bool shake = pattern.shakeMotors.count(motor) != 0;
    // A motor in both sets shows as shake.
    const char* mark = shake ? "#" : electric ? "*" : ".";
    if (!colour) {
        return mark;
    }
    const char* tint = shake ? kShakeColour : electric ? kElectricColour : kIdleColour;
    return std::string(tint) + mark + kResetColour;
}

}  // namespace

VestPattern PatternOfStoredDescription(const json& description) {
    return PatternOfTracks(description, "tracks", [](const json& track) {
        // Comparing json values of different types gives false, so a track without a usable action
        // type counts as shake.
        return track.contains("action_type") && track["action_type"] == "Electrical";
    });
}

VestPattern PatternOfSentDescription(const json& description) {
    return PatternOfTracks(description, "trackList", [](const json& track) {
        return track.contains("action_type") && track["action_type"] == 1;
    });
}

bool PatternOfRequest(const ReceivedRequest& request, const EffectLibrary& library,
                      VestPattern* pattern) {
    if (request.method == kPlayByName) {
        const size_t separator = request.body.find(';');
        // Everything after the first semicolon is the name: "k;Rain;2" gives "Rain;2".
        const std::string name =
            separator == std::string::npos ? request.body : request.body.substr(separator + 1);
        if (const json* stored = library.Find(name)) {
            *pattern = PatternOfStoredDescription(*stored);
        } else {
            *pattern = VestPattern{};
        }
        // Replaces the stored description's own name, so that output and counts go by the
        // requested one, found or not.
        pattern->effectName = name;
        return true;
    }
    if (request.method == kPlayByContent) {
        // With exceptions turned off a failed parse yields a discarded value, which is no object
        // and so becomes an unknown pattern.
        const json description = json::parse(request.body, nullptr, false);
        *pattern = description.is_object() ? PatternOfSentDescription(description) : VestPattern{};
        // The plugin sends an empty description for an effect it never got a description of.
        if (pattern->effectName.empty() && pattern->shakeMotors.empty() &&
            pattern->electricMotors.empty()) {
            pattern->known = false;
        }
        return true;
    }
    return false;
}

std::string DrawVest(const VestPattern& pattern, bool colour) {
    std::ostringstream out;
    out << "      FRONT        BACK      (# shake, * electrical; left column = wearer's left)\n";
    for (int row = 0; row < kRows; ++row) {
        out << "    ";
        for (int column = 0; column < kColumns; ++column) {
            out << ' ' << Cell(pattern, row * kColumns + column, colour);
        }
        out << "    ";
        for (int column = 0; column < kColumns; ++column) {
            // Row 2, column 3 is motor 100 + 2 * 4 + 3 = 111 here and motor 11 on the front.
            out << ' ' << Cell(pattern, kBackBase + row * kColumns + column, colour);
        }
        out << '\n';
    }
    return out.str();
}

VestDrawer::VestDrawer(const EffectLibrary& library, std::ostream& out, bool colour)
    : library_(library), out_(out), colour_(colour) {}

namespace {

// A moment on the service's clock, padded so that the plays' names line up.
std::string Seconds(int64_t milliseconds, const char* format = "%7.3f s") {
    char time[32];
    std::snprintf(time, sizeof time, format, static_cast<double>(milliseconds) / 1000.0);
    return time;
}

// Leaves effectName out; Draw compares the displayed name itself.
bool SameMotors(const VestPattern& a, const VestPattern& b) {
    return a.known == b.known && a.shakeMotors == b.shakeMotors &&
           a.electricMotors == b.electricMotors;
}

}  // namespace

void VestDrawer::Draw(const ReceivedRequest& request) {
    VestPattern pattern;
    if (!PatternOfRequest(request, library_, &pattern)) {
        return;
    }
    ++played_;
    // The name comes from whoever sent the request: shown with its control characters escaped.
    const std::string name =
        pattern.effectName.empty() ? "(unnamed)" : EscapeControlCharacters(pattern.effectName);
    ++counts_[name][request.method];

    // A repeat moves the run's end and count and prints nothing.
    if (run_.plays > 0 && run_.name == name && run_.method == request.method &&
        SameMotors(run_.pattern, pattern)) {
        ++run_.plays;
        run_.lastMilliseconds = request.milliseconds;
        return;
    }
    // Must come before run_ is replaced, because the closing line is printed from it.
    EndRun();
    run_ = {name, request.method, pattern, request.milliseconds, request.milliseconds, 1};

    out_ << "[" << Seconds(request.milliseconds) << "] " << name << "  via " << request.method;
    if (!pattern.known) {
        out_ << "  (unknown effect: no description of it exists)";
    } else if (pattern.shakeMotors.empty() && pattern.electricMotors.empty()) {
        out_ << "  (no motors)";
    }
    out_ << "\n" << DrawVest(pattern, colour_) << std::flush;
}

void VestDrawer::EndRun() {
    if (run_.plays > 1) {
        // Plays at 1000, 1050 and 1100 ms read as 3 times over 0.100 s.
        out_ << "[" << Seconds(run_.lastMilliseconds) << "] " << run_.name << "  via "
             << run_.method << "  the same " << run_.plays << " times in a row over "
             << Seconds(run_.lastMilliseconds - run_.firstMilliseconds, "%.3f s") << "\n"
             << std::flush;
    }
    // Zero plays marks no open run, so a second call prints nothing.
    run_ = {};
}

std::string VestDrawer::Summary() {
    // The closing line goes to out_, not into the returned text.
    EndRun();
    std::ostringstream out;
    out << "Played " << played_ << " effect" << (played_ == 1 ? "" : "s") << ":\n";
    for (const auto& [name, methods] : counts_) {
        out << "  " << name << ":";
        for (const auto& [method, count] : methods) {
            out << " " << count << " via " << method;
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace SkyrimVR_Korvane::sim
