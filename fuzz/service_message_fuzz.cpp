// Fuzz target: one message from the player service, through the whole path the link thread takes
// with it: the envelope, Base64, the description's read form and filing in the effect cache.
// A registration is owed at every input, so that register answers run their seek burst too.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/effect_cache.h"
#include "link/service_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace SkyrimVR_Korvane;
    static const bool seeded = [] {
        SeedEffectCache("Bite");
        SeedEffectCache("MeleeFist");
        return true;
    }();
    (void)seeded;
    HandleServiceMessage(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
