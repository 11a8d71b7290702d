// From a hit in the game to the player service: the built plugin library, started by the
// simulated script extender, receives hits raised by scenario world actions and sends the
// service's own description turned toward the attacker and shifted for its height.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "combat/hit_geometry.h"
#include "host/host_context.h"
#include "link/effect_description.h"
#include "link/effect_direction.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "sim/host/scenario_draws.h"
#include "sim/host/world_actions.h"
#include "sim/service/effect_library.h"
#include "sim/service/player_service.h"
#include "tests/support/loaded_plugin.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::EffectLibrary;
using sim::PlayerService;
using sim::ReceivedRequest;
using testing::LoadedPlugin;

const std::string kLibraryPath =
    std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
// The JSON actions below spell the same form as "0xA2C94". AttackerBearing() looks it up by this
// constant, so the two must change together.
constexpr FormId kAttacker = 0x000A2C94;

// The plugin draws through this for the rest of the process; every head draw fails.
sim::DrawScriptRuntime& NoHeadHits() {
    // Built once and never deleted, so it is still there for draws made while the process exits.
    // All tests in one process share this single script of 100000 zeros.
    static sim::DrawScriptRuntime* const draws = [] {
        auto* runtime = new sim::DrawScriptRuntime();
        runtime->ScriptDraws(std::vector<int32_t>(100000, 0));
        return runtime;
    }();
    return *draws;
}

sim::LoaderSetup WithFixedDraws() {
    sim::LoaderSetup setup;
    setup.runtime = &NoHeadHits();
    return setup;
}

// Each test starts the plugin against a service on the fixed port, raises a hit and compares the
// request bodies with text built by the plugin's own direction and serializing functions.
// HitAndCollect() drives the hit and gathers the requests; Turned() and AttackerBearing() build
// the expected side from the same library file and the same simulated world.
class CombatEndToEnd : public ::testing::Test {
protected:
    CombatEndToEnd() : plugin(WithFixedDraws()) {}

    void SetUp() override {
        library = EffectLibrary::FromFile(kLibraryPath);
        service = std::make_unique<PlayerService>(library);
        std::string error;
        // The service listens before the plugin starts, so that the connection and the start-up
        // fetches find it.
        ASSERT_TRUE(service->Start(PlayerService::kDefaultPort, &error)) << error;
        Apply(R"({"action": "placePlayer", "position": [100, 200, 10], "yaw": 0})");
        ASSERT_TRUE(plugin.StartUp());
        ASSERT_TRUE(service->WaitForConnections(1));
        // The test reads the world's geometry with its own copy of the plugin's functions.
        useWorld_.emplace(plugin.World());
        // One registration plus one fetch for each name. Waiting for them here keeps them out of
        // the requests a test counts after its hit.
        ASSERT_TRUE(service->WaitForRequests(1 + std::size(kFetchedEffectNames)));
        ASSERT_TRUE(service->WaitUntilSent());
    }

    void Apply(const std::string& action) {
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_EQ(sim::ApplyWorldAction(json::parse(action), plugin.World(), error),
                  sim::WorldActionResult::kApplied)
            << action << ": " << error;
    }

    // Raises the hit until the plugin sends all `plays` of its requests in one go and the first of
    // them carries a description (the plugin reads the service's answers about once a second);
    // returns those requests.
    std::vector<ReceivedRequest> HitAndCollect(const std::string& hit, size_t plays) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Both counts are taken before the hit, so that only what this attempt adds is judged.
            // With 80 requests seen and two new "request" log lines, the wait below is for 82, and
            // `fresh` holds indices 80 and 81. This relies on the sends being logged by the time
            // Apply() returns.
            const size_t logLines = plugin.LogLines().size();
            const size_t seen = service->Requests().size();
            Apply(hit);
            const std::vector<std::string> lines = plugin.LogLines();
            size_t sent = 0;
            for (size_t i = logLines; i < lines.size(); ++i) {
                sent += lines[i] == "request" ? 1 : 0;
            }
            EXPECT_TRUE(service->WaitForRequests(seen + sent));
            const std::vector<ReceivedRequest> all = service->Requests();
            std::vector<ReceivedRequest> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen),
                                               all.end());
            // The counts are checked first, so fresh[0] exists for any `plays` above zero. The
            // body is parsed only for content plays, because a play by uuid carries "key;name",
            // which is not JSON. A content body without a trackList means another attempt.
            if (sent == plays && fresh.size() == plays &&
                (fresh[0].method != "play_effect_by_content" ||
                 json::parse(fresh[0].body).contains("trackList"))) {
                return fresh;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // ASSERT macros need a function returning void, so the failure is recorded here and an
        // empty list returned. Callers must check the size before indexing.
        ADD_FAILURE() << "the hit never arrived whole";
        return {};
    }

    // Bodies are compared as exact text, so the expected one takes the same path: read, direct,
    // serialize. The name must exist in the library, as the result of Find() is dereferenced
    // unchecked.
    std::string Turned(const std::string& name, float angle, float vertical) {
        return SerializeEffectDescription(
            DirectEffect(ReadEffectDescription(*library.Find(name)), angle, vertical));
    }

    // Needs the attacker placed first, and `useWorld_` set, since only the attacker's position is
    // passed in.
    float AttackerBearing() {
        return HitBearing(
            *plugin.World().GetReferencePosition(plugin.World().LookupForm(kAttacker)));
    }

    // Members are destroyed in reverse order: `useWorld_` goes before the plugin whose world it
    // was given, and the service stops while the plugin is still loaded.
    LoadedPlugin plugin;
    EffectLibrary library;
    std::unique_ptr<PlayerService> service;
    std::optional<ScopedGameHost> useWorld_;
};

TEST_F(CombatEndToEnd, TheHitSinkIsRegisteredWhenInputLoads) {
    EXPECT_EQ(SinkCount(*plugin.World().EventSources().hit), 1u);
}

TEST_F(CombatEndToEnd, ASwordFromTheLeftArrivesTurnedTowardTheAttacker) {
    Apply(R"({"action": "addWeapon", "formId": "0x12EB7", "weaponType": 1})");
    Apply(R"({"action": "placeActor", "formId": "0xA2C94", "bearing": 90, "distance": 100,
              "right": "0x12EB7"})");
    const auto requests =
        HitAndCollect(R"({"action": "raiseHit", "cause": "0xA2C94", "source": "0x12EB7"})", 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "play_effect_by_content");
    // Its right hand lies on the player's left.
    EXPECT_EQ(requests[0].body, Turned("MeleeSwordLeft", AttackerBearing(), 0));
    // Without this, the check above would also pass if turning changed nothing, since both sides
    // use the same functions.
    EXPECT_NE(requests[0].body, Turned("MeleeSwordLeft", 0, 0));
}

TEST_F(CombatEndToEnd, AWolfFromBehindArrivesOnTheBackAtItsHeadsHeight) {
    Apply(R"({"action": "addBodyPartData", "formId": "0x4FBF5",
              "parts": [{"name": "Head", "node": "NPC Head [Head]"}]})");
    Apply(R"({"action": "addRace", "formId": "0x13746", "bodyPartData": "0x4FBF5"})");
    // The height is relative to the player: -80 for the root plus 120 up to the head gives the 40
    // used below.
    Apply(R"({"action": "placeActor", "formId": "0xA2C94", "bearing": 180, "distance": 120,
              "height": -80, "race": "0x13746"})");
    const auto requests =
        HitAndCollect(R"({"action": "raiseHit", "cause": "0xA2C94", "source": "0x1F4"})", 2);
    ASSERT_EQ(requests.size(), 2u);
    // The head node stands 120 above the wolf's root, 40 above the player's feet: 0.5 up.
    const float vertical = 40.0f / 80;
    // Both plays of the one hit carry the same angle and height; only the effect differs.
    EXPECT_EQ(requests[0].body, Turned("UnarmedWolf", AttackerBearing(), vertical));
    EXPECT_EQ(requests[1].body, Turned("UnarmedHead", AttackerBearing(), vertical));
    EXPECT_NE(requests[0].body, Turned("UnarmedWolf", AttackerBearing(), 0));
}

TEST_F(CombatEndToEnd, AFireExplosionFromTheRightArrivesTurnedThenAsItsElement) {
    Apply(R"({"action": "addMagicEffect", "formId": "0x100", "flags": 1, "magicSkill": 20,
              "resistance": 41})");
    // The records form a chain by form id: the hit's source 0x300 names enchantment 0x200, which
    // names effect 0x100, and from there comes the fire play expected second.
    Apply(R"({"action": "addEnchantment", "formId": "0x200", "effects": ["0x100"]})");
    Apply(R"({"action": "addExplosion", "formId": "0x300", "enchantment": "0x200"})");
    Apply(R"({"action": "placeActor", "formId": "0xA2C94", "bearing": 270, "distance": 300})");
    const auto requests =
        HitAndCollect(R"({"action": "raiseHit", "cause": "0xA2C94", "source": "0x300"})", 3);
    ASSERT_EQ(requests.size(), 3u);
    // Only the first play carries a direction, so it goes by content. The other two go by uuid
    // with just a key and a name, and the order of all three is part of the check.
    EXPECT_EQ(requests[0].method, "play_effect_by_content");
    EXPECT_EQ(requests[0].body, Turned("Explosion", AttackerBearing(), 0));
    EXPECT_EQ(requests[1].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[1].body, "611670;EnvironmentalFire");
    EXPECT_EQ(requests[2].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[2].body, "611670;Explosion");
}

}  // namespace
}  // namespace SkyrimVR_Korvane
