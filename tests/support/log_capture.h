#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace SkyrimVR_Korvane::testing {

// Points the plugin's diagnostic log at a fresh file of its own for one test and reads it back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& Path() const { return path_; }
    // Every line written so far, without the newlines.
    std::vector<std::string> Lines() const;
    // The file's whole content.
    std::string Content() const;

private:
    std::string path_;
};

// How many of the captured lines are exactly `line`.
size_t CountLines(const LogCapture& log, const std::string& line);

// A fresh, empty temporary folder, removed by nobody (tests run in their own processes).
std::string MakeTemporaryFolder(const std::string& prefix);

// Reads a text file whole; empty when missing.
std::string ReadFile(const std::string& path);
// Splits a text into lines (a trailing newline adds no empty line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace SkyrimVR_Korvane::testing
