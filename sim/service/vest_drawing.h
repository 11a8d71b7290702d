#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/service/effect_library.h"
#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane::sim {

// The motors one effect drives, as the vest would show them.
struct VestPattern {
    std::string effectName;
    bool known = false;            // false: the service has no description for the effect
    std::set<int> shakeMotors;     // indices 0-19 (front) and 100-119 (back)
    std::set<int> electricMotors;  // motors driven by Electrical tracks
};

// The pattern of a description in the service's own form ("tracks", enumeration names).
VestPattern PatternOfStoredDescription(const nlohmann::json& description);
// The pattern of a description as the plugin writes it ("trackList", enumeration numbers).
VestPattern PatternOfSentDescription(const nlohmann::json& description);

// What the vest plays for one request: by name from the library, or the description the
// request carries. Requests that play nothing give nullopt-like empty names.
bool PatternOfRequest(const ReceivedRequest& request, const EffectLibrary& library,
                      VestPattern* pattern);

// The front and back grids side by side, 4 columns by 5 rows each, seen by the wearer: column 0
// of both grids on the left. Driven motors are marked; with `colour` they are coloured with
// terminal escape codes.
std::string DrawVest(const VestPattern& pattern, bool colour);

// Draws every play request the service receives and sums them up at the end. A run of identical
// plays (same effect, same way, same motors; a held spell plays one every few tens of
// milliseconds) is drawn once: the first play with its grid, then, when the run ends, one line
// with its count and time span.
class VestDrawer {
public:
    VestDrawer(const EffectLibrary& library, std::ostream& out, bool colour);

    void Draw(const ReceivedRequest& request);
    // Ends the run of identical plays, writing its line when it held more than one: called
    // before anything else is printed, so that the line stands under its own grid.
    void EndRun();
    // The summary of every play (runs counted play by play); ends the run first.
    std::string Summary();
    size_t Played() const { return played_; }

private:
    struct Run {
        std::string name;
        std::string method;
        VestPattern pattern;
        int64_t firstMilliseconds = 0;
        int64_t lastMilliseconds = 0;
        size_t plays = 0;  // 0: no run
    };

    const EffectLibrary& library_;
    std::ostream& out_;
    bool colour_;
    size_t played_ = 0;
    std::map<std::string, std::map<std::string, int>> counts_;  // effect -> method -> plays
    Run run_;
};

}  // namespace SkyrimVR_Korvane::sim
