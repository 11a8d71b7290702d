// Start-up of the built plugin library inside the simulated script extender: which lines the
// diagnostic log holds, in order, for each way the host can present itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::HiggsStandIn;
using sim::LoaderSetup;
using sim::VRToolsStandIn;
using testing::LoadedPlugin;
using Lines = std::vector<std::string>;

// Starts the built plugin library against a simulated host and compares the diagnostic log, line
// by line and in order, with what that host should bring about. A test describes the host in a
// LoaderSetup before LoadedPlugin is constructed, or changes the simulated world between
// construction and StartUp. Expected logs are mostly derived from kNormalStart through Edited,
// which looks lines up by their full text. This string must stay above kNormalStart, which copies
// it while the file's constants are initialised in order of definition.
const std::string kVersionLine =
    "SKSE Version: " + std::to_string(LoaderSetup{}.scriptExtenderVersion);

// Everything a normal right-handed start writes, in order.
const Lines kNormalStart = {
    "Korvane Mod: 1.0.0",
    kVersionLine,
    "SkyrimVR_KorvanePluginScript loaded",
    "Register Succeeded",
    "SKSE PostLoad recieved, registering for SkyrimVRTools messages",
    "SkyrimVRTools Init Message recived with valid data, registering for callback",
    "Higgs dispatch message returned true...",
    "Got HIGGS interface",
    "VR System is alive.",
    "the player service could not be reached at ws://127.0.0.1:18233/v1/tact/",
    "Korvane registerFunction",
    "Building Event Sinks...",
    "Locational Damage VR is not installed.",
    "Using new SKSEVR trampoline interface memory pool alloc for codegen buffers.",
    "Code hooked successfully!",
};

// The normal start with some lines replaced, removed or added.
Lines Edited(std::initializer_list<std::pair<std::string, Lines>> replacements) {
    // Walks the baseline once and puts each matching line's replacement in its place: an empty
    // list removes the line, and a list that repeats the line with another after it inserts one. A
    // key that equals no baseline line changes nothing, so keys need the exact wording,
    // misspellings included.
    Lines lines;
    for (const std::string& line : kNormalStart) {
        bool replaced = false;
        for (const auto& [from, to] : replacements) {
            if (line == from) {
                lines.insert(lines.end(), to.begin(), to.end());
                replaced = true;
            }
        }
        if (!replaced) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(Startup, NormalRightHandedStart) {
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(), kNormalStart);
    EXPECT_STREQ(plugin.Loader().Info().name, "SkyrimVR_Korvane");
    EXPECT_EQ(plugin.Loader().Info().version, 0x10000u);
    EXPECT_EQ(plugin.Loader().Info().infoVersion, 1u);
    // The order is checked too: SKSE comes first, since listening for SkyrimVRTools is set up on
    // SKSE's PostLoad message, as the fifth line of the log tells.
    EXPECT_EQ(plugin.Loader().ListenedSenders(),
              (std::vector<std::string>{"SKSE", "SkyrimVRTools"}));
}

TEST(Startup, EditorHostIsRefusedWithoutLookingAtTheRuntime) {
    LoaderSetup setup;
    setup.editor = true;
    setup.runtimeVersion = 0;  // would be refused too, but is never examined
    LoadedPlugin plugin(setup);
    EXPECT_FALSE(plugin.StartUp());
    // The whole log is compared, so a line about the runtime would fail the test; that is how the
    // order of the two checks is pinned.
    EXPECT_EQ(plugin.LogLines(), (Lines{"Korvane Mod: 1.0.0", kVersionLine,
                                        "loaded in editor, marking as incompatible"}));
}

TEST(Startup, RuntimeBelowTheLowestSupportedIsRefused) {
    LoaderSetup setup;
    // One below 0x010400F1, the value the next test accepts, so the pair fixes the boundary
    // exactly.
    setup.runtimeVersion = 0x010400F0;
    LoadedPlugin plugin(setup);
    EXPECT_FALSE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(),
              (Lines{"Korvane Mod: 1.0.0", kVersionLine, "unsupported runtime version 010400F0"}));
}

TEST(Startup, LowestSupportedRuntimeIsAccepted) {
    LoaderSetup setup;
    setup.runtimeVersion = 0x010400F1;
    LoadedPlugin plugin(setup);
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(), kNormalStart);
}

TEST(Startup, HostWithoutTrampolineInterfaceStillLoads) {
    LoaderSetup setup;
    setup.offersTrampolineInterface = false;
    LoadedPlugin plugin(setup);
    ASSERT_TRUE(plugin.StartUp());
    // Repeating kVersionLine in its own replacement keeps it and places the warning straight after
    // it. The second pair swaps the line about the pool allocation for the legacy one.
    EXPECT_EQ(
        plugin.LogLines(),
        Edited({{kVersionLine,
                 {kVersionLine,
                  "WARNING: Could not get new trampoline alloc interface, Using legacy SKSE "
                  "VR"}},
                {"Using new SKSEVR trampoline interface memory pool alloc for codegen buffers.",
                 {"Using legacy SKSE trampoline creation."}}}));
}

TEST(Startup, HiggsAnsweringGetsAllFourCallbacks) {
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.StartUp());
    const HiggsStandIn& higgs = plugin.Loader().Higgs();
    EXPECT_EQ(higgs.InterfaceRequests(), 1);
    EXPECT_NE(higgs.pulled(), nullptr);
    EXPECT_NE(higgs.stashed(), nullptr);
    EXPECT_NE(higgs.consumed(), nullptr);
    EXPECT_NE(higgs.collision(), nullptr);
    EXPECT_EQ(higgs.RegistrationCount(), 4);
}

TEST(Startup, HiggsThatDoesNotAnswer) {
    LoaderSetup setup;
    setup.higgs = HiggsStandIn::Mode::kSilent;
    LoadedPlugin plugin(setup);
    ASSERT_TRUE(plugin.StartUp());
    // A silent HIGGS still takes the dispatched message, so the line saying it returned true stays
    // and only the interface line changes. In the absent case below both lines change.
    EXPECT_EQ(plugin.LogLines(),
              Edited({{"Got HIGGS interface", {"Did not get HIGGS interface"}}}));
    EXPECT_EQ(plugin.Loader().Higgs().RegistrationCount(), 0);
}

TEST(Startup, HiggsAbsent) {
    LoaderSetup setup;
    setup.higgs = HiggsStandIn::Mode::kAbsent;
    LoadedPlugin plugin(setup);
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(),
              Edited({{"Higgs dispatch message returned true...",
                       {"Higgs dispatch message returned false..."}},
                      {"Got HIGGS interface", {"Did not get HIGGS interface"}}}));
}

TEST(Startup, SkyrimVRToolsWithDataRegistersButtonAndPulseCallbacks) {
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_NE(plugin.Loader().VRTools().buttonCallback(), nullptr);
    EXPECT_NE(plugin.Loader().VRTools().pulseCallback(), nullptr);
    // The interface is fetched again for the second registration.
    EXPECT_EQ(plugin.Loader().VRTools().InterfaceFetches(), 2);
}

class SkyrimVRToolsIgnored : public ::testing::TestWithParam<VRToolsStandIn::Mode> {};

// Each mode must leave the same log: the init line is removed by its empty list, while the
// PostLoad line before it stays, because the plugin has begun listening by then.
TEST_P(SkyrimVRToolsIgnored, WithoutALineOrARegistration) {
    LoaderSetup setup;
    setup.vrTools = GetParam();
    LoadedPlugin plugin(setup);
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(
        plugin.LogLines(),
        Edited({{"SkyrimVRTools Init Message recived with valid data, registering for callback",
                 {}}}));
    EXPECT_EQ(plugin.Loader().VRTools().buttonCallback(), nullptr);
    EXPECT_EQ(plugin.Loader().VRTools().pulseCallback(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Messages, SkyrimVRToolsIgnored,
                         ::testing::Values(VRToolsStandIn::Mode::kNullData,
                                           VRToolsStandIn::Mode::kOtherType,
                                           VRToolsStandIn::Mode::kAbsent));

TEST(Startup, SkyrimVRToolsWithAnEmptyCallableRegistersNothingAndKeepsGoing) {
    LoaderSetup setup;
    setup.vrTools = VRToolsStandIn::Mode::kEmptySource;
    LoadedPlugin plugin(setup);
    ASSERT_TRUE(plugin.StartUp());
    // The log can't tell this case from a normal start, as the line about registering is written
    // even though nothing gets registered. The null callback below shows the difference.
    EXPECT_EQ(plugin.LogLines(), kNormalStart);
    EXPECT_EQ(plugin.Loader().VRTools().buttonCallback(), nullptr);
}

TEST(Startup, NoVRSystem) {
    LoadedPlugin plugin({}, /*vrRuntime=*/false);
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(), Edited({{"VR System is alive.", {"No VR System found."}}}));
}

TEST(Startup, LeftHandedModeIsReportedAfterTheVRSystem) {
    LoadedPlugin plugin;
    // Must be set before StartUp, because the handedness is read and logged while the plugin
    // starts.
    plugin.World().SetIniSetting("bLeftHandedMode:VRInput", 1.0);
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(
        plugin.LogLines(),
        Edited({{"VR System is alive.", {"VR System is alive.", "Left Handed Mode is ON."}}}));
}

TEST(Startup, MissingHandednessSettingCountsAsLeftHanded) {
    LoadedPlugin plugin;
    plugin.World().RemoveIniSetting("bLeftHandedMode:VRInput");
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(
        plugin.LogLines(),
        Edited({{"VR System is alive.", {"VR System is alive.", "Left Handed Mode is ON."}}}));
}

TEST(Startup, LocationalDamageInstalled) {
    LoadedPlugin plugin;
    plugin.InstallLocationalDamage();
    ASSERT_TRUE(plugin.StartUp());
    // Kept in one variable so that the iterators given to std::find come from the same vector.
    // Both wordings are searched for, since finding the first wouldn't rule out the second.
    const Lines lines = plugin.LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Locational Damage VR is installed."),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Locational Damage VR is not installed."),
              lines.end());
}

TEST(Startup, EmptyGameFolderSkipsTheLocationalDamageCheck) {
    LoadedPlugin plugin;
    plugin.World().SetGameFolder("");
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(plugin.LogLines(), Edited({{"Locational Damage VR is not installed.", {}}}));
}

TEST(Startup, RefusedScriptRegistrationMeansThePluginIsNeverStarted) {
    LoaderSetup setup;
    setup.acceptsScriptRegistration = false;
    LoadedPlugin plugin(setup);
    // The load itself still succeeds. What drops out below are the registration's own line and the
    // VR system, player service and registerFunction lines, while the event sinks and code hooks
    // are still reported.
    ASSERT_TRUE(plugin.StartUp());
    EXPECT_EQ(
        plugin.LogLines(),
        Edited({{"Register Succeeded", {}},
                {"VR System is alive.", {}},
                {"the player service could not be reached at ws://127.0.0.1:18233/v1/tact/", {}},
                {"Korvane registerFunction", {}}}));
}

struct MissingInterface {
    uint32_t id;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MissingInterface. Without it a failing case would be printed as raw bytes.
void PrintTo(const MissingInterface& missing, std::ostream* out) {
    *out << missing.name;
}

class HostWithoutInterface : public ::testing::TestWithParam<MissingInterface> {};

// A host lacking an interface the plugin cannot run without: the load declines with one line
// naming it, and nothing is registered with the host.
TEST_P(HostWithoutInterface, DeclinesTheLoadAndRegistersNothing) {
    LoaderSetup setup;
    setup.withheldInterfaces = {GetParam().id};
    LoadedPlugin plugin(setup);
    EXPECT_FALSE(plugin.StartUp());
    // The script's loaded line still comes before the refusal, so the missing interface is
    // reported after it. The name in the parameter must match the log's wording exactly.
    EXPECT_EQ(plugin.LogLines(),
              (Lines{"Korvane Mod: 1.0.0", kVersionLine, "SkyrimVR_KorvanePluginScript loaded",
                     std::string("The host does not offer the ") + GetParam().name +
                         " interface; the plugin will not load."}));
    EXPECT_TRUE(plugin.Loader().ListenedSenders().empty());
    EXPECT_FALSE(plugin.Loader().RunScriptRegistration());
}

// The ids name the cases because a GoogleTest name may hold just letters, digits and underscores,
// and "game host" has a space. The ids must differ, as duplicate names are rejected.
INSTANTIATE_TEST_SUITE_P(Startup, HostWithoutInterface,
                         ::testing::Values(MissingInterface{kInterfaceGameHost, "game host"},
                                           MissingInterface{kInterfaceMessaging, "messaging"},
                                           MissingInterface{kInterfaceScript, "script"}),
                         [](const auto& info) { return std::to_string(info.param.id); });

}  // namespace
}  // namespace SkyrimVR_Korvane
