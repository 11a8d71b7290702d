// The simulated service's vest drawing and its effect library.

#include "sim/service/vest_drawing.h"
#include "link/effect_json.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "link/effect_description.h"
#include "link/effect_playback.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

// Checks how requests become drawings of the vest and whether the shipped effect library is sound.
// PatternOfRequest turns a play request into sets of motors, DrawVest renders such a pattern as
// text, and VestDrawer does both for a stream of requests while counting plays. The last two tests
// read the library file itself and check its motor numbers and its symmetry.
const std::string kLibraryPath =
    std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";

ReceivedRequest Request(const std::string& method, const std::string& body) {
    ReceivedRequest request;
    // Fixed at 1500 so that the drawer's line starts with "  1.500 s".
    request.milliseconds = 1500;
    request.method = method;
    request.body = body;
    return request;
}

TEST(VestDrawing, GridsSideBySideWithDrivenMotorsMarked) {
    VestPattern pattern;
    pattern.known = true;
    // Front motors count from 0 and back motors from 100, four to a row: 7 is row 1, column 3, and
    // 19 is row 4, column 3. On the back, 103 is the last column of the top row and 100 the first.
    pattern.shakeMotors = {0, 7, 19, 103};
    pattern.electricMotors = {100};
    EXPECT_EQ(DrawVest(pattern, false),
              "      FRONT        BACK      (# shake, * electrical; left column = wearer's left)\n"
              "     # . . .     * . . #\n"
              "     . . . #     . . . .\n"
              "     . . . .     . . . .\n"
              "     . . . .     . . . .\n"
              "     . . . #     . . . .\n");
    const std::string coloured = DrawVest(pattern, true);
    // The escape codes make shake marks bold red and electrical marks bold cyan; without colour no
    // escape character may appear.
    EXPECT_NE(coloured.find("\033[1;31m#"), std::string::npos);
    EXPECT_NE(coloured.find("\033[1;36m*"), std::string::npos);
    EXPECT_EQ(DrawVest(pattern, false).find('\033'), std::string::npos);
}

TEST(VestDrawing, PatternsOfTheThreeWaysToPlay) {
    EffectLibrary library;
    library.Put("Bite", json::parse(R"({"keep": "False", "name": "Bite", "uuid": "Bite",
        "tracks": [{"once": "False", "stop_name": "", "action_type": "Electrical",
                    "intensity_mode": "Const", "interval": 0, "start_time": 0, "end_time": 1,
                    "start_intensity": 1, "end_intensity": 1, "index": [0, 100]},
                   {"once": "False", "stop_name": "", "action_type": "Shake",
                    "intensity_mode": "Const", "interval": 0, "start_time": 0, "end_time": 1,
                    "start_intensity": 1, "end_intensity": 1, "index": [5, 6]}]})"));
    // Reused for every call below, so each call has to replace what the one before left behind.
    VestPattern pattern;

    ASSERT_TRUE(PatternOfRequest(Request("play_effect_by_uuid", "611670;Bite"), library, &pattern));
    EXPECT_TRUE(pattern.known);
    EXPECT_EQ(pattern.effectName, "Bite");
    EXPECT_EQ(pattern.electricMotors, (std::set<int>{0, 100}));
    EXPECT_EQ(pattern.shakeMotors, (std::set<int>{5, 6}));

    EffectDescription sent;
    sent.name = "Bite";
    EffectTrack track;
    track.actionType = ActionType::Electrical;
    // The repeated motor must appear once in the set. The library's Bite also drives motor 0 and
    // two shake motors, so a result of just 100 shows that the sent description was used.
    track.motorIndices = {100, 100};
    sent.tracks = {track};
    ASSERT_TRUE(PatternOfRequest(
        Request("play_effect_by_content", SerializeEffectDescription(sent)), library, &pattern));
    EXPECT_TRUE(pattern.known);
    EXPECT_EQ(pattern.electricMotors, (std::set<int>{100}));
    EXPECT_TRUE(pattern.shakeMotors.empty());

    // The return value says whether the request plays something and known says whether its tracks
    // were found, so an unknown name returns true with known false.
    ASSERT_TRUE(
        PatternOfRequest(Request("play_effect_by_uuid", "611670;Nothing"), library, &pattern));
    EXPECT_FALSE(pattern.known);
    EXPECT_EQ(pattern.effectName, "Nothing");
    ASSERT_TRUE(
        PatternOfRequest(Request("play_effect_by_content", R"({"keep":false,"name":"","uuid":""})"),
                         library, &pattern));
    EXPECT_FALSE(pattern.known);

    // A seek names an effect as well but plays nothing, so it returns false.
    EXPECT_FALSE(PatternOfRequest(Request("seek_by_uuid", "611670;Bite"), library, &pattern));
}

TEST(VestDrawing, DrawerShowsEachPlayAndSumsThemUp) {
    EffectLibrary library;
    std::ostringstream out;
    VestDrawer drawer(library, out, false);
    // A registration is neither drawn nor counted, which leaves two plays.
    drawer.Draw(Request("register_app", "611670;Skyrim VR"));
    drawer.Draw(Request("play_effect_by_uuid", "611670;Ghost"));
    drawer.Draw(Request("play_effect_by_uuid", "611670;Ghost"));
    EXPECT_EQ(drawer.Played(), 2u);
    EXPECT_NE(out.str().find("[  1.500 s] Ghost  via play_effect_by_uuid  (unknown effect"),
              std::string::npos);
    // Plays with the same name and method are summed into one line.
    EXPECT_EQ(drawer.Summary(), "Played 2 effects:\n  Ghost: 2 via play_effect_by_uuid\n");
}

TEST(EffectLibraryFile, DescribesEveryFetchedEffectInTheServiceForm) {
    const EffectLibrary library = EffectLibrary::FromFile(kLibraryPath);
    for (const char* name : kFetchedEffectNames) {
        const json* stored = library.Find(name);
        // Ends the test on a missing entry, because the pointer is dereferenced next.
        ASSERT_NE(stored, nullptr) << name;
        const EffectDescription description = ReadEffectDescription(*stored);
        // The uuid has to equal the name, since plays by uuid send the effect's name.
        EXPECT_EQ(description.uuid, name);
        EXPECT_FALSE(description.tracks.empty()) << name;
        for (const EffectTrack& track : description.tracks) {
            for (const int32_t index : track.motorIndices) {
                EXPECT_TRUE(IsValidMotorIndex(index)) << name << " " << index;
            }
        }
    }
}

TEST(EffectLibraryFile, LeftAndRightVariantsMirrorEachOther) {
    const EffectLibrary library = EffectLibrary::FromFile(kLibraryPath);
    const auto mirrored = [](int32_t index) {
        const int32_t base = index >= 100 ? 100 : 0;
        // Keeps the grid and the row and flips the column. For 104 the offset is 4, the division
        // keeps the row start 4 and column 0 becomes 3, giving 107.
        return base + (index - base) / 4 * 4 + (3 - (index - base) % 4);
    };
    size_t pairs = 0;
    for (const std::string& name : library.Names()) {
        // The length is tested first because size() - 5 would wrap around for shorter names.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, "Right") != 0) {
            continue;
        }
        const json* left = library.Find(name.substr(0, name.size() - 5) + "Left");
        if (left == nullptr) {
            continue;
        }
        ++pairs;
        EffectDescription right = ReadEffectDescription(*library.Find(name));
        const EffectDescription leftDescription = ReadEffectDescription(*left);
        // Must hold before the loop below uses one index for both lists.
        ASSERT_EQ(right.tracks.size(), leftDescription.tracks.size()) << name;
        for (size_t t = 0; t < right.tracks.size(); ++t) {
            for (int32_t& index : right.tracks[t].motorIndices) {
                index = mirrored(index);
            }
            // After mirroring, tracks are compared position by position, so both variants must
            // list them in the same order.
            EXPECT_EQ(right.tracks[t], leftDescription.tracks[t]) << name;
        }
    }
    // Without a minimum the test would pass even if no pair had been found and compared.
    EXPECT_GE(pairs, 20u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
