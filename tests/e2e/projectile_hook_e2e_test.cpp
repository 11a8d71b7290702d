// The projectile hook's data-loaded steps in the built plugin library: every way the host can hand
// out trampoline memory, with and without Locational Damage VR, gives its lines in order and
// leaves the projectile-hit site hooked, untouched, or to Locational Damage VR.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "combat/hit_geometry.h"
#include "host/code_patches.h"
#include "host/game_addresses.h"
#include "link/effect_description.h"
#include "link/effect_direction.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "sim/host/world_actions.h"
#include "sim/service/effect_library.h"
#include "sim/service/player_service.h"
#include "tests/support/loaded_plugin.h"

namespace SkyrimVR_Korvane {
namespace {

using Lines = std::vector<std::string>;
using testing::LoadedPlugin;

// What the site holds once the data-loaded step is over.
enum class SiteState { kOriginal, kPluginHook, kLocationalDamage };

struct DataLoadedCase {
    const char* name;
    bool trampolineInterface;
    int refusedFrom;  // interface 7 or the legacy creation fails from this request on; 0 never
    bool locationalDamage;
    Lines lines;  // after "Locational Damage VR is ..."; "DIRECT" stands for the directAddress line
    SiteState site;
    bool branchAtSite = true;  // Locational Damage VR's branch stands at the site with its file
};

const char* const kDirect = "DIRECT";
const char* const kInterfacePools =
    "Using new SKSEVR trampoline interface memory pool alloc for codegen buffers.";
const char* const kLegacyPools = "Using legacy SKSE trampoline creation.";
const char* const kHooked = "Code hooked successfully!";
const char* const kBranchRefused =
    "couldn't acquire branch trampoline from SKSE. this is fatal. skipping remainder of init "
    "process.";
const char* const kCodeRefused =
    "couldn't acquire codegen buffer from SKSE. this is fatal. skipping remainder of init process.";
const char* const kBranchNotCreated =
    "[ERROR] couldn't create branch trampoline. this is fatal. skipping remainder of init process.";
const char* const kCodeNotCreated =
    "[ERROR] couldn't create codegen buffer. this is fatal. skipping remainder of init process.";

const DataLoadedCase kCases[] = {
    {.name = "InterfaceDirect",
     .trampolineInterface = true,
     .refusedFrom = 0,
     .locationalDamage = false,
     .lines = {kInterfacePools, kHooked},
     .site = SiteState::kPluginHook},
    {.name = "InterfaceWithLocationalDamage",
     .trampolineInterface = true,
     .refusedFrom = 0,
     .locationalDamage = true,
     .lines = {kDirect, kInterfacePools},
     .site = SiteState::kLocationalDamage},
    {.name = "InterfaceRefusesBranchPool",
     .trampolineInterface = true,
     .refusedFrom = 1,
     .locationalDamage = false,
     .lines = {kBranchRefused},
     .site = SiteState::kOriginal},
    {.name = "InterfaceRefusesCodePool",
     .trampolineInterface = true,
     .refusedFrom = 2,
     .locationalDamage = false,
     .lines = {kCodeRefused},
     .site = SiteState::kOriginal},
    {.name = "InterfaceRefusesWithLocationalDamage",
     .trampolineInterface = true,
     .refusedFrom = 1,
     .locationalDamage = true,
     .lines = {kDirect, kBranchRefused},
     .site = SiteState::kLocationalDamage},
    {.name = "LegacyDirect",
     .trampolineInterface = false,
     .refusedFrom = 0,
     .locationalDamage = false,
     .lines = {kLegacyPools, kHooked},
     .site = SiteState::kPluginHook},
    {.name = "LegacyWithLocationalDamage",
     .trampolineInterface = false,
     .refusedFrom = 0,
     .locationalDamage = true,
     .lines = {kDirect, kLegacyPools},
     .site = SiteState::kLocationalDamage},
    {.name = "LegacyCannotCreateBranchPool",
     .trampolineInterface = false,
     .refusedFrom = 1,
     .locationalDamage = false,
     .lines = {kBranchNotCreated},
     .site = SiteState::kOriginal},
    {.name = "LegacyCannotCreateCodePool",
     .trampolineInterface = false,
     .refusedFrom = 2,
     .locationalDamage = false,
     .lines = {kCodeNotCreated},
     .site = SiteState::kOriginal},
    {.name = "LocationalDamageFileWithoutItsBranch",
     .trampolineInterface = true,
     .refusedFrom = 0,
     .locationalDamage = true,
     .lines = {"directAddress is 0", kInterfacePools},
     .site = SiteState::kOriginal,
     .branchAtSite = false},
};

class DataLoadedHook : public ::testing::TestWithParam<DataLoadedCase> {};

TEST_P(DataLoadedHook, LinesAndSite) {
    const DataLoadedCase& row = GetParam();
    sim::LoaderSetup setup;
    setup.offersTrampolineInterface = row.trampolineInterface;
    if (row.trampolineInterface) {
        setup.trampolineRefusedFrom = row.refusedFrom;
    }
    LoadedPlugin plugin(setup);
    if (!row.trampolineInterface) {
        plugin.World().FailLegacyTrampolineFrom(row.refusedFrom);
    }
    sim::FakeGameImage& image = plugin.World().Image();
    const uintptr_t site = image.Address(GameOffset::kProjectileHitSite);
    std::vector<uint8_t> original(GameOffset::kProjectileHitSiteLength);
    std::memcpy(original.data(), reinterpret_cast<const void*>(site), original.size());
    if (row.locationalDamage && row.branchAtSite) {
        plugin.InstallLocationalDamage();
    } else if (row.locationalDamage) {
        const auto plugins =
            std::filesystem::path(plugin.GameFolder()) / "Data" / "SKSE" / "Plugins";
        std::filesystem::create_directories(plugins);
        std::ofstream(plugins / "LocationalDamageSKSEVR.dll") << "file only";
    }
    ASSERT_TRUE(plugin.StartUp());

    Lines expected = {row.locationalDamage ? "Locational Damage VR is installed."
                                           : "Locational Damage VR is not installed."};
    for (const std::string& line : row.lines) {
        if (line == kDirect) {
            char text[64];
            std::snprintf(
                text, sizeof text, "directAddress is %llx",
                static_cast<unsigned long long>(plugin.World().LocationalDamage()->CodeAddress()));
            expected.push_back(text);
        } else {
            expected.push_back(line);
        }
    }
    const Lines lines = plugin.LogLines();
    const auto from = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_NE(from, lines.end());
    EXPECT_EQ(Lines(from, lines.end()), expected);

    // The site as the game will run it from now on.
    switch (row.site) {
        case SiteState::kOriginal:
            EXPECT_EQ(
                std::memcmp(reinterpret_cast<const void*>(site), original.data(), original.size()),
                0);
            break;
        case SiteState::kPluginHook: {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(site);
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0x25);
            EXPECT_EQ(std::memcmp(bytes + 6, original.data() + 6, original.size() - 6), 0);
            break;
        }
        case SiteState::kLocationalDamage:
            EXPECT_EQ(ReadBranch6Destination(site),
                      plugin.World().LocationalDamage()->CodeAddress());
            break;
    }
    // Whatever the hook's state, a projectile that strikes runs the game's routine once and the
    // game goes on with its result.
    image.ImpactRoutine().result = 0x5EED;
    const uint64_t calls = image.ImpactRoutine().calls;
    sim::ProjectileSpec arrow;
    arrow.target = 0x14;
    EXPECT_EQ(plugin.World().FireProjectile(arrow), 0x5EEDu);
    EXPECT_EQ(image.ImpactRoutine().calls, calls + 1);
    if (row.locationalDamage && row.branchAtSite) {
        EXPECT_EQ(plugin.World().LocationalDamage()->Arrival().calls, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(ProjectileHook, DataLoadedHook, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An archer's arrow to the chest, fired by a world action through the hooked site of the built
// library, reaches the player service as "Ranged" turned toward the archer and shifted to the
// height it struck.
TEST(ProjectileEndToEnd, AnArrowToTheChestReachesTheServiceDirected) {
    const std::string libraryPath =
        std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
    const sim::EffectLibrary library = sim::EffectLibrary::FromFile(libraryPath);
    sim::PlayerService service(library);
    std::string error;
    ASSERT_TRUE(service.Start(sim::PlayerService::kDefaultPort, &error)) << error;
    LoadedPlugin plugin;
    sim::SimWorld& world = plugin.World();
    world.PlacePlayer({0, 0, 0}, 90);
    world.PlaceReference(0xA2C94, {-1500, 0, 100}, 270, true);
    ASSERT_TRUE(plugin.StartUp());
    ASSERT_TRUE(service.WaitForRequests(1 + std::size(kFetchedEffectNames)));
    ASSERT_TRUE(service.WaitUntilSent());

    const nlohmann::json arrow = nlohmann::json::parse(R"({"action": "fireProjectile",
        "kind": "arrow", "shooter": "0xA2C94", "impact": [-10, 0, 95],
        "node": "NPC Spine2 [Spn2]"})");
    const Point3 impact{-10, 0, 95};
    // The player faces -x (yaw 90); the archer stands ahead of it.
    const float heading =
        RelativeBearing(WorldBearing({0, 0, 0}, BlendImpactOrigin(impact, {-1500, 0, 100})), 90.0f);
    const float vertical = ImpactHeightOffset(impact.z, 0, 120).vertical;
    const std::string expected = SerializeEffectDescription(
        DirectEffect(ReadEffectDescription(*library.Find("Ranged")), heading, vertical));

    // The plugin reads the service's answers on its link thread about once a second, and a send
    // that finds the link busy is dropped, as in the game: fire now and then until a described
    // "Ranged" arrives.
    sim::ReceivedRequest played;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const size_t seen = service.Requests().size();
        ASSERT_EQ(sim::ApplyWorldAction(arrow, world, error), sim::WorldActionResult::kApplied)
            << error;
        if (service.WaitForRequests(seen + 1, std::chrono::milliseconds(300))) {
            played = service.Requests().at(seen);
            if (played.method == "play_effect_by_content" &&
                nlohmann::json::parse(played.body).contains("trackList")) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(played.method, "play_effect_by_content");
    EXPECT_EQ(played.body, expected);
    EXPECT_NE(played.body,
              SerializeEffectDescription(ReadEffectDescription(*library.Find("Ranged"))));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
