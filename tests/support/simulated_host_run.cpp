/*
 * Starts the simulator as a child process and turns its report and log lines into text that two
 * runs can be compared by. On POSIX the run goes through a shell command line, so each variable
 * word is quoted first. The remaining helpers strip what differs between equal runs, such as time
 * stamps and request numbers.
 */
#include "tests/support/simulated_host_run.h"

#include <cstdlib>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#endif

namespace SkyrimVR_Korvane::testing {
namespace {

#ifndef _WIN32
// One word for the shell, whatever it holds.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}
#endif

}  // namespace

int RunSimulatedHost(const std::string& home, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& launchers) {
#ifdef _WIN32
    const std::string program = std::string(KORVANE_BINARY_DIR) + "/bin/korvane-sim.exe";
    // The array borrows the strings' own buffers, so program and arguments must outlive the call;
    // the null pointer pushed last marks its end.
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    (void)home;
    (void)launchers;
    return static_cast<int>(_spawnv(_P_WAIT, program.c_str(), argv.data()));
#else
    // The assignment stands before the launchers, so they and the simulator both inherit this home
    // folder.
    std::string command = "HOME=" + Quoted(home);
    for (const std::string& launcher : launchers) {
        command += " " + Quoted(launcher);
    }
    command += " " + Quoted(std::string(KORVANE_BINARY_DIR) + "/bin/korvane-sim");
    for (const std::string& argument : arguments) {
        command += " " + Quoted(argument);
    }
    command += " > " + Quoted(home + "/shown.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    // The status is the shell's. A shell that outlives a killed child exits with 128 plus the
    // signal itself, so both branches give the same number: signal 9 yields 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

std::vector<std::string> ReportedRequests(const nlohmann::json& report) {
    std::vector<std::string> requests;
    for (const auto& effect : report["effects"]) {
        // dump() writes JSON text, so a name keeps its quotes and a flag reads true or false. The
        // report must hold these keys, because operator[] on a const value cannot add them.
        requests.push_back(effect["method"].get<std::string>() + " " + effect["name"].dump() + " " +
                           effect["played"].dump() + " " + effect["tracks"].dump());
    }
    for (const auto& request : report["otherRequests"]) {
        requests.push_back(request["method"].get<std::string>() + " " + request["detail"].dump());
    }
    return requests;
}

std::string WithoutTimeStamp(const std::string& line) {
    if (!line.empty() && line.front() == '[') {
        const size_t end = line.find("]\t");
        if (end != std::string::npos) {
            return line.substr(end + 2);
        }
    }
    return line;
}

std::string WithoutRequestNumbers(std::string line) {
    static const std::string key = "\"ReqId\":\"";
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
        const size_t digits = at + key.size();
        size_t end = digits;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
            ++end;
        }
        line.replace(digits, end - digits, "#");
        // The search resumes behind the key just handled; otherwise the same key would be found
        // again without end. With "ReqId":"12" the two digits become one #.
        at = digits;
    }
    return line;
}

bool IsBackendLine(const std::string& line) {
    return line.rfind("Game memory: ", 0) == 0;
}

}  // namespace SkyrimVR_Korvane::testing
