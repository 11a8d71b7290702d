/*
 * Gives a test a log file in a folder of its own and reads it back as text or lines. LogCapture
 * redirects the diagnostic log when built and sends it to the null device when destroyed, leaving
 * the file on disk. Reads open the file again each time, so nothing is cached between calls.
 */
#include "tests/support/log_capture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::testing {

std::string MakeTemporaryFolder(const std::string& prefix) {
    // A new folder with a random suffix; create_directory fails on a name already taken.
    static std::mutex lock;
    // One generator serves all callers; it is not thread-safe, hence the lock.
    static std::mt19937_64 random{std::random_device{}()};
    const std::lock_guard<std::mutex> guard(lock);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            base / (prefix + "-" + std::to_string(random() % 1000000000));
        // With an error code, a failed creation gives false instead of throwing, so the loop draws
        // another number; an unwritable base uses up all 100 tries.
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            return folder.string();
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

size_t CountLines(const LogCapture& log, const std::string& line) {
    const std::vector<std::string> lines = log.Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    // A missing file inserts nothing and str() stays empty.
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream stream(text);
    // Empty lines inside the text are kept: "a\n\nb\n" gives "a", "" and "b".
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

LogCapture::LogCapture() : path_(MakeTemporaryFolder("korvane-log") + "/plugin.log") {
    if (!OpenDiagnosticLogAt(path_)) {
        throw std::runtime_error("cannot open the diagnostic log at " + path_);
    }
}

LogCapture::~LogCapture() {
    OpenDiagnosticLogAt(platform::kNullDevice);
}

std::vector<std::string> LogCapture::Lines() const {
    return SplitLines(Content());
}

std::string LogCapture::Content() const {
    return ReadFile(path_);
}

}  // namespace SkyrimVR_Korvane::testing
