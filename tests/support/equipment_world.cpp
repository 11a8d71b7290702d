/*
 * Builds the simulated game that the equipment tests run in, and the log text they expect from it.
 * The constructor places the player, fills the keyword forms and the knowledge table, then
 * installs the plugin's sinks on the world. NewLines hands out what was logged, to be compared
 * with the lists that Played and Repeated build and Lines joins. Both stamp their text from the
 * virtual clock when called, so call them at the virtual time of the effect.
 */
#include "tests/support/equipment_world.h"

#include <cstdio>

#include "feedback/consumption_feedback.h"
#include "feedback/equipment_feedback.h"
#include "feedback/physics_feedback.h"
#include "feedback/player_actions.h"
#include "feedback/quest_rumbles.h"
#include "game/game_knowledge.h"
#include "game/handedness.h"
#include "game/menu_state.h"
#include "game/resolved_forms.h"
#include "host/host_context.h"

namespace SkyrimVR_Korvane::testing {
namespace {

// Parentheses matter here: they give 49 dashes, while braces would make a two-character string.
const std::string kSeparator(49, '-');

// The messaging interface's action dispatcher is a plain function; it finds the world here.
sim::SimWorld* g_dispatchingWorld = nullptr;

void* ActionDispatcherOfWorld(uint32_t dispatcherId) {
    if (dispatcherId != kDispatcherActionEvent || g_dispatchingWorld == nullptr) {
        return nullptr;
    }
    return g_dispatchingWorld->ActionDispatcher();
}

}  // namespace

EquipmentWorld::EquipmentWorld() {
    // Set before the installs, so that a dispatcher lookup finds this world. The single global
    // serves one EquipmentWorld at a time.
    g_dispatchingWorld = &world;
    world.PlacePlayer({0, 0, 0}, 0);

    // Pairs each field with its form id, so one table drives both passes: the first adds the
    // forms, the second looks them up.
    const std::pair<FormHandle GameKnowledge::*, FormId> keywords[] = {
        {&GameKnowledge::PoisonKeyword, GameKeyword::kPoison},
        {&GameKnowledge::ShieldKeyword, GameKeyword::kShield},
        {&GameKnowledge::CuirassKeyword, GameKeyword::kCuirass},
        {&GameKnowledge::HelmetKeyword, GameKeyword::kHelmet},
        {&GameKnowledge::GauntletsKeyword, GameKeyword::kGauntlets},
        {&GameKnowledge::BodyClothingKeyword, GameKeyword::kBodyClothing},
        {&GameKnowledge::HeadClothingKeyword, GameKeyword::kHeadClothing},
    };
    for (const auto& [entry, id] : keywords) {
        world.AddKeyword(id);
    }
    UpdateKnowledge([&](GameKnowledge& knowledge) {
        for (const auto& [entry, id] : keywords) {
            knowledge.*entry = world.LookupForm(id);
        }
        knowledge.LeftHandedMode = 0;
        knowledge.ArcheryModPresent = false;
        knowledge.DawnguardIndex = 2;
    });

    InstallConsumptionFeedback(world.EventSources());
    InstallEquipmentFeedback(world.EventSources());
    InstallQuestRumbles(world.EventSources());
    messaging.GetEventDispatcher = ActionDispatcherOfWorld;
    InstallPlayerActions(&messaging);
    InstallMenuTracking();
    InstallHiggsCallbacks(higgs.Interface());
    world.AttachHiggs(&higgs);
}

EquipmentWorld::~EquipmentWorld() {
    // Threads still asleep in virtual time never wake again; nothing of theirs reaches the host.
    world.AttachHiggs(nullptr);
    // From here the dispatcher lookup returns null instead of a world about to be destroyed.
    g_dispatchingWorld = nullptr;
}

std::vector<std::string> EquipmentWorld::NewLines() {
    std::vector<std::string> lines = log.Lines();
    // Copies from the first unread line on: with 5 lines seen and 8 in the log, it returns 3 and
    // remembers 8.
    std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seenLines_),
                                   lines.end());
    seenLines_ = lines.size();
    return fresh;
}

std::string EquipmentWorld::Stamp() const {
    const int64_t now = runtime.Now();
    char text[64];
    // The clock counts milliseconds: 3725004 prints as 01:02:05.004. Hours wrap at 24 while the
    // day stays fixed.
    std::snprintf(text, sizeof text, "2026-01-01 %02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(now / 3600000 % 24),
                  static_cast<long long>(now / 60000 % 60), static_cast<long long>(now / 1000 % 60),
                  static_cast<long long>(now % 1000));
    return text;
}

std::vector<std::string> EquipmentWorld::Played(const std::string& name) const {
    return {kSeparator, "[" + Stamp() + "]\tevent :" + name};
}

// Unlike Played, this is one line with no separator before it.
std::string EquipmentWorld::Repeated(const std::string& name, uint32_t interval,
                                     int32_t count) const {
    return "[" + Stamp() + "]\tevent :" + name + " , time :" + std::to_string(interval) +
           " , count :" + std::to_string(count);
}

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> joined;
    for (const std::vector<std::string>& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

}  // namespace SkyrimVR_Korvane::testing
