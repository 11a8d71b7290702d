/*
 * Reads what was added to a log since an earlier read. The caller passes the byte to start from
 * and gets back complete lines and the byte to pass next time. The path must prove to be a regular
 * file before it is opened, because opening a pipe can block and a device may have no end.
 */
#include "sim/host/plugin_log_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace SkyrimVR_Korvane::sim {

PluginLogLines ReadPluginLog(const std::string& path, uint64_t from, uint64_t bound) {
    PluginLogLines result;
    result.next = from;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        result.problem = "there is no file at that path";
        return result;
    }
    if (!std::filesystem::is_regular_file(status)) {
        result.problem =
            std::filesystem::is_directory(status) ? "it is a folder" : "it is not a regular file";
        return result;
    }
    std::ifstream log(path, std::ios::binary);
    if (!log) {
        result.problem = "it cannot be opened";
        return result;
    }
    const uint64_t size = std::filesystem::file_size(path, error);
    // A size that cannot be read, or one not past `from`, ends in no lines, no problem and an
    // unchanged `next`.
    const uint64_t end = error ? from : std::min(size, bound);
    if (end <= from) {
        return result;
    }
    std::string fresh(static_cast<size_t>(end - from), '\0');
    log.seekg(static_cast<std::streamoff>(from));
    log.read(fresh.data(), static_cast<std::streamsize>(fresh.size()));
    fresh.resize(static_cast<size_t>(log.gcount()));
    // Only complete lines: the plugin may be writing the next one right now.
    size_t start = 0;
    for (size_t newline = fresh.find('\n'); newline != std::string::npos;
         newline = fresh.find('\n', start)) {
        result.lines.push_back(fresh.substr(start, newline - start));
        start = newline + 1;
    }
    // From byte 100, the text "ab\ncd" gives the line "ab" and next 103, so "cd" is read again
    // later.
    result.next = from + start;
    return result;
}

}  // namespace SkyrimVR_Korvane::sim
