#include "sim/host/layout_plants.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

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

// What a misread pointer meets most often in the game: an object of another kind, here one whose
// words hold floats (2000.0, a distance or a speed of the game's), read as pointers they are no
// address (the top bits are set), read as a form its type byte is none of the game's.
constexpr uint32_t kFloatOfAnotherField = 0x44FA0000;  // 2000.0f
const void* ObjectOfAnotherKind() {
    alignas(16) static uint32_t object[0x800 / sizeof(uint32_t)];
    static const bool filled = [] {
        for (uint32_t& word : object) {
            word = kFloatOfAnotherField;
        }
        return true;
    }();
    (void)filled;
    return object;
}

// A base component's table as the game's compiler lays it out: its first entry a routine's
// address in the game's image (based at 0x140000000), what a string read 8 bytes early meets.
const void* ComponentTable() {
    alignas(16) static const uint64_t table[] = {0x000000014123A560ull, 0x000000014123A5F0ull, 0};
    return table;
}

// Another of the game's strings, what the name beside a body part's name holds.
const char kAnotherPartName[] = "NPC Spine1 [Spn1]";

// The neighbours the reference's layouts give for the fields moved by a plant, where they are not
// the defaults (an object of another kind for a pointer, the bytes of a float for a number).
struct Neighbour {
    const char* field;
    uint64_t bits;
};
const Neighbour kNeighbours[] = {
    // The low half of ActorState's table address (image rdata, 0x1416A2BB8) before actorState1:
    // its life-state bits read 11, beyond the game's last (bleedout, 8).
    {"Actor::actorState1", 0x416A2BB8},
    // The high half of the race pointer before the flags: a small number, every bit a flag.
    {"Actor::boolFlags", 0x000001F2},
    // The high half of the associated form before it: zero for the many effects without one.
    {"EffectSetting::resistVariable", 0},
    // A byte of the weapon's resistance before it: none (-1) for most weapons.
    {"TESObjectWEAP::animationType", 0xFF},
    // The low half of the projectile's actor-cause pointer before the shooter's handle.
    {"Projectile::shooter", 0x3A7E1C40},
    // The low half of the effect's controller pointer before its target's handle.
    {"ModelReferenceEffect::target", 0x3A7E2D10},
    // The keyword form's count (two keywords) before the effect list.
    {"MagicItem::effects", 2},
    // An array's capacity before its size (8, as the game's arrays grow).
    {"BSTArray::size", 8},
    // The angle before the position: a rotation in radians (pi / 2).
    {"TESObjectREFR::location", 0x3FC90FDB},
    // The rotation's last entries before the position: 1.0.
    {"NiAVObjectVR::worldTranslate", 0x3F800000},
};

// The fields whose moved place is given a neighbour: those whose place left would otherwise read
// the arena's zero where the game has a legal zero too, so that the plant would read as the game.
// The others keep the arena's zero, which the backend names already (a form identifier or an
// armour's body slots of 0, a count or a pointer of none where the game always has one).
const char* const kFieldsBesideNeighbours[] = {
    "AIProcess::equippedObjects",
    "Actor::currentProcess",
    "BGSExplosion::formEnchanting",
    "BGSHazard::spell",
    "Projectile::spell",
    "Projectile::weaponSource",
    "Projectile::shooter",
    "Projectile::impacts",
    "ImpactData::damageRootNode",
    "BGSBodyPartData::parts",
    "AlchemyItem::flags",
    "EffectSetting::flags",
    "EffectSetting::primaryAV",
    "EffectSetting::resistVariable",
    "TESObjectWEAP::animationType",
    "NiAVObjectVR::worldTranslate",
    "BGSBodyPart::nodeName",
    "BGSBodyPart::partName",
    "MagicItem::effects",
    "BSTArray::size",
    "BSTScatterTable::capacity",
    "BSTScatterTable::entries",
    "TESObjectCELL::references",
    "LOADED_REF_DATA::data3D",
    "TESObjectREFR::loadedData",
    "TESObjectREFR::extraListPresence",
    "TESObjectREFR::objectReference",
    "TESObjectREFR::parentCell",
    "ProcessLists::magicEffects",
    "TESWaterObject::multiBounds",
    "ModelReferenceEffect::artObject",
    "ModelReferenceEffect::target",
    "ModelReferenceEffect::effectID",
    "Actor::actorState1",
    "Actor::boolFlags",
    "BGSArtObject::artType",
    "BSMultiBoundAABB::center",
    "BSMultiBoundAABB::size",
    "TESObjectREFR::location",
    "TESFullName::fullName",
};

}  // namespace

std::optional<uint64_t> NeighbourBits(const char* name, size_t size, bool pointer) {
    const std::string field = name;
    if (std::find(std::begin(kFieldsBesideNeighbours), std::end(kFieldsBesideNeighbours), field) ==
        std::end(kFieldsBesideNeighbours)) {
        return std::nullopt;
    }
    for (const Neighbour& neighbour : kNeighbours) {
        if (field == neighbour.field) {
            return neighbour.bits;
        }
    }
    if (field == "TESFullName::fullName") {
        return reinterpret_cast<uint64_t>(ComponentTable());
    }
    if (field == "BGSBodyPart::nodeName" || field == "BGSBodyPart::partName") {
        return reinterpret_cast<uint64_t>(kAnotherPartName);
    }
    if (pointer) {
        return reinterpret_cast<uint64_t>(ObjectOfAnotherKind());
    }
    switch (size) {
        case 1:
            return 0xFA;
        case 2:
            return 0x44FA;
        case 4:
            return kFloatOfAnotherField;
        default:
            return uint64_t{kFloatOfAnotherField} << 32 | kFloatOfAnotherField;
    }
}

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
