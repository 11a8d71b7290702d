#include "tests/support/log_capture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane::testing {

std::string MakeTemporaryFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return pattern;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream stream(text);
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
    OpenDiagnosticLogAt("/dev/null");
}

std::vector<std::string> LogCapture::Lines() const {
    return SplitLines(Content());
}

std::string LogCapture::Content() const {
    return ReadFile(path_);
}

}  // namespace SkyrimVR_Korvane::testing
