// The player's settings file: each key read, each bad value and bad line named with the file,
// its line and its key and the default used, files that cannot or must not be read, and the
// shipped file giving exactly the design's values.

#include "runtime/player_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using Lines = std::vector<std::string>;

const std::string kShippedFile = std::string(KORVANE_SOURCE_DIR) + "/plugin/SkyrimVR_Korvane.ini";

SettingsReading Read(const std::string& text) {
    return ReadPlayerSettingsText(text, "SkyrimVR_Korvane.ini");
}

PlayerSettings With(const std::function<void(PlayerSettings&)>& change) {
    PlayerSettings settings;
    change(settings);
    return settings;
}

TEST(PlayerSettings, EveryFeatureHasItsOwnRowKeyAndTheDesignTurnsEveryOneOn) {
    for (size_t i = 0; i < kFeltFeatureCount; ++i) {
        EXPECT_EQ(static_cast<size_t>(kFeltFeatureRows[i].feature), i);
        EXPECT_TRUE(kFeltFeatureRows[i].enabledByDefault);
        for (size_t j = 0; j < i; ++j) {
            EXPECT_STRNE(kFeltFeatureRows[i].key, kFeltFeatureRows[j].key);
        }
    }
    const PlayerSettings design;
    for (const FeltFeatureRow& row : kFeltFeatureRows) {
        EXPECT_TRUE(design.Enabled(row.feature)) << row.key;
        EXPECT_EQ(design.ScaleOf(row.feature), 1.0) << row.key;
    }
    EXPECT_FALSE(design.reconnect);
    EXPECT_EQ(design.ReconnectIntervalMilliseconds(), 5000);
}

TEST(PlayerSettings, TheShippedFileEmptyFilesAndCommentsGiveTheDesignWithoutALine) {
    const SettingsReading shipped = ReadPlayerSettingsFile(kShippedFile);
    EXPECT_TRUE(shipped.fileFound);
    EXPECT_EQ(shipped.problems, Lines{});
    EXPECT_EQ(shipped.settings, PlayerSettings{});
    for (const std::string text :
         {"", "\n\n", "; only a comment\n# and another\n", "\xEF\xBB\xBF[Features]\r\n"}) {
        const SettingsReading reading = Read(text);
        EXPECT_EQ(reading.problems, Lines{}) << text;
        EXPECT_EQ(reading.settings, PlayerSettings{}) << text;
    }
}

// Every key sets what it names and nothing else; sections and keys match in any case, values
// take the usual spellings of a boolean, and a key given twice takes its last value.
TEST(PlayerSettings, EachKeySetsWhatItNames) {
    struct Case {
        std::string text;
        PlayerSettings expected;
    };
    std::vector<Case> cases;
    for (const FeltFeatureRow& row : kFeltFeatureRows) {
        cases.push_back(
            {std::string("[Features]\n") + row.key + " = false\n", With([&](PlayerSettings& s) {
                 s.featureEnabled[static_cast<size_t>(row.feature)] = false;
             })});
    }
    for (size_t kind = 0; kind < kIntensityKindCount; ++kind) {
        cases.push_back({std::string("[Intensity]\n") + kIntensityKindKeys[kind] + " = 0.5\n",
                         With([&](PlayerSettings& s) { s.kindScale[kind] = 0.5; })});
    }
    cases.push_back(
        {"[Intensity]\nOverall=2\n", With([](PlayerSettings& s) { s.overallScale = 2.0; })});
    cases.push_back(
        {"[Link]\nReconnect = true\nReconnectIntervalSeconds = 2.5\n", With([](PlayerSettings& s) {
             s.reconnect = true;
             s.reconnectSeconds = 2.5;
         })});
    cases.push_back({"[features]\nHEARTBEAT = Off\ndoors = no\nBow = 0\nDragons = FALSE\n",
                     With([](PlayerSettings& s) {
                         for (FeltFeature off : {FeltFeature::kHeartbeat, FeltFeature::kDoors,
                                                 FeltFeature::kBow, FeltFeature::kDragons}) {
                             s.featureEnabled[static_cast<size_t>(off)] = false;
                         }
                     })});
    cases.push_back({"[Features]\nHeartbeat = false\nHeartbeat = yes\n", PlayerSettings{}});
    cases.push_back(
        {"[Features]\nHeartbeat = false ; it wakes the baby\nDoors = false\t# too loud\n",
         With([](PlayerSettings& s) {
             s.featureEnabled[static_cast<size_t>(FeltFeature::kHeartbeat)] = false;
             s.featureEnabled[static_cast<size_t>(FeltFeature::kDoors)] = false;
         })});
    cases.push_back({"[Intensity]\nBlows = 0\nOverall = 2.0\n", With([](PlayerSettings& s) {
                         s.kindScale[0] = 0.0;
                         s.overallScale = 2.0;
                     })});
    for (const Case& c : cases) {
        const SettingsReading reading = Read(c.text);
        EXPECT_EQ(reading.problems, Lines{}) << c.text;
        EXPECT_EQ(reading.settings, c.expected) << c.text;
    }
}

TEST(PlayerSettings, AFeaturesScaleIsOverallTimesItsKind) {
    const PlayerSettings settings =
        Read("[Intensity]\nOverall = 0.5\nBlows = 1.5\nLastingStates = 0\n").settings;
    EXPECT_DOUBLE_EQ(settings.ScaleOf(FeltFeature::kBlows), 0.75);
    EXPECT_DOUBLE_EQ(settings.ScaleOf(FeltFeature::kHeartbeat), 0.0);
    EXPECT_DOUBLE_EQ(settings.ScaleOf(FeltFeature::kShouts), 0.5);
    for (const FeltFeatureRow& row : kFeltFeatureRows) {
        EXPECT_DOUBLE_EQ(settings.ScaleOf(row.feature),
                         0.5 * settings.kindScale[static_cast<size_t>(row.kind)]);
    }
}

// One line per thing that cannot be used, naming the file, the line and the key and the default
// used; the rest of the file still counts.
TEST(PlayerSettings, EachBadInputIsOneLineAndTheDefaultIsUsed) {
    struct Case {
        std::string text;
        Lines problems;
        PlayerSettings expected;
    };
    const std::string at = "Settings file \"SkyrimVR_Korvane.ini\" line ";
    const PlayerSettings design;
    const std::vector<Case> cases = {
        {"[Features]\nHeartbeat = maybe\n",
         {at + "2: [Features] Heartbeat = \"maybe\" is not true or false; using true."},
         design},
        {"[Features]\nHeartbeat =\n",
         {at + "2: [Features] Heartbeat = \"\" is not true or false; using true."},
         design},
        {"[Intensity]\nBlows = loud\n",
         {at + "2: [Intensity] Blows = \"loud\" is not a number; using 1.0."},
         design},
        {"[Intensity]\nOverall = 1,5\n",
         {at + "2: [Intensity] Overall = \"1,5\" is not a number; using 1.0."},
         design},
        {"[Intensity]\nOverall = nan\n",
         {at + "2: [Intensity] Overall = \"nan\" is not a number; using 1.0."},
         design},
        {"[Intensity]\n\nWorldAround = 2.5\n",
         {at + "3: [Intensity] WorldAround = \"2.5\" is out of range 0.0 to 2.0; using 1.0."},
         design},
        {"[Intensity]\nOwnActions = -0.1\n",
         {at + "2: [Intensity] OwnActions = \"-0.1\" is out of range 0.0 to 2.0; using 1.0."},
         design},
        {"[Link]\nReconnect = sometimes\nReconnectIntervalSeconds = 0.2\n",
         {at + "2: [Link] Reconnect = \"sometimes\" is not true or false; using false.",
          at + "3: [Link] ReconnectIntervalSeconds = \"0.2\" is out of range 1.0 to 3600.0; "
               "using 5.0."},
         design},
        {"[Sound]\nVolume = 3\n[Features]\nDoors = false\n",
         {at + "1: unknown section [Sound]; its keys are ignored."},
         With([](PlayerSettings& s) { s.featureEnabled[8] = false; })},
        {"[Features]\nHeartBeats = false\nRiding = false\n",
         {at + "2: unknown key HeartBeats in [Features]; ignored."},
         With([](PlayerSettings& s) { s.featureEnabled[14] = false; })},
        {"Heartbeat = false\n",
         {at + "1: key Heartbeat stands before any section; ignored."},
         design},
        {"[Features]\nHeartbeat false\n",
         {at + "2: \"Heartbeat false\" is not a key = value line; ignored."},
         design},
        // Named in the order of the lines, whatever is wrong with each.
        {"[Intensity]\nBlows = x\n[Sound]\n",
         {at + "2: [Intensity] Blows = \"x\" is not a number; using 1.0.",
          at + "3: unknown section [Sound]; its keys are ignored."},
         design},
        // A bad value after a good one: the default, not the earlier value.
        {"[Intensity]\nBlows = 0.5\nBlows = x\n",
         {at + "3: [Intensity] Blows = \"x\" is not a number; using 1.0."},
         design},
        // What a line quotes is cut short and its control characters escaped.
        {"[Features]\nHeartbeat = " + std::string(100, 'a') + "\x1b[31m\n",
         {at + "2: [Features] Heartbeat = \"" + std::string(64, 'a') +
          "...\" is not true or false; using true."},
         design},
        {"[Feat\x1b]\n", {at + "1: unknown section [Feat\\x1b]; its keys are ignored."}, design},
    };
    for (const Case& c : cases) {
        const SettingsReading reading = Read(c.text);
        EXPECT_EQ(reading.problems, c.problems) << c.text;
        EXPECT_EQ(reading.settings, c.expected) << c.text;
    }
}

class SettingsFiles : public ::testing::Test {
protected:
    std::string folder = testing::MakeTemporaryFolder("korvane-settings");

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(SettingsFiles, AMissingFileIsTheDesignAndNoLine) {
    const SettingsReading reading = ReadPlayerSettingsFile(folder + "/SkyrimVR_Korvane.ini");
    EXPECT_FALSE(reading.fileFound);
    EXPECT_EQ(reading.problems, Lines{});
    EXPECT_EQ(reading.settings, PlayerSettings{});
}

TEST_F(SettingsFiles, AFileIsReadAndNamedByItsPath) {
    const std::string path = Write("mine.ini", "[Features]\nHeartbeat = false\nFoo = 1\n");
    const SettingsReading reading = ReadPlayerSettingsFile(path);
    EXPECT_TRUE(reading.fileFound);
    EXPECT_FALSE(reading.settings.Enabled(FeltFeature::kHeartbeat));
    EXPECT_EQ(reading.problems, Lines{"Settings file \"" + path +
                                      "\" line 3: unknown key Foo in [Features]; ignored."});
}

TEST_F(SettingsFiles, AFolderInPlaceOfTheFileCannotBeRead) {
    const std::string path = folder + "/SkyrimVR_Korvane.ini";
    std::filesystem::create_directory(path);
    const SettingsReading reading = ReadPlayerSettingsFile(path);
    EXPECT_EQ(reading.problems,
              Lines{"Settings file \"" + path + "\" cannot be read; using the defaults."});
    EXPECT_EQ(reading.settings, PlayerSettings{});
}

TEST_F(SettingsFiles, AFileOfManyMegabytesIsNotReadAtAll) {
    // Valid settings all the way, so only its size can keep it from counting.
    std::string text = "[Features]\nHeartbeat = false\n";
    while (text.size() < (size_t{8} << 20)) {
        text += "; padding padding padding padding padding padding padding padding padding\n";
    }
    const std::string path = Write("big.ini", text);
    const SettingsReading reading = ReadPlayerSettingsFile(path);
    EXPECT_EQ(reading.problems,
              Lines{"Settings file \"" + path +
                    "\" is larger than 65536 bytes, too large for a settings file; not read, "
                    "using the defaults."});
    EXPECT_EQ(reading.settings, PlayerSettings{});
    // Right at the bound it is still a settings file.
    text.resize(kMaxSettingsFileBytes);
    text.back() = '\n';
    EXPECT_EQ(ReadPlayerSettingsFile(Write("edge.ini", text)).problems, Lines{});
}

TEST_F(SettingsFiles, BinaryGarbageIsNamedLineByLineAndNeverStopsTheRead) {
    std::string text = "[Intensity]\nBlows = 0.5\n";
    text += std::string("\0\x01\xff\xfe=\x80\n", 7);
    text += "\xff\xff\xff\n";
    const SettingsReading reading = ReadPlayerSettingsFile(Write("garbage.ini", text));
    EXPECT_EQ(reading.settings.kindScale[0], 0.5);
    EXPECT_EQ(reading.problems.size(), 2u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
