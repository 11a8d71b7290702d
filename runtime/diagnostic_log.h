#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace SkyrimVR_Korvane {

// The plugin's one diagnostic log file. Each line is exactly the printf-formatted text plus a
// newline, flushed at once; no time stamp or level tag is added. Lines at level 1 or below
// (errors, fatal) are also printed on standard output.
//
// Only fixed formats may be passed as `format`: effect names, request texts and any other
// outside text go in as "%s" arguments.

// A game start writes at most this many bytes to the log: a runaway script cannot fill the disk,
// and a normal session (a few KB a second) never comes near it. On reaching it the log writes one
// line saying so and nothing more until it is opened again.
inline constexpr uint64_t kDiagnosticLogBoundBytes = uint64_t{256} << 20;
// Replaces the bound from now on (for tests); 0 puts back kDiagnosticLogBoundBytes.
void SetDiagnosticLogBound(uint64_t bytes);

// Opens (replacing) the log file at "<documents>/My Games/Skyrim
// VR/SKSE/SkyrimVR_KorvanePlugin.log", creating missing folders. Returns false when it cannot be
// opened (a read-only or full folder), after one line on standard output naming the path and why;
// lines are then dropped.
bool OpenDiagnosticLog();
// Opens (replacing) the log at an explicit path; the folders must exist.
bool OpenDiagnosticLogAt(const std::string& path);
// The path that OpenDiagnosticLog uses.
std::string DiagnosticLogPath();

// The formats are checked as the C99 printf the log uses; on Windows that is MinGW's own printf
// family (the compiler's plain "printf" there means the system library's, which lacks %zu).
#ifdef _WIN32
#define KORVANE_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define KORVANE_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif

void LogMessage(const char* format, ...) KORVANE_PRINTF_FORMAT(1, 2);  // level 3

// Lines at level 3 that leave together: each is formatted as LogMessage would format it when it
// is added, and Write hands them all to the file in one write and one flush, in the order added,
// so no other thread's line comes between them. A play's lines cost one write this way.
class LogLines {
public:
    void Add(const char* format, ...) KORVANE_PRINTF_FORMAT(2, 3);
    // As Add("%s", text) would: the text up to its first NUL, cut like any line.
    void AddText(std::string_view text);
    // Writes the lines added since the last Write, then forgets them.
    void Write();
    bool Empty() const { return text_.empty(); }

private:
    std::string text_;  // the lines, each ended by its newline
};
void LogError(const char* format, ...) KORVANE_PRINTF_FORMAT(1, 2);  // level 1
void LogFatal(const char* format, ...) KORVANE_PRINTF_FORMAT(1, 2);  // level 0

}  // namespace SkyrimVR_Korvane
