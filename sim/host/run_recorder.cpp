/*
 * Builds a time-stamped record of a run. Starting an action, waiting and finishing all go through
 * MarkLog, which reads the log from where the last read stopped and ties the new lines to a time
 * counted from `origin_`. Finish adds the scenario's path and description and the service's
 * requests.
 */
#include "sim/host/run_recorder.h"

#include <fstream>
#include <iterator>
#include <thread>

#include "sim/host/plugin_log_reader.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// Slices of a wait: log lines written during one are placed at most this late.
constexpr std::chrono::milliseconds kWaitSlice{50};

}  // namespace

RunRecorder::RunRecorder(std::string logPath, std::chrono::steady_clock::time_point origin)
    : logPath_(std::move(logPath)), origin_(origin) {}

int64_t RunRecorder::Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 origin_)
        .count();
}

void RunRecorder::MarkLog() {
    PluginLogLines fresh = ReadPluginLog(logPath_, logOffset_);
    record_.logLines.insert(record_.logLines.end(), std::make_move_iterator(fresh.lines.begin()),
                            std::make_move_iterator(fresh.lines.end()));
    // An unreadable log gives no lines and the same offset, so a later mark tries again from the
    // same byte.
    logOffset_ = fresh.next;
    record_.logMarks.push_back({Now(), record_.logLines.size()});
}

void RunRecorder::ActionBegins(size_t index, const nlohmann::json& action) {
    MarkLog();
    record_.actions.push_back({Now(), index, action});
}

void RunRecorder::WaitMarking(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        // The last slice is cut at the deadline: a 120 ms wait sleeps about 50, 50 and 20 ms.
        std::this_thread::sleep_until(
            std::min(deadline, std::chrono::steady_clock::now() + kWaitSlice));
        MarkLog();
    }
}

RunRecord RunRecorder::Finish(const std::string& scenarioPath,
                              std::vector<ReceivedRequest> requests, bool requestsRecorded) {
    MarkLog();
    RunRecord run = record_;
    run.scenarioPath = scenarioPath;
    run.description = ScenarioDescription(scenarioPath);
    run.requests = std::move(requests);
    run.requestsRecorded = requestsRecorded;
    run.endMilliseconds = Now();
    return run;
}

std::string ScenarioDescription(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    // With exceptions off, invalid JSON gives a discarded value, which is not an object, so the
    // result is empty.
    const nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
    if (document.is_object() && document.contains("description") &&
        document["description"].is_string()) {
        return document["description"].get<std::string>();
    }
    return {};
}

}  // namespace SkyrimVR_Korvane::sim
