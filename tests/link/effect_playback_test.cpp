// The three playback operations and the vest link's start routine: their log lines, what they
// send over a real loopback connection, and the repeated effect in virtual time.

#include "link/effect_playback.h"
#include "link/effect_direction.h"
#include "link/effect_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_context.h"
#include "link/base64.h"
#include "link/effect_cache.h"
#include "link/service_link.h"
#include "plugin/script_functions.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/script_machine.h"
#include "sim/host/sim_world.h"
#include "sim/service/player_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::PlayerService;
using sim::ReceivedRequest;
using Lines = std::vector<std::string>;

const std::string kHyphens(49, '-');

// The result can be compared byte for byte because nlohmann's json keeps object keys sorted. ReqId
// travels as a string, and Base64 keeps any bytes in the body printable inside the JSON.
std::string EnvelopeOf(const std::string& method, const std::string& body, int reqId) {
    return json{{"Body", EncodeBase64(body)}, {"Method", method}, {"ReqId", std::to_string(reqId)}}
        .dump();
}

// The slash keeps the default action type, and its motors are turned and shifted as Shake entries
// are; the spark is a copy that differs in type and motors. Tests address the two by position, so
// their order matters.
EffectDescription SwordRight() {
    EffectDescription description;
    description.name = "MeleeSwordRight";
    description.uuid = "MeleeSwordRight";
    EffectTrack slash;
    slash.intensityMode = IntensityMode::Fade;
    slash.endTime = 110;
    slash.startIntensity = 100;
    slash.endIntensity = 60;
    slash.motorIndices = {3, 6, 9, 12};
    EffectTrack spark = slash;
    spark.actionType = ActionType::Electrical;
    spark.motorIndices = {0, 100};
    description.tracks = {slash, spark};
    return description;
}

// Virtual time, local time at a known moment, and the log on a file of the test's own.
class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() { runtime.SetLocalTime(Start()); }

    // tm_year counts from 1900 and tm_mon from 0, so 4 is May. The 42 milliseconds make zero
    // padding visible, as 042.
    static LocalTimestamp Start() {
        LocalTimestamp start;
        start.calendar.tm_year = 2024 - 1900;
        start.calendar.tm_mon = 4;
        start.calendar.tm_mday = 1;
        start.calendar.tm_hour = 13;
        start.calendar.tm_min = 45;
        start.calendar.tm_sec = 7;
        start.milliseconds = 42;
        return start;
    }

    // Connects the link to a service of the test's own on an ephemeral port.
    void Connect() {
        service = std::make_unique<PlayerService>();
        ASSERT_TRUE(service->Start(0));
        // The link needs the address before it connects, and the wait below makes sure the
        // connection stands before a test plays anything.
        ReplacePlayerServiceUrl(service->Url());
        ConnectToPlayerService();
        ASSERT_TRUE(service->WaitForConnections(1));
    }

    // The test's thread stands in for the link thread, writing what the plays handed over.
    std::vector<ReceivedRequest> Received(size_t count) {
        EXPECT_TRUE(testing::RepeatUntil(SendHandedOverRequests,
                                         [&] { return service->Requests().size() >= count; }));
        return service->Requests();
    }

    // Members are built in this order and destroyed in reverse: runtime must exist before
    // useVirtualTime takes it, and must outlive the service.
    VirtualRuntime runtime;
    ScopedRuntime useVirtualTime{runtime};
    testing::LogCapture log;
    std::unique_ptr<PlayerService> service;
};

TEST_F(PlaybackTest, TimestampHasThreeDigitMilliseconds) {
    EXPECT_EQ(EffectTimestamp(), "2024-05-01 13:45:07.042");
}

TEST_F(PlaybackTest, PlayEffectWritesItsTwoLinesThenSendsByName) {
    Connect();
    PlayEffect(FeltFeature::kBlows, "MeleeFist");
    const std::string envelope = EnvelopeOf("play_effect_by_uuid", "611670;MeleeFist", 0);
    EXPECT_EQ(log.Lines(),
              (Lines{"is connected", kHyphens, "[2024-05-01 13:45:07.042]\tevent :MeleeFist",
                     "request", envelope}));
    EXPECT_EQ(Received(1)[0].text, envelope);
}

TEST_F(PlaybackTest, EffectNamesAreWrittenLiterally) {
    PlayEffect(FeltFeature::kBlows, "%s%n");
    PlayEffectDirectional(FeltFeature::kBlows, "%x%n", 0.0f, 0.0f);
    EXPECT_EQ(
        log.Lines(),
        (Lines{kHyphens, "[2024-05-01 13:45:07.042]\tevent :%s%n", kHyphens,
               "[2024-05-01 13:45:07.042]\tevent :%x%n , angle :0.000000 , vertial :0.000000"}));
}

TEST_F(PlaybackTest, DirectionalSendsTheTurnedCopyAndLeavesTheCacheAlone) {
    Connect();
    StoreCachedEffect(SwordRight());
    PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 90.0f, 0.3f);

    const std::string content = SerializeEffectDescription(DirectEffect(SwordRight(), 90.0f, 0.3f));
    const std::string envelope = EnvelopeOf("play_effect_by_content", content, 0);
    EXPECT_EQ(log.Lines(),
              (Lines{"is connected", kHyphens,
                     "[2024-05-01 13:45:07.042]\tevent :MeleeSwordRight , angle :90.000000 , "
                     "vertial :0.300000",
                     "request", envelope}));
    EXPECT_EQ(Received(1)[0].body, content);
    // Sector 2 and one row up: the slash walks over the wearer's left onto the back.
    EXPECT_EQ(json::parse(content)["trackList"][0]["index"], json({102, 0, 104, 109}));
    EXPECT_EQ(json::parse(content)["trackList"][1]["index"], json({0, 0}));
    EXPECT_EQ(GetCachedEffect("MeleeSwordRight"), SwordRight());
}

// The text a directed play sends is kept for the next play from the same side, and only while
// the description it was written from stays: a new description is turned afresh.
TEST_F(PlaybackTest, DirectionalPlaysFollowANewDescriptionAtOnce) {
    Connect();
    StoreCachedEffect(SwordRight());
    PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 90.0f, 0.3f);
    PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 100.0f,
                          0.5f);  // the same sector and row shift
    EffectDescription changed = SwordRight();
    changed.tracks[0].motorIndices = {1, 2};
    StoreCachedEffect(changed);
    PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 90.0f, 0.3f);
    SeedEffectCache("MeleeSwordRight");
    PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 90.0f, 0.3f);

    const auto requests = Received(4);
    const std::string before = SerializeEffectDescription(DirectEffect(SwordRight(), 90.0f, 0.3f));
    EXPECT_EQ(requests[0].body, before);
    EXPECT_EQ(requests[1].body, before);
    EXPECT_EQ(requests[2].body, SerializeEffectDescription(DirectEffect(changed, 90.0f, 0.3f)));
    EXPECT_EQ(requests[3].body, R"({"keep":false,"name":"","uuid":""})");
}

TEST_F(PlaybackTest, DirectionalForAnUnknownNameSendsAnEmptyDescription) {
    Connect();
    PlayEffectDirectional(FeltFeature::kBlows, "NeverDescribed", 45.0f, 0.0f);
    EXPECT_EQ(Received(1)[0].body, R"({"keep":false,"name":"","uuid":""})");
    EXPECT_EQ(Received(1)[0].method, "play_effect_by_content");
}

TEST_F(PlaybackTest, DirectionalFallsBackToPlayingByNameWhenTheCopyCannotBeWritten) {
    Connect();
    EffectDescription broken = SwordRight();
    broken.name = "Sword\xff";  // not UTF-8: the written form cannot be serialised
    broken.uuid = "Sword\xff";
    StoreCachedEffect(broken);
    PlayEffectDirectional(FeltFeature::kBlows, "Sword\xff", 90.0f, 0.0f);
    const ReceivedRequest request = Received(1)[0];
    EXPECT_EQ(request.method, "play_effect_by_uuid");
    EXPECT_EQ(request.body, "611670;Sword\xff");
}

TEST_F(PlaybackTest, RepeatedWithNoPlaysDoesNothing) {
    Connect();
    for (const int32_t count : {0, -3}) {
        SpawnDetached(
            [count] { PlayEffectRepeated(FeltFeature::kBlows, "HeartBeat", 900, count); });
        runtime.AdvanceBy(5000);
    }
    EXPECT_EQ(log.Lines(), Lines{"is connected"});
    EXPECT_EQ(runtime.LiveThreads(), 0u);
}

TEST_F(PlaybackTest, RepeatedPlaysOneIntervalApartEachLineShowingTheTotal) {
    Connect();
    SpawnDetached([] { PlayEffectRepeated(FeltFeature::kBlows, "HeartBeat", 900, 3); });
    const auto linesAt = [&](int64_t advance) {
        runtime.AdvanceBy(advance);
        return log.Lines().size();
    };
    EXPECT_EQ(linesAt(899), 1u);  // "is connected" only
    EXPECT_EQ(linesAt(1), 4u);    // 900 ms: the event line, "request" and the request
    EXPECT_EQ(linesAt(899), 4u);
    EXPECT_EQ(linesAt(1), 7u);     // 1800 ms
    EXPECT_EQ(linesAt(900), 10u);  // 2700 ms
    EXPECT_EQ(linesAt(5000), 10u);
    EXPECT_EQ(runtime.LiveThreads(), 0u);

    const Lines lines = log.Lines();
    EXPECT_EQ(lines[1], "[2024-05-01 13:45:07.942]\tevent :HeartBeat , time :900 , count :3");
    EXPECT_EQ(lines[4], "[2024-05-01 13:45:08.842]\tevent :HeartBeat , time :900 , count :3");
    EXPECT_EQ(lines[7], "[2024-05-01 13:45:09.742]\tevent :HeartBeat , time :900 , count :3");
    for (const ReceivedRequest& request : Received(3)) {
        EXPECT_EQ(request.method, "play_effect_by_uuid");
        EXPECT_EQ(request.body, "611670;HeartBeat");
    }
}

// Connect() is not used here, because StartVestLink opens the connection itself and the counts
// must show its work alone. The second call must add neither a connection nor a registration.
TEST_F(PlaybackTest, StartVestLinkSeedsTheCacheRegistersOnceAndOnlyOnce) {
    service = std::make_unique<PlayerService>();
    ASSERT_TRUE(service->Start(0));
    ReplacePlayerServiceUrl(service->Url());
    StartVestLink();
    StartVestLink();

    std::vector<std::string> expected(std::begin(kFetchedEffectNames),
                                      std::end(kFetchedEffectNames));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CachedEffectNames(), expected);
    EXPECT_EQ(CachedEffectNames().front(), "Bite");

    const auto requests = Received(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "register_app");
    EXPECT_EQ(requests[0].body, "611670;Skyrim VR");
    EXPECT_EQ(service->ConnectionCount(), 1u);
}

TEST_F(PlaybackTest, StartVestLinkSeedsTheCacheEvenWhenNoServiceListens) {
    ReplacePlayerServiceUrl("ws://127.0.0.1:1/v1/tact/");
    StartVestLink();
    EXPECT_EQ(CachedEffectNames().size(), 70u);
    // Said once in the log; the registration is lost without a line.
    EXPECT_EQ(log.Lines(),
              Lines{"the player service could not be reached at ws://127.0.0.1:1/v1/tact/"});
}

// The script functions call the game's string and frame functions at their addresses: a world
// whose fake game image answers them stands in for the game.
class ScopedWorldHost {
public:
private:
    // Declared first because host_ is built from it and must be destroyed before it.
    sim::SimWorld world_;
    ScopedGameHost host_{world_};
};

// The two class names differ in spelling, and the test pins both as they stand: PlayShock belongs
// to the first and StopShock to the second.
TEST_F(PlaybackTest, ScriptFunctionsAreRegisteredUnderTheirTwoClassNames) {
    ScopedWorldHost host;
    sim::ScriptMachine scripts;
    RegisterScriptFunctions(scripts.Registry());
    const auto registrations = scripts.Registrations();
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0].className, "Korvnae_PluginScript");
    EXPECT_EQ(registrations[0].functionName, "PlayShock");
    EXPECT_EQ(registrations[0].argumentCount, 5u);
    EXPECT_EQ(registrations[1].className, "Kovrane_PluginScript");
    EXPECT_EQ(registrations[1].functionName, "StopShock");
    EXPECT_EQ(registrations[1].argumentCount, 1u);
    EXPECT_EQ(log.Lines(), Lines{"Korvane registerFunction"});
}

TEST_F(PlaybackTest, PlayShockPlaysDirectedAndStopShockDoesNothing) {
    Connect();
    StoreCachedEffect(SwordRight());
    ScopedWorldHost host;
    sim::ScriptMachine scripts;
    RegisterScriptFunctions(scripts.Registry());
    // Taken after connecting and registering, which both write lines, so that a line from
    // StopShock would show as a difference.
    const size_t before = log.Lines().size();

    EXPECT_TRUE(scripts.Call("Kovrane_PluginScript", "StopShock", {std::string("Explosion")}));
    EXPECT_EQ(log.Lines().size(), before);
    EXPECT_TRUE(scripts.Call("Korvnae_PluginScript", "PlayShock",
                             {std::string("MeleeSwordRight"), 0.0f, 0.5f, 1.0f, true}));
    // The two last arguments change nothing: angle 0 keeps the columns, 0.5 moves up a row.
    EffectDescription expected = SwordRight();
    // Height 0.5 takes 4 from 3, 6, 9 and 12. The first becomes -1, which angle 0 does not bring
    // back onto a grid, so it is dropped and three motors remain.
    expected.tracks[0].motorIndices = {2, 5, 8};
    expected.tracks[1].motorIndices = {100, 100};
    const auto requests = Received(1);
    // A single request in all also shows that StopShock sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, SerializeEffectDescription(expected));
    // Arguments of the wrong kind never reach the plugin.
    EXPECT_FALSE(scripts.Call("Korvnae_PluginScript", "PlayShock", {std::string("MeleeFist")}));
}

// The player's settings as playback reads them in the cases below.
PlayerSettings g_chosenSettings;
const PlayerSettings& ChosenSettings() {
    return g_chosenSettings;
}

class PlaybackSettingsTest : public PlaybackTest {
protected:
    void SetUp() override {
        g_chosenSettings = PlayerSettings{};
        ReadPlaybackSettingsFrom(ChosenSettings);
    }
    void TearDown() override { ReadPlaybackSettingsFrom(nullptr); }

    bool AnyLineNames(const std::string& text) {
        for (const std::string& line : log.Lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// SwordRight with every intensity as the player's scale makes it.
EffectDescription SwordRightAt(int32_t start, int32_t end) {
    EffectDescription description = SwordRight();
    for (EffectTrack& track : description.tracks) {
        track.startIntensity = start;
        track.endIntensity = end;
    }
    return description;
}

// Each feature turned off alone: none of its plays (by name, directed, repeated) writes a line
// or sends anything, and every other feature still plays. A marker of another feature follows
// each, so a play that got through would arrive before it.
TEST_F(PlaybackSettingsTest, AFeatureTurnedOffPlaysNothingAndWritesNoEffectLine) {
    Connect();
    StoreCachedEffect(SwordRight());
    std::vector<std::string> markers;
    for (const FeltFeatureRow& row : kFeltFeatureRows) {
        g_chosenSettings = PlayerSettings{};
        g_chosenSettings.featureEnabled[static_cast<size_t>(row.feature)] = false;
        const FeltFeature feature = row.feature;
        PlayEffect(feature, "OffByName");
        PlayEffectDirectional(feature, "MeleeSwordRight", 90.0f, 0.3f);
        PlayEffectDirectional(feature, "OffNeverDescribed", 90.0f, 0.3f);
        SpawnDetached([feature] { PlayEffectRepeated(feature, "OffRepeated", 900, 2); });
        // The series keeps its pace, silently: its thread ends after both intervals.
        runtime.AdvanceBy(1799);
        EXPECT_EQ(runtime.LiveThreads(), 1u) << row.key;
        runtime.AdvanceBy(1);
        EXPECT_EQ(runtime.LiveThreads(), 0u) << row.key;

        const FeltFeature other =
            kFeltFeatureRows[(static_cast<size_t>(feature) + 1) % kFeltFeatureCount].feature;
        markers.push_back(std::string("MarkerAfter") + row.key);
        PlayEffect(other, markers.back());
    }
    const auto requests = Received(markers.size());
    ASSERT_EQ(requests.size(), markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(requests[i].body, "611670;" + markers[i]);
    }
    EXPECT_FALSE(AnyLineNames("Off"));
    EXPECT_FALSE(AnyLineNames("MeleeSwordRight"));
    const std::vector<std::string> cached = CachedEffectNames();
    EXPECT_EQ(std::count(cached.begin(), cached.end(), "OffNeverDescribed"), 0);
}

// Each kind at half strength: every feature of that kind plays the fetched description halved
// (the same lines as ever), every other feature plays by name as designed.
TEST_F(PlaybackSettingsTest, EachKindsScaleReachesExactlyTheFeaturesOfThatKind) {
    Connect();
    StoreCachedEffect(SwordRight());
    Lines expectedBodies;
    for (size_t kind = 0; kind < kIntensityKindCount; ++kind) {
        g_chosenSettings = PlayerSettings{};
        g_chosenSettings.kindScale[kind] = 0.5;
        for (const FeltFeatureRow& row : kFeltFeatureRows) {
            PlayEffect(row.feature, "MeleeSwordRight");
            expectedBodies.push_back(static_cast<size_t>(row.kind) == kind
                                         ? SerializeEffectDescription(SwordRightAt(50, 30))
                                         : "611670;MeleeSwordRight");
        }
    }
    const auto requests = Received(expectedBodies.size());
    ASSERT_EQ(requests.size(), expectedBodies.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].body, expectedBodies[i]) << i;
        EXPECT_EQ(requests[i].method, expectedBodies[i].front() == '{' ? "play_effect_by_content"
                                                                       : "play_effect_by_uuid");
    }
    // Every play wrote its two effect lines, scaled or not.
    const Lines lines = log.Lines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "[2024-05-01 13:45:07.042]\tevent :MeleeSwordRight"),
        static_cast<long>(expectedBodies.size()));
}

// Overall times the kind, capped at the vest's maximum, applied to a directed play after it is
// turned; Stop tracks keep their values; a scale of 0 silences the motors.
TEST_F(PlaybackSettingsTest, OverallTimesKindIsCappedAndAppliesToDirectedAndRepeatedPlays) {
    Connect();
    StoreCachedEffect(SwordRight());
    EffectDescription rumble = SwordRightAt(80, 40);
    rumble.name = rumble.uuid = "RumbleWithStop";
    EffectTrack stop;
    stop.actionType = ActionType::Stop;
    stop.startIntensity = 70;
    stop.endIntensity = 70;
    rumble.tracks.push_back(stop);
    StoreCachedEffect(rumble);

    g_chosenSettings.overallScale = 2.0;
    g_chosenSettings.kindScale[static_cast<size_t>(IntensityKind::kBlows)] = 0.75;
    g_chosenSettings.kindScale[static_cast<size_t>(IntensityKind::kLastingStates)] = 0.0;
    PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordRight", 90.0f, 0.3f);
    PlayEffect(FeltFeature::kBlows, "RumbleWithStop");
    SpawnDetached([] { PlayEffectRepeated(FeltFeature::kHeartbeat, "MeleeSwordRight", 900, 1); });
    runtime.AdvanceBy(900);

    EffectDescription rumbleScaled = rumble;
    rumbleScaled.tracks[0].startIntensity = rumbleScaled.tracks[1].startIntensity = 100;  // 120
    rumbleScaled.tracks[0].endIntensity = rumbleScaled.tracks[1].endIntensity = 60;
    const auto requests = Received(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body,
              SerializeEffectDescription(DirectEffect(SwordRightAt(100, 90), 90.0f, 0.3f)));
    EXPECT_EQ(requests[1].body, SerializeEffectDescription(rumbleScaled));
    EXPECT_EQ(requests[2].body, SerializeEffectDescription(SwordRightAt(0, 0)));
    const Lines lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[2024-05-01 13:45:07.042]\tevent :MeleeSwordRight , angle :90.000000 , "
                        "vertial :0.300000"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[2024-05-01 13:45:07.942]\tevent :MeleeSwordRight , time :900 , count :1"),
              lines.end());
}

// Until the service has described a name there is nothing to scale: it is played by name and
// asked of the service once, and the plays after the answer are scaled.
TEST_F(PlaybackSettingsTest, AScaledNameNotYetDescribedIsPlayedByNameAndAskedFor) {
    Connect();
    g_chosenSettings.overallScale = 0.5;
    PlayEffect(FeltFeature::kDoors, "NotDescribedYet");
    PlayEffect(FeltFeature::kDoors, "NotDescribedYet");
    EffectDescription described = SwordRightAt(100, 60);
    described.name = described.uuid = "NotDescribedYet";
    StoreCachedEffect(described);
    PlayEffect(FeltFeature::kDoors, "NotDescribedYet");

    const auto requests = Received(4);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[0].body, "611670;NotDescribedYet");
    EXPECT_EQ(requests[1].method, "seek_by_uuid");
    EXPECT_EQ(requests[2].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[3].method, "play_effect_by_content");
    described.tracks[0].startIntensity = described.tracks[1].startIntensity = 50;
    described.tracks[0].endIntensity = described.tracks[1].endIntensity = 30;
    EXPECT_EQ(requests[3].body, SerializeEffectDescription(described));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
