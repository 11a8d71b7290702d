// The simulator reads the plugin's log back: complete lines only, from where it left off, never
// past the log's own bound, and a path that is no regular file said so instead of read.

#include "sim/host/plugin_log_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using Lines = std::vector<std::string>;

std::string WriteLog(const std::string& text) {
    const std::string path = testing::MakeTemporaryFolder("korvane-log") + "/plugin.log";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(PluginLogReader, CompleteLinesFromWhereTheLastReadEnded) {
    const std::string path = WriteLog("first\nsecond\nhalf a li");
    const PluginLogLines all = ReadPluginLog(path);
    EXPECT_EQ(all.lines, (Lines{"first", "second"}));
    EXPECT_EQ(all.next, 13u);
    EXPECT_EQ(all.problem, "");

    std::ofstream(path, std::ios::binary | std::ios::app) << "ne\nthird\n";
    const PluginLogLines fresh = ReadPluginLog(path, all.next);
    EXPECT_EQ(fresh.lines, (Lines{"half a line", "third"}));
    EXPECT_EQ(fresh.next, 31u);
    EXPECT_EQ(ReadPluginLog(path, fresh.next).lines, Lines{});
    EXPECT_EQ(ReadPluginLog(path, fresh.next).next, 31u);
}

TEST(PluginLogReader, StopsAtTheBound) {
    const std::string path = WriteLog("0123456789\nabcdefghij\nrest beyond the bound\n");
    const PluginLogLines read = ReadPluginLog(path, 0, 25);
    EXPECT_EQ(read.lines, (Lines{"0123456789", "abcdefghij"}));
    EXPECT_EQ(read.next, 22u);
    EXPECT_EQ(ReadPluginLog(path, read.next, 25).lines, Lines{});
    // The product's bound leaves room for the log's whole bound and its closing line.
    EXPECT_GT(kPluginLogReadBound, kDiagnosticLogBoundBytes);
}

TEST(PluginLogReader, WhatIsNoRegularFileIsSaidNotRead) {
    const std::string folder = testing::MakeTemporaryFolder("korvane-log");
    struct Row {
        const char* name;
        std::string path;
        const char* problem;
    };
    std::vector<Row> rows = {
        {"missing", folder + "/missing.log", "there is no file at that path"},
        {"a folder", folder, "it is a folder"},
    };
#ifndef _WIN32
    // A device that never ends: read whole, it grows the reader without limit.
    std::filesystem::create_symlink("/dev/full", folder + "/full.log");
    rows.push_back({"a link to /dev/full", folder + "/full.log", "it is not a regular file"});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PluginLogLines read = ReadPluginLog(row.path, 7);
        EXPECT_EQ(read.problem, row.problem);
        EXPECT_EQ(read.lines, Lines{});
        EXPECT_EQ(read.next, 7u);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
