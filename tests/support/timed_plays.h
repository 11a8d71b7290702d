#pragma once

// Effects played at moments of virtual time, as the monitor tests expect them.

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
using Times = std::vector<int64_t>;  // virtual milliseconds

// t, t + step, ... up to and including `last`.
inline Times Every(int64_t first, int64_t step, int64_t last) {
    Times times;
    for (int64_t t = first; t <= last; t += step) {
        times.push_back(t);
    }
    return times;
}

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

// Every play line of the log: "[2026-01-01 HH:MM:SS.mmm]\tevent :NAME", a repeated play with
// " , time :..." after the name; the moment is the virtual clock's, counted from the first day.
inline Plays PlaysIn(const std::vector<std::string>& lines) {
    Plays plays;
    for (const std::string& line : lines) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0, used = 0;
        if (std::sscanf(line.c_str(), "[%d-%d-%d %d:%d:%d.%d]\tevent :%n", &year, &month, &day,
                        &hour, &minute, &second, &milli, &used) == 7 &&
            used > 0) {
            const int64_t at = ((static_cast<int64_t>(day - 1) * 24 + hour) * 60 + minute) * 60000 +
                               second * 1000 + milli;
            std::string name = line.substr(static_cast<size_t>(used));
            name = name.substr(0, name.find(" ,"));
            plays.push_back({at, name});
        }
    }
    return plays;
}

}  // namespace SkyrimVR_Korvane::testing
