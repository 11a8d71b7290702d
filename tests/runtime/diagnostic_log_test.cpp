/*
 * Drives the log through its free functions and compares the resulting file, or standard output,
 * with the exact text expected. The calls take no log handle, so all the tests share one current
 * log: each captures or opens it first, then writes, then reads back. Most cases go through
 * LogCapture, while the two about the documents folder open the log at its real path under a home
 * they know.
 */
#include "runtime/diagnostic_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::LogCapture;

TEST(DiagnosticLog, WritesEachLineExactlyWithoutStampOrLevel) {
    LogCapture log;
    LogMessage("Locational Damage VR is %s.", "installed");
    LogError("couldn't acquire %s", "branch trampoline");
    // The bracketed word belongs to the message itself; the log adds no level of its own, even to
    // a fatal line.
    LogFatal("[ERROR] %d", 7);
    EXPECT_EQ(
        log.Content(),
        "Locational Damage VR is installed.\ncouldn't acquire branch trampoline\n[ERROR] 7\n");
}

TEST(DiagnosticLog, OutsideTextIsWrittenLiterally) {
    LogCapture log;
    const std::string effectName = "%s%n%x";
    // Used as the format itself, this name would make %s and %n go through arguments that were
    // never passed.
    LogMessage("%s", effectName.c_str());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"%s%n%x"});
}

TEST(DiagnosticLog, OverlongLineIsCutToTheBuffer) {
    LogCapture log;
    const std::string longText(10000, 'x');
    LogMessage("%s", longText.c_str());
    LogMessage("after");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Of the 10000 characters 8191 remain, and the cut line still gets its newline, or "after"
    // would be joined to it.
    EXPECT_EQ(lines[0], std::string(8191, 'x'));
    EXPECT_EQ(lines[1], "after");
}

TEST(DiagnosticLog, ErrorsAndFatalsAreMirroredOnStandardOutput) {
    LogCapture log;
    ::testing::internal::CaptureStdout();
    LogMessage("message only in the file");
    LogError("error line");
    LogFatal("fatal line");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error line\nfatal line\n");
    // Mirroring adds a copy: the error and the fatal line are in the file as well.
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST(DiagnosticLog, LinesFromManyThreadsNeverInterleave) {
    LogCapture log;
    constexpr int kLinesPerThread = 500;
    const std::string a(300, 'a');
    const std::string b(300, 'b');
    std::thread first([&] {
        for (int i = 0; i < kLinesPerThread; ++i)
            LogMessage("%s", a.c_str());
    });
    std::thread second([&] {
        for (int i = 0; i < kLinesPerThread; ++i)
            LogMessage("%s", b.c_str());
    });
    // Both writers must have ended before the file is read, or the count of 1000 lines could fall
    // short.
    first.join();
    second.join();
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u * kLinesPerThread);
    for (const std::string& line : lines) {
        ASSERT_TRUE(line == a || line == b) << "torn line: " << line.substr(0, 40);
    }
}

TEST(DiagnosticLog, OpensUnderTheDocumentsFolderCreatingFoldersAndReplacingTheFile) {
#ifdef _WIN32
    // The shell's documents folder, which follows the user's profile, not a variable of ours.
    const char* profile = std::getenv("USERPROFILE");
    ASSERT_NE(profile, nullptr);
    const std::string expected =
        std::string(profile) + "\\Documents\\My Games\\Skyrim VR\\SKSE\\SkyrimVR_KorvanePlugin.log";
#else
    const std::string home = testing::MakeTemporaryFolder("korvane-home");
    platform::SetEnvironment("HOME", home);
    const std::string expected =
        home + "/Documents/My Games/Skyrim VR/SKSE/SkyrimVR_KorvanePlugin.log";
#endif
    EXPECT_EQ(DiagnosticLogPath(), expected);

    ASSERT_TRUE(OpenDiagnosticLog());
    LogMessage("first run");
    ASSERT_TRUE(OpenDiagnosticLog());
    LogMessage("second run");
    // The file is read while the log is still open, so a line has to reach it without waiting for
    // a close.
    EXPECT_EQ(testing::ReadFile(expected), "second run\n");
}

#ifndef _WIN32
// A log that cannot be opened is said once on standard output, naming where it was looked for:
// otherwise a player asked for the log looks for a file that was never written.
TEST(DiagnosticLog, ALogThatCannotBeOpenedIsSaidOnStandardOutput) {
    const std::string home = testing::MakeTemporaryFolder("korvane-home");
    platform::SetEnvironment("HOME", home);
    // A file where the log's folder should be: neither root nor anyone else can open the log.
    const std::string folder = home + "/Documents/My Games/Skyrim VR";
    ASSERT_TRUE(platform::CreateFolders(folder));
    // The temporary stream closes at the end of this statement, so the blocking file exists before
    // the log is opened.
    std::ofstream(folder + "/SKSE") << "not a folder";

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(OpenDiagnosticLog());
    // With no log open, this line must vanish quietly: the captured output holds the one notice
    // and nothing more.
    LogMessage("dropped");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "SkyrimVR_Korvane: the diagnostic log cannot be opened at " + folder +
                  "/SKSE/SkyrimVR_KorvanePlugin.log (Not a directory); this game start writes "
                  "no log\n");
}
#endif

TEST(DiagnosticLog, StopsAtItsBoundWithOneLineSayingSoUntilOpenedAgain) {
    LogCapture log;
    SetDiagnosticLogBound(100);
    const std::string line(29, 'x');  // 30 bytes with its newline
    for (int i = 0; i < 10; ++i) {
        LogMessage("%s", line.c_str());
    }
    LogError("an error is not written either");
    const std::string notice =
        "the diagnostic log reached its bound of 100 bytes for this game start; no more lines "
        "are written";
    // Three lines take 90 of the 100 bytes and a fourth would make 120, so the notice comes in its
    // place. The notice is longer than the 10 bytes left, so it is written past the bound. The
    // other six lines and the error leave no trace, not even a second notice.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{line, line, line, notice}));

    // A new game start opens the log again, with the whole bound before it.
    ASSERT_TRUE(OpenDiagnosticLogAt(log.Path()));
    LogMessage("%s", line.c_str());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{line});
    SetDiagnosticLogBound(0);
    EXPECT_EQ(kDiagnosticLogBoundBytes, uint64_t{256} << 20);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
