#include "runtime/diagnostic_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "runtime/platform.h"

namespace SkyrimVR_Korvane {
namespace {

// Lines are formatted into a buffer of this size; longer lines are cut to fit.
constexpr size_t kLineBufferSize = 8192;
// Every line goes to the file; levels up to this one are mirrored on standard output.
constexpr int kFileThreshold = 5;
constexpr int kConsoleThreshold = 1;

constexpr int kLevelFatal = 0;
constexpr int kLevelError = 1;
constexpr int kLevelMessage = 3;

std::mutex g_logLock;  // one writer at a time, so lines never interleave
std::FILE* g_logFile = nullptr;

KORVANE_PRINTF_FORMAT(2, 0) void WriteLine(int level, const char* format, va_list arguments) {
    char line[kLineBufferSize];
    // vsnprintf never writes past the buffer and always terminates it.
    std::vsnprintf(line, sizeof line, format, arguments);

    std::lock_guard<std::mutex> guard(g_logLock);
    if (g_logFile != nullptr && level <= kFileThreshold) {
        std::fputs(line, g_logFile);
        std::fputc('\n', g_logFile);
        std::fflush(g_logFile);
    }
    if (level <= kConsoleThreshold) {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

}  // namespace

std::string DiagnosticLogPath() {
    const std::string documents = platform::DocumentsFolder();
    if (documents.empty()) {
        return {};
    }
    return platform::JoinPath(
        {documents, "My Games", "Skyrim VR", "SKSE", "SkyrimVR_KorvanePlugin.log"});
}

bool OpenDiagnosticLog() {
    const std::string path = DiagnosticLogPath();
    if (path.empty()) {
        return false;
    }
    platform::CreateFolders(path.substr(0, path.find_last_of(platform::kPathSeparator)));
    return OpenDiagnosticLogAt(path);
}

bool OpenDiagnosticLogAt(const std::string& path) {
    // Binary, so a line ends in the same single newline on Windows as elsewhere.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::lock_guard<std::mutex> guard(g_logLock);
    if (g_logFile != nullptr) {
        std::fclose(g_logFile);
    }
    g_logFile = file;
    return file != nullptr;
}

void LogMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(kLevelMessage, format, arguments);
    va_end(arguments);
}

void LogError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(kLevelError, format, arguments);
    va_end(arguments);
}

void LogFatal(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(kLevelFatal, format, arguments);
    va_end(arguments);
}

}  // namespace SkyrimVR_Korvane
