#include "sim/host/layout_plants.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace SkyrimVR_Korvane::sim::layout_plants {
namespace {

Plant g_plant;
bool g_active = false;

// A page reserved and never made readable: a pointer into it faults on the first load.
uint64_t UnmappedPage() {
    static const uint64_t page = [] {
#ifdef _WIN32
        void* at = VirtualAlloc(nullptr, 0x1000, MEM_RESERVE, PAGE_NOACCESS);
#else
        void* at = mmap(nullptr, 0x1000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) {
            at = nullptr;
        }
#endif
        return reinterpret_cast<uint64_t>(at) + 0x40;
    }();
    return page;
}

}  // namespace

std::optional<Plant> Parse(const std::string& text) {
    static const std::pair<const char*, BadValue> kValues[] = {
        {"garbage", BadValue::kGarbage},    {"unmapped", BadValue::kUnmappedPage},
        {"small", BadValue::kSmallPointer}, {"noncanonical", BadValue::kNonCanonicalPointer},
        {"huge", BadValue::kHugeCount},
    };
    Plant plant;
    const size_t sign = text.find_first_of("+-=");
    if (sign == std::string::npos || sign == 0) {
        return std::nullopt;
    }
    plant.field = text.substr(0, sign);
    const std::string rest = text.substr(sign + 1);
    if (text[sign] == '=') {
        for (const auto& [name, value] : kValues) {
            if (rest == name) {
                plant.value = value;
                return plant;
            }
        }
        return std::nullopt;
    }
    char* end = nullptr;
    const long long amount = std::strtoll(rest.c_str(), &end, 0);
    if (rest.empty() || *end != '\0' || amount <= 0) {
        return std::nullopt;
    }
    plant.delta = text[sign] == '-' ? -amount : amount;
    return plant;
}

void Set(const Plant& plant) {
    g_plant = plant;
    g_active = true;
}

const Plant* Active() {
    return g_active ? &g_plant : nullptr;
}

std::optional<uint64_t> BadBitsFor(const char* name, const char* member) {
    if (!g_active || g_plant.value == BadValue::kNone) {
        return std::nullopt;
    }
    const std::string field =
        member == nullptr ? std::string(name) : std::string(name) + "." + member;
    if (g_plant.field != field) {
        return std::nullopt;
    }
    switch (g_plant.value) {
        case BadValue::kGarbage:
            return 0x5A17C3E98B2D4F61ull;
        case BadValue::kUnmappedPage:
            return UnmappedPage();
        case BadValue::kSmallPointer:
            return 0x28;
        case BadValue::kNonCanonicalPointer:
            return 0x8000000000001000ull;
        case BadValue::kHugeCount:
            return 0x7FFFFFF0ull;
        case BadValue::kNone:
            break;
    }
    return std::nullopt;
}

}  // namespace SkyrimVR_Korvane::sim::layout_plants
