#include "game/resolved_forms.h"

#include <optional>

#include "host/host_handles.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr int32_t kNoThrowingMod = 999;
constexpr uint8_t kDefaultDragonbornIndex = 4;
constexpr uint8_t kDefaultDawnguardIndex = 2;

constexpr const char* kThrowingModFile = "WeaponThrowVR.esp";
constexpr const char* kArcheryModFile = "Simple Realistic Archery VR.esp";
constexpr const char* kDragonbornFile = "Dragonborn.esm";
constexpr const char* kDawnguardFile = "Dawnguard.esm";

struct KeywordEntry {
    std::atomic<FormHandle>* entry;
    FormId id;
};

// In the order they are looked up.
const KeywordEntry kKeywords[] = {
    {&PoisonKeyword, 0x0008CDED},       {&ShieldKeyword, 0x000965B2},
    {&CuirassKeyword, 0x0006C0EC},      {&HelmetKeyword, 0x0006C0EE},
    {&GauntletsKeyword, 0x0006C0EF},    {&BodyClothingKeyword, 0x000A8657},
    {&HeadClothingKeyword, 0x0010CD11}, {&ArmorSpellKeyword, 0x0001EA72},
};

std::atomic<bool> resolutionDone{false};

// 0 is the base game's own index and 255 marks forms made at run time: neither can be a mod's.
bool IsValidLoadIndex(uint8_t index) {
    return index != 0 && index != 255;
}

void ResolvePluginIndexes(GameHost& host) {
    if (!host.HasDataHandler()) {
        return;
    }
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kThrowingModFile);
        index && IsValidLoadIndex(*index)) {
        ThrowingModIndex.store(*index);
    }
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kArcheryModFile);
        index && IsValidLoadIndex(*index)) {
        ArcheryModPresent.store(true);
    }
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kDragonbornFile)) {
        DragonbornIndex.store(*index);
    }
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kDawnguardFile)) {
        DawnguardIndex.store(*index);
    }
}

}  // namespace

std::atomic<int32_t> ThrowingModIndex{kNoThrowingMod};
std::atomic<bool> ArcheryModPresent{false};
std::atomic<uint8_t> DragonbornIndex{kDefaultDragonbornIndex};
std::atomic<uint8_t> DawnguardIndex{kDefaultDawnguardIndex};

std::atomic<FormHandle> PoisonKeyword{nullptr};
std::atomic<FormHandle> ShieldKeyword{nullptr};
std::atomic<FormHandle> CuirassKeyword{nullptr};
std::atomic<FormHandle> HelmetKeyword{nullptr};
std::atomic<FormHandle> GauntletsKeyword{nullptr};
std::atomic<FormHandle> BodyClothingKeyword{nullptr};
std::atomic<FormHandle> HeadClothingKeyword{nullptr};
std::atomic<FormHandle> ArmorSpellKeyword{nullptr};

void ResolveGameForms() {
    if (resolutionDone.exchange(true)) {
        return;
    }
    GameHost& host = Host();
    ResolvePluginIndexes(host);
    // Keywords are base-game forms: looked up whether or not the data handler was there.
    for (const KeywordEntry& keyword : kKeywords) {
        const FormHandle form = host.LookupForm(keyword.id);
        if (form != nullptr && host.GetFormType(form) == FormType::kKeyword) {
            keyword.entry->store(form);
        }
    }
}

FormId DragonbornFormId(uint32_t localId) {
    return FormIdInPlugin(DragonbornIndex.load(), localId);
}

FormId DawnguardFormId(uint32_t localId) {
    return FormIdInPlugin(DawnguardIndex.load(), localId);
}

bool CarriesKeyword(FormHandle form, const std::atomic<FormHandle>& keyword) {
    const FormHandle resolved = keyword.load();
    return resolved != nullptr && form != nullptr && Host().HasKeyword(form, resolved);
}

}  // namespace SkyrimVR_Korvane
