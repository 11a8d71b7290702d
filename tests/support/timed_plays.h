#pragma once

// Effects played at moments of virtual time, as the monitor tests expect them.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace SkyrimVR_Korvane::testing {

struct Play {
    int64_t at;  // virtual milliseconds
    std::string name;

    friend bool operator==(const Play&, const Play&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Play& play) {
        return out << play.name << "@" << play.at;
    }
};
using Plays = std::vector<Play>;

// `name` at t, t + step, ... up to and including `last`.
inline Plays Every(const std::string& name, int64_t first, int64_t step, int64_t last) {
    Plays plays;
    for (int64_t t = first; t <= last; t += step) {
        plays.push_back({t, name});
    }
    return plays;
}

// The parts merged in time order; plays at the same moment keep their parts' order.
inline Plays Join(std::vector<Plays> parts) {
    Plays all;
    for (Plays& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Play& a, const Play& b) { return a.at < b.at; });
    return all;
}

}  // namespace SkyrimVR_Korvane::testing
