/*
 * Asks the host for plug-in load indexes and keyword forms, gathers the answers in a local
 * GameKnowledge, then copies just those fields into the shared snapshot. The FormsResolved flag in
 * that snapshot makes later calls return early. The form-number and keyword helpers read the
 * snapshot or a handle taken from it, so their answers depend on whether resolution has run.
 */
#include "game/resolved_forms.h"

#include <optional>

#include "game/game_knowledge.h"
#include "host/host_context.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr const char* kThrowingModFile = "WeaponThrowVR.esp";
constexpr const char* kArcheryModFile = "Simple Realistic Archery VR.esp";
constexpr const char* kDragonbornFile = "Dragonborn.esm";
constexpr const char* kDawnguardFile = "Dawnguard.esm";

// Pairs a snapshot field with its form number, so one table drives both the lookup and the copy
// into the snapshot.
struct KeywordEntry {
    FormHandle GameKnowledge::*entry;
    FormId id;
};

// In the order they are looked up.
const KeywordEntry kKeywords[] = {
    {&GameKnowledge::PoisonKeyword, 0x0008CDED},
    {&GameKnowledge::ShieldKeyword, 0x000965B2},
    {&GameKnowledge::CuirassKeyword, 0x0006C0EC},
    {&GameKnowledge::HelmetKeyword, 0x0006C0EE},
    {&GameKnowledge::GauntletsKeyword, 0x0006C0EF},
    {&GameKnowledge::BodyClothingKeyword, 0x000A8657},
    {&GameKnowledge::HeadClothingKeyword, 0x0010CD11},
    {&GameKnowledge::ArmorSpellKeyword, 0x0001EA72},
};

// 0 is the base game's own index and 255 marks forms made at run time: neither can be a mod's.
bool IsValidLoadIndex(uint8_t index) {
    return index != 0 && index != 255;
}

void ResolvePluginIndexes(GameHost& host, GameKnowledge& resolved) {
    if (!host.HasDataHandler()) {
        return;
    }
    // A missing or invalid index leaves 999, which no 8-bit load index can equal.
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kThrowingModFile);
        index && IsValidLoadIndex(*index)) {
        resolved.ThrowingModIndex = *index;
    }
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kArcheryModFile);
        index && IsValidLoadIndex(*index)) {
        resolved.ArcheryModPresent = true;
    }
    // No validity check here: any index the host returns replaces the default, even 0 or 255.
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kDragonbornFile)) {
        resolved.DragonbornIndex = *index;
    }
    if (const std::optional<uint8_t> index = host.PluginLoadIndex(kDawnguardFile)) {
        resolved.DawnguardIndex = *index;
    }
}

}  // namespace

void ResolveGameForms() {
    if (Knowledge().FormsResolved) {
        return;
    }
    GameHost& host = Host();
    GameKnowledge resolved;
    ResolvePluginIndexes(host, resolved);
    // Keywords are base-game forms: looked up whether or not the data handler was there.
    for (const KeywordEntry& keyword : kKeywords) {
        const FormHandle form = host.LookupForm(keyword.id);
        // A number that belongs to another type of form leaves the field null.
        if (form != nullptr && host.GetFormType(form) == FormType::kKeyword) {
            resolved.*keyword.entry = form;
        }
    }
    // Published whole: a reader sees every default or every resolved value, never a mix.
    UpdateKnowledge([&resolved](GameKnowledge& knowledge) {
        // Tested again because another thread may have published since the first check, and a
        // retry runs this on the newer snapshot.
        if (knowledge.FormsResolved) {
            return false;
        }
        // Set even when lookups found nothing, so they are not tried again.
        knowledge.FormsResolved = true;
        // Copied field by field: assigning the whole struct would reset handedness and the
        // start-up facts to defaults.
        knowledge.ThrowingModIndex = resolved.ThrowingModIndex;
        knowledge.ArcheryModPresent = resolved.ArcheryModPresent;
        knowledge.DragonbornIndex = resolved.DragonbornIndex;
        knowledge.DawnguardIndex = resolved.DawnguardIndex;
        for (const KeywordEntry& keyword : kKeywords) {
            knowledge.*keyword.entry = resolved.*keyword.entry;
        }
        return true;
    });
}

// Before resolution this uses the default index 4.
FormId DragonbornFormId(uint32_t localId) {
    return FormIdInPlugin(Knowledge().DragonbornIndex, localId);
}

FormId DawnguardFormId(uint32_t localId) {
    return FormIdInPlugin(Knowledge().DawnguardIndex, localId);
}

bool CarriesKeyword(FormHandle form, FormHandle keyword) {
    return keyword != nullptr && form != nullptr && Host().HasKeyword(form, keyword);
}

}  // namespace SkyrimVR_Korvane
