#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/service/scenario_report.h"

namespace SkyrimVR_Korvane::sim {

// Collects, while a scenario plays, what its report needs besides the service's record: when each
// timeline action began and when each line of the plugin's diagnostic log first appeared, on the
// clock of the service's record.
class RunRecorder {
public:
    // `logPath` is the plugin's diagnostic log; `origin` the moment the service's clock started.
    RunRecorder(std::string logPath, std::chrono::steady_clock::time_point origin);

    // Reads the log lines written since the last call and notes when they were seen.
    void MarkLog();
    // Notes that timeline action `index` begins now (after marking the log).
    void ActionBegins(size_t index, const nlohmann::json& action);
    // Sleeps `duration` in short slices, marking the log after each, so that lines written
    // during a wait are placed close to when they appeared.
    void WaitMarking(std::chrono::milliseconds duration);

    // The record of the run so far, with the service's requests.
    RunRecord Finish(const std::string& scenarioPath, std::vector<ReceivedRequest> requests,
                     bool requestsRecorded);

private:
    int64_t Now() const;

    std::string logPath_;
    std::chrono::steady_clock::time_point origin_;
    uint64_t logOffset_ = 0;  // bytes of complete lines read so far
    RunRecord record_;
};

// The scenario file's "description", or empty when it has none or cannot be read.
std::string ScenarioDescription(const std::string& path);

}  // namespace SkyrimVR_Korvane::sim
