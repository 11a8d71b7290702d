#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane::sim {

// The simulator reads the plugin's diagnostic log back never further than the log itself may
// grow in one game start (its bound and the one line saying it was reached): a log path that is
// a device endlessly read, or a file something else fills, cannot grow the simulator.
inline constexpr uint64_t kPluginLogReadBound = kDiagnosticLogBoundBytes + 4096;

// The complete lines of the log from byte `from` on.
struct PluginLogLines {
    std::vector<std::string> lines;  // without their newlines
    uint64_t next = 0;               // the byte after the last complete line (`from` when none)
    std::string problem;             // why the log cannot be read; empty when it can
};

// Reads the lines of the regular file at `path` that end before byte `bound` of it. A path that
// is missing, a folder or a device gives no lines and says why.
PluginLogLines ReadPluginLog(const std::string& path, uint64_t from = 0,
                             uint64_t bound = kPluginLogReadBound);

}  // namespace SkyrimVR_Korvane::sim
