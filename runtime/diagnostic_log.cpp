#include "runtime/diagnostic_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The log's one owner: the file, and what this game start has written to it.
struct DiagnosticLog {
    std::mutex lock;  // one writer at a time, so lines never interleave
    std::FILE* file = nullptr;
    uint64_t bytesWritten = 0;
    uint64_t bound = kDiagnosticLogBoundBytes;
    bool full = false;  // the bound was reached and said so: nothing more is written
};

// Threads of the plugin may still log while the process exits, so it is never destroyed.
DiagnosticLog& Log() {
    static DiagnosticLog* const log = new DiagnosticLog();
    return *log;
}

// Writes one line to the file and flushes it, unless the bound is reached: then one line says so
// and nothing more is written until the log is opened again. Called with the lock held.
void WriteToFile(DiagnosticLog& log, const char* line, size_t length) {
    if (log.file == nullptr || log.full) {
        return;
    }
    if (log.bytesWritten + length + 1 > log.bound) {
        log.full = true;
        const std::string notice = "the diagnostic log reached its bound of " +
                                   std::to_string(log.bound) +
                                   " bytes for this game start; no more lines are written\n";
        std::fputs(notice.c_str(), log.file);
        std::fflush(log.file);
        return;
    }
    std::fwrite(line, 1, length, log.file);
    std::fputc('\n', log.file);
    std::fflush(log.file);
    log.bytesWritten += length + 1;
}

KORVANE_PRINTF_FORMAT(2, 0) void WriteLine(int level, const char* format, va_list arguments) {
    char buffer[kLineBufferSize];
    const char* line = buffer;
    size_t length = 0;
    if (std::strcmp(format, "%s") == 0) {
        // Outside text (a request, a name) goes in as it is, cut to the buffer like any line:
        // the formatter would only copy it byte by byte.
        line = va_arg(arguments, const char*);
        length = strnlen(line, sizeof buffer - 1);
    } else {
        // vsnprintf never writes past the buffer and always terminates it.
        std::vsnprintf(buffer, sizeof buffer, format, arguments);
        length = std::strlen(buffer);
    }

    DiagnosticLog& log = Log();
    std::lock_guard<std::mutex> guard(log.lock);
    if (level <= kFileThreshold) {
        WriteToFile(log, line, length);
    }
    if (level <= kConsoleThreshold) {
        std::fwrite(line, 1, length, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

// Writes lines already ended by their newlines with one write and one flush, or, when they would
// pass the bound, line by line up to it. Called with the lock held.
void WriteLinesToFile(DiagnosticLog& log, const std::string& lines) {
    if (log.file == nullptr || log.full) {
        return;
    }
    if (log.bytesWritten + lines.size() > log.bound) {
        size_t start = 0;
        while (start < lines.size() && !log.full) {
            const size_t end = lines.find('\n', start);
            WriteToFile(log, lines.data() + start, end - start);
            start = end + 1;
        }
        return;
    }
    std::fwrite(lines.data(), 1, lines.size(), log.file);
    std::fflush(log.file);
    log.bytesWritten += lines.size();
}

}  // namespace

void LogLines::Add(const char* format, ...) {
    char buffer[kLineBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    text_ += buffer;
    text_ += '\n';
}

void LogLines::AddText(std::string_view text) {
    const size_t end = std::min(text.find('\0'), kLineBufferSize - 1);
    text_.append(text.substr(0, end));
    text_ += '\n';
}

void LogLines::Write() {
    if (text_.empty()) {
        return;
    }
    DiagnosticLog& log = Log();
    {
        std::lock_guard<std::mutex> guard(log.lock);
        WriteLinesToFile(log, text_);
    }
    text_.clear();
}

std::string DiagnosticLogPath() {
    const std::string documents = platform::DocumentsFolder();
    if (documents.empty()) {
        return {};
    }
    return platform::JoinPath(
        {documents, "My Games", "Skyrim VR", "SKSE", "SkyrimVR_KorvanePlugin.log"});
}

namespace {

// Standard output is the one place left to say it: a player asked for the log would otherwise
// look for a file that was never written.
void SayTheLogCannotBeOpened(const std::string& path, const char* reason) {
    std::printf(
        "SkyrimVR_Korvane: the diagnostic log cannot be opened at %s (%s); this game "
        "start writes no log\n",
        path.empty() ? "(no documents folder)" : path.c_str(), reason);
    std::fflush(stdout);
}

}  // namespace

bool OpenDiagnosticLog() {
    const std::string path = DiagnosticLogPath();
    if (path.empty()) {
        SayTheLogCannotBeOpened(path, "the documents folder cannot be found or made");
        return false;
    }
    platform::CreateFolders(path.substr(0, path.find_last_of(platform::kPathSeparator)));
    if (!OpenDiagnosticLogAt(path)) {
        SayTheLogCannotBeOpened(path, std::strerror(errno));
        return false;
    }
    return true;
}

bool OpenDiagnosticLogAt(const std::string& path) {
    // Binary, so a line ends in the same single newline on Windows as elsewhere.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    DiagnosticLog& log = Log();
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.file != nullptr) {
        std::fclose(log.file);
    }
    log.file = file;
    log.bytesWritten = 0;
    log.full = false;
    return file != nullptr;
}

void SetDiagnosticLogBound(uint64_t bytes) {
    DiagnosticLog& log = Log();
    std::lock_guard<std::mutex> guard(log.lock);
    log.bound = bytes == 0 ? kDiagnosticLogBoundBytes : bytes;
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
