// Fuzz target: the scenario reader on any text. A malformed scenario is refused with its place;
// nothing else may escape it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace SkyrimVR_Korvane::sim;
    try {
        (void)ParseScenario(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const ScenarioError&) {
    }
    return 0;
}
