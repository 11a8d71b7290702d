// korvane-pex: compiles a script source of global native function declarations into the
// compiled script file the game loads from Data\Scripts.
//
//   korvane-pex SOURCE.psc OUTPUT.pex
//
// The compile time written is SOURCE_DATE_EPOCH when set (for builds that must come out the
// same each time), else the current time.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/pex/papyrus_source.h"
#include "tools/pex/pex_writer.h"

namespace {

using namespace SkyrimVR_Korvane::pex;

// The header's user and machine names: fixed, so that a release does not carry the name of
// whoever built it.
constexpr const char* kUserName = "SkyrimVR_Korvane";
constexpr const char* kMachineName = "korvane-pex";

bool CompileTime(uint64_t* seconds) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') {
        *seconds = static_cast<uint64_t>(std::time(nullptr));
        return true;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(epoch, &end, 10);
    if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(*epoch))) {
        return false;
    }
    *seconds = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvane-pex SOURCE.psc OUTPUT.pex\n";
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const std::filesystem::path output = argv[2];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source.string() << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    CompileStamp stamp;
    if (!CompileTime(&stamp.compileTime)) {
        std::cerr << "korvane-pex: SOURCE_DATE_EPOCH is not a number of seconds\n";
        return 2;
    }
    stamp.sourceFileName = source.filename().string();
    stamp.userName = kUserName;
    stamp.machineName = kMachineName;
    std::vector<uint8_t> bytes;
    try {
        bytes = WritePex(ReadPapyrusSource(text.str(), source.stem().string()), stamp);
    } catch (const SourceError& error) {
        std::cerr << source.string() << ":" << error.line() << ": " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << source.string() << ": " << error.what() << "\n";
        return 1;
    }
    // Written beside and renamed, so that a failed write leaves no half file for the build.
    const std::filesystem::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << output.string() << ": cannot be written\n";
            return 1;
        }
    }
    std::error_code failed;
    std::filesystem::rename(partial, output, failed);
    if (failed) {
        std::cerr << output.string() << ": cannot be written: " << failed.message() << "\n";
        return 1;
    }
    return 0;
}
