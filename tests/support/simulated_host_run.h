#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace SkyrimVR_Korvane::testing {

// korvane-sim started as a program of its own (a process loads the plugin once), and what its
// report tells of the run.

// Runs korvane-sim with `arguments` and waits for it. On POSIX its home folder is `home` (so the
// plugin's log lands there) and what it shows goes to `home`/shown.txt; `launchers` go before it
// on the command line (`timeout`, `scripts/own_loopback`, with their own arguments). On Windows it
// is started directly (no shell, no launchers), its log in the user's documents as the plugin's
// always is. Returns its exit code, or 128 plus the number of the signal that ended it.
int RunSimulatedHost(const std::string& home, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& launchers = {});

// What a run's JSON report lists as received, in order: each play (its method, name, whether it
// was played, its tracks), then every other request (its method and what it carried).
std::vector<std::string> ReportedRequests(const nlohmann::json& report);

// A log line of the report without its time stamp ("[...]\t" in front).
std::string WithoutTimeStamp(const std::string& line);

// A request with its "ReqId" digits replaced by "#": runs whose threads interleave differently
// number the same requests differently.
std::string WithoutRequestNumbers(std::string line);

// Whether a log line is the built-in backend's own (memory mode's alone), "Game memory: ...".
bool IsBackendLine(const std::string& line);

}  // namespace SkyrimVR_Korvane::testing
