/*
 * Checks how an effect description is read from the service's JSON, how it is written for sending,
 * and which motor numbers count as valid. The read tests start from one well-formed document,
 * change a key or value, and look at the resulting structure or the EffectReadError. The write
 * tests go the other way: SerializeEffectDescription produces the text that is sent, and
 * WriteEffectDescription from the testing namespace builds the same content as a JSON value to
 * compare it with. The two forms differ in key names and value types, so written text is not valid
 * input for the reader. Cases share no state, since each builds its own document or structure.
 */
#include "link/effect_description.h"
#include "link/effect_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/effect_json_oracle.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using testing::WriteEffectDescription;
using testing::WriteEffectTrack;

// A track in the read form with every key present under its own name.
json ReadFormTrack() {
    // The five numbers all differ, so a reader that mixes up two keys, such as start_time and
    // end_time, fails a comparison. In this form booleans and enumerations are texts: "True" here
    // is a string, not a JSON boolean.
    return json::parse(R"({
        "once": "True", "stop_name": "halt", "action_type": "Electrical",
        "intensity_mode": "FadeInAndOut", "interval": 10, "start_time": 20, "end_time": 30,
        "start_intensity": 40, "end_intensity": 50, "index": [0, 5, 119]
    })");
}

// Name and uuid differ on purpose, so reading one into the other shows up. Each call returns a
// fresh document, which callers are free to spoil.
json ReadFormDescription() {
    json description = json::parse(R"({"keep": "True", "name": "Bite", "uuid": "BiteUuid"})");
    description["tracks"] = json::array({ReadFormTrack()});
    return description;
}

TEST(EffectDescriptionRead, ReadsEveryFieldOfTheServiceForm) {
    const EffectDescription description = ReadEffectDescription(ReadFormDescription());
    EXPECT_TRUE(description.keep);
    EXPECT_EQ(description.name, "Bite");
    EXPECT_EQ(description.uuid, "BiteUuid");
    // Fatal rather than EXPECT, because the next line indexes tracks[0], which must exist.
    ASSERT_EQ(description.tracks.size(), 1u);
    const EffectTrack& track = description.tracks[0];
    EXPECT_TRUE(track.once);
    EXPECT_EQ(track.stopName, "halt");
    EXPECT_EQ(track.actionType, ActionType::Electrical);
    EXPECT_EQ(track.intensityMode, IntensityMode::FadeInAndOut);
    EXPECT_EQ(track.interval, 10);
    EXPECT_EQ(track.startTime, 20);
    EXPECT_EQ(track.endTime, 30);
    EXPECT_EQ(track.startIntensity, 40);
    EXPECT_EQ(track.endIntensity, 50);
    EXPECT_EQ(track.motorIndices, (std::vector<int32_t>{0, 5, 119}));
}

TEST(EffectDescriptionRead, NewValuesHaveTheirDefaults) {
    const EffectDescription description;
    EXPECT_TRUE(description.name.empty());
    EXPECT_TRUE(description.uuid.empty());
    EXPECT_TRUE(description.tracks.empty());
    EXPECT_FALSE(description.keep);
    EXPECT_FALSE(EffectTrack{}.once);
}

TEST(EffectDescriptionRead, KeysFallBackToTheirCapitalisedForm) {
    json description = ReadFormDescription();
    // The two lists have different lengths, so the size tells which key was read: "tracks" holds
    // one track, "Tracks" none.
    description["Tracks"] = json::array();  // both present: the lower-case key wins
    EXPECT_EQ(ReadEffectDescription(description).tracks.size(), 1u);

    description.erase("tracks");  // only the capitalised one left
    EXPECT_TRUE(ReadEffectDescription(description).tracks.empty());

    json capitalised = json::object();
    // Kept in a named variable because items() only refers to the object it walks; calling it on
    // the returned temporary would leave the loop with a dangling reference.
    const json lowerCase = ReadFormDescription();
    for (const auto& [key, value] : lowerCase.items()) {
        std::string upper = key;
        // Plain ASCII arithmetic, valid because every top-level key starts with a letter from a to
        // z: for "keep", 'k' - 'a' is 10 and 'A' + 10 is 'K'.
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        capitalised[upper] = value;
    }
    // The fallback is decided key by key: the other keys of this track stay lower-case while one
    // is capitalised. The new value "capital" differs from the original "halt", so it proves which
    // entry was read.
    capitalised["Tracks"][0].erase("stop_name");
    capitalised["Tracks"][0]["Stop_name"] = "capital";
    const EffectDescription read = ReadEffectDescription(capitalised);
    EXPECT_EQ(read.name, "Bite");
    EXPECT_TRUE(read.keep);
    EXPECT_EQ(read.tracks.at(0).stopName, "capital");

    // Only the first character is turned: an all-capital key is not found.
    json shouted = ReadFormDescription();
    shouted.erase("name");
    shouted["NAME"] = "Bite";
    EXPECT_THROW(ReadEffectDescription(shouted), EffectReadError);
}

// Only the exact text "True" is true; other texts, even an empty one, read as false without an
// error. Numbers lose their fraction towards zero, and a JSON boolean given for a number counts as
// 1 or 0.
TEST(EffectDescriptionRead, BooleanTextsAndNumbers) {
    struct Case {
        const char* key;
        json value;
        bool once;
        int32_t interval;
    };
    // Each row changes one key, so the other column holds the value from ReadFormTrack: once true
    // or interval 10. 2147483647.5 is accepted because the range applies to the truncated value,
    // which still fits. The lowest value is spelled -2147483647 - 1 to keep the expression within
    // int, since 2147483648 does not fit there.
    const std::vector<Case> cases = {
        {"once", "True", true, 10},
        {"once", "true", false, 10},
        {"once", "TRUE", false, 10},
        {"once", "", false, 10},
        {"interval", 2.9, true, 2},
        {"interval", -2.9, true, -2},
        {"interval", true, true, 1},
        {"interval", false, true, 0},
        {"interval", -7, true, -7},
        {"interval", 2147483647, true, 2147483647},
        {"interval", 2147483647.5, true, 2147483647},
        {"interval", -2147483648, true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        json track = ReadFormTrack();
        track[c.key] = c.value;
        const EffectTrack read = ReadEffectTrack(track);
        EXPECT_EQ(read.once, c.once) << c.key << " = " << c.value.dump();
        EXPECT_EQ(read.interval, c.interval) << c.key << " = " << c.value.dump();
    }

    json track = ReadFormTrack();
    // List elements follow the same number rules as single fields, so -0.5 becomes 0. Reading does
    // not check that a motor exists: 300 is kept although IsValidMotorIndex accepts nothing above
    // 119.
    track["index"] = json::parse("[1.9, true, false, -0.5, 300]");
    EXPECT_EQ(ReadEffectTrack(track).motorIndices, (std::vector<int32_t>{1, 1, 0, 0, 300}));
}

// Matching is case-sensitive, and an unknown text is not an error: it falls back to Shake or
// Const. A misspelt "STOP" therefore reads as a Shake track.
TEST(EffectDescriptionRead, EnumerationTextsAreExactAndUnknownOnesDefault) {
    EXPECT_EQ(ParseActionType("Shake"), ActionType::Shake);
    EXPECT_EQ(ParseActionType("Electrical"), ActionType::Electrical);
    EXPECT_EQ(ParseActionType("Stop"), ActionType::Stop);
    EXPECT_EQ(ParseActionType("electrical"), ActionType::Shake);
    EXPECT_EQ(ParseActionType("STOP"), ActionType::Shake);
    EXPECT_EQ(ParseActionType(""), ActionType::Shake);
    EXPECT_EQ(ParseIntensityMode("Const"), IntensityMode::Const);
    EXPECT_EQ(ParseIntensityMode("Fade"), IntensityMode::Fade);
    EXPECT_EQ(ParseIntensityMode("FadeInAndOut"), IntensityMode::FadeInAndOut);
    EXPECT_EQ(ParseIntensityMode("fade"), IntensityMode::Const);
    EXPECT_EQ(ParseIntensityMode("Linear"), IntensityMode::Const);
}

TEST(EffectDescriptionRead, MalformedValuesFailWithTheKeyNamed) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        const char* named;  // a word the error text must contain
    };
    // Key and value are captured by copy because the returned function runs later, from the case
    // table, when these parameters no longer exist.
    const auto track = [](const char* key, json value) {
        return [key, value](json& d) { d["tracks"][0][key] = value; };
    };
    const auto top = [](const char* key, json value) {
        return [key, value](json& d) { d[key] = value; };
    };
    // Unlike unknown enumeration texts, wrong types and missing keys are errors. The three range
    // cases cover different ways to overflow: 4294967296 is 2^32 and would become a
    // harmless-looking 0 if cut to 32 bits, 3000000000 fits 32 bits only without a sign, and 1e20
    // exceeds even 64 bits. A document that is not an object must fail with "keep" in its message.
    const std::vector<Case> cases = {
        {"not an object", [](json& d) { d = json::array(); }, "keep"},
        {"keep missing", [](json& d) { d.erase("keep"); }, "keep"},
        {"uuid missing", [](json& d) { d.erase("uuid"); }, "uuid"},
        {"tracks missing", [](json& d) { d.erase("tracks"); }, "tracks"},
        {"keep a boolean", top("keep", true), "keep"},
        {"name a number", top("name", 3), "name"},
        {"uuid null", top("uuid", nullptr), "uuid"},
        {"tracks an object", top("tracks", json::object()), "tracks"},
        {"a track a string", top("tracks", json::array({"x"})), "track"},
        {"once a boolean", track("once", true), "once"},
        {"stop_name a number", track("stop_name", 1), "stop_name"},
        {"action_type a number", track("action_type", 1), "action_type"},
        {"intensity_mode null", track("intensity_mode", nullptr), "intensity_mode"},
        {"interval a string", track("interval", "5"), "interval"},
        {"start_time null", track("start_time", nullptr), "start_time"},
        {"end_time an array", track("end_time", json::array()), "end_time"},
        {"start_intensity an object", track("start_intensity", json::object()), "start_intensity"},
        {"end_intensity a string", track("end_intensity", "x"), "end_intensity"},
        {"index a number", track("index", 3), "index"},
        {"index element a string", track("index", json::array({1, "2"})), "index"},
        {"end_time beyond 32 bits", track("end_time", 4294967296LL), "end_time"},
        {"interval huge float", track("interval", 1e20), "interval"},
        {"interval huge unsigned", track("interval", 3000000000ULL), "interval"},
        {"track key missing", [](json& d) { d["tracks"][0].erase("end_intensity"); },
         "end_intensity"},
    };
    // Each case spoils its own copy, so one defect is tested at a time. A read that succeeds is
    // recorded without stopping the loop, while an exception of another type escapes the catch and
    // fails the whole test.
    for (const Case& c : cases) {
        json description = ReadFormDescription();
        c.spoil(description);
        try {
            ReadEffectDescription(description);
            ADD_FAILURE() << c.what << ": read without error";
        } catch (const EffectReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

TEST(EffectDescriptionRead, SizeIsBoundedAtTheLimitsAndRefusedPastThem) {
    // Builds tracks × indicesEach motor indices in total. They are all the same motor, 5, so
    // repeated indices have to count towards the bound.
    const auto withTracks = [](size_t tracks, size_t indicesEach) {
        json description = ReadFormDescription();
        json track = ReadFormTrack();
        track["index"] = std::vector<int>(indicesEach, 5);
        description["tracks"] = json::array();
        for (size_t i = 0; i < tracks; ++i) {
            description["tracks"].push_back(track);
        }
        return description;
    };
    // Both branches of the conditional are references into the document, so the assignment changes
    // it in place. The filler is a one-byte character, which makes the length equal to the byte
    // count that the limit is expressed in.
    const auto withText = [](const char* key, size_t length, bool inTrack) {
        json description = ReadFormDescription();
        (inTrack ? description["tracks"][0] : description)[key] = std::string(length, 'n');
        return description;
    };
    // Each limit is tried at its exact value and just above it, so an off-by-one comparison fails
    // one of the pair. The index bound covers the description as a whole:
    // kMaxMotorIndicesPerDescription / 16 + 1 tracks of 16 indices exceed it, although each track
    // alone is small.
    const struct {
        const char* what;
        json description;
        bool readable;
    } cases[] = {
        {"tracks at the bound", withTracks(kMaxTracksPerDescription, 1), true},
        {"one track too many", withTracks(kMaxTracksPerDescription + 1, 1), false},
        {"indices at the bound in one track", withTracks(1, kMaxMotorIndicesPerDescription), true},
        {"one index too many in one track", withTracks(1, kMaxMotorIndicesPerDescription + 1),
         false},
        {"indices at the bound over tracks", withTracks(16, kMaxMotorIndicesPerDescription / 16),
         true},
        {"one index too many over tracks", withTracks(kMaxMotorIndicesPerDescription / 16 + 1, 16),
         false},
        {"name at the bound", withText("name", kMaxDescriptionTextBytes, false), true},
        {"name too long", withText("name", kMaxDescriptionTextBytes + 1, false), false},
        {"uuid too long", withText("uuid", kMaxDescriptionTextBytes + 1, false), false},
        {"stop name at the bound", withText("stop_name", kMaxDescriptionTextBytes, true), true},
        {"stop name too long", withText("stop_name", kMaxDescriptionTextBytes + 1, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readable) {
            EXPECT_NO_THROW(ReadEffectDescription(c.description));
        } else {
            EXPECT_THROW(ReadEffectDescription(c.description), EffectReadError);
        }
    }
}

// The send form is not the read form: keep and once are JSON booleans, enumerations are numbers
// (Electrical is 1, FadeInAndOut is 2), and the keys tracks and stop_name become trackList and
// stopName. ReadEffectDescription would refuse this text, if only because keep is no longer a
// string.
TEST(EffectDescriptionWrite, WritesTheSendFormExactly) {
    EffectDescription description;
    description.name = "Bite";
    description.uuid = "Bite";
    description.keep = true;
    EffectTrack track;
    track.actionType = ActionType::Electrical;
    track.intensityMode = IntensityMode::FadeInAndOut;
    track.once = true;
    track.stopName = "halt";
    track.interval = 1;
    track.startTime = 2;
    track.endTime = 3;
    track.startIntensity = 4;
    track.endIntensity = 5;
    track.motorIndices = {0, 100};
    // The default track shows that zero, false and empty members are still written out, including
    // an empty index list.
    description.tracks = {track, EffectTrack{}};

    EXPECT_EQ(SerializeEffectDescription(description),
              R"({"keep":true,"name":"Bite","trackList":[)"
              R"({"action_type":1,"end_intensity":5,"end_time":3,"index":[0,100],)"
              R"("intensity_mode":2,"interval":1,"once":true,"start_intensity":4,"start_time":2,)"
              R"("stopName":"halt"},)"
              R"({"action_type":0,"end_intensity":0,"end_time":0,"index":[],)"
              R"("intensity_mode":0,"interval":0,"once":false,"start_intensity":0,"start_time":0,)"
              R"("stopName":""}],"uuid":"Bite"})");
}

// An empty track list is left out altogether, not sent as [], unlike a track's empty index list.
TEST(EffectDescriptionWrite, EmptyDescriptionHasNoTrackList) {
    const json written = WriteEffectDescription(EffectDescription{});
    EXPECT_EQ(written.size(), 3u);
    EXPECT_FALSE(written.contains("trackList"));
    EXPECT_EQ(written.dump(), R"({"keep":false,"name":"","uuid":""})");
}

// The order is that of the key bytes, which is how the JSON library's default object sorts.
// "start_time" precedes "stopName" because 'a' is below 'o' at the third character.
TEST(EffectDescriptionWrite, TrackMembersComeInByteOrder) {
    const json written = WriteEffectTrack(EffectTrack{});
    std::vector<std::string> keys;
    for (const auto& item : written.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"action_type", "end_intensity", "end_time", "index",
                                              "intensity_mode", "interval", "once",
                                              "start_intensity", "start_time", "stopName"}));
}

TEST(EffectDescriptionWrite, Utf8IsWrittenUnescapedAndInvalidUtf8Fails) {
    EffectDescription description;
    description.name = "Fl\xC3\xA4mmchen \xE2\x9C\x93";
    EXPECT_EQ(SerializeEffectDescription(description),
              "{\"keep\":false,\"name\":\"Fl\xC3\xA4mmchen \xE2\x9C\x93\",\"uuid\":\"\"}");

    // A byte that never occurs in UTF-8, a sequence cut short, an overlong slash, and an encoded
    // surrogate.
    const std::vector<std::string> invalid = {"\xFF", "abc\xC3", "\xC0\xAF", "\xED\xA0\x80"};
    for (const std::string& text : invalid) {
        EffectDescription bad;
        bad.uuid = text;
        // The JSON library checks UTF-8 only when it dumps a value, so building the written form
        // has to do its own check to fail this early.
        EXPECT_THROW(WriteEffectDescription(bad), EffectWriteError);
        EffectDescription badTrack;
        badTrack.tracks.emplace_back();
        badTrack.tracks[0].stopName = text;
        EXPECT_THROW(SerializeEffectDescription(badTrack), EffectWriteError);
    }
}

// Follows one document through both forms: the text "True" comes out as the boolean true, and
// stop_name reappears as stopName.
TEST(EffectDescriptionWrite, ReadThenWrittenKeepsEveryValue) {
    const EffectDescription read = ReadEffectDescription(ReadFormDescription());
    const json written = WriteEffectDescription(read);
    EXPECT_EQ(written["uuid"], "BiteUuid");
    EXPECT_EQ(written["keep"], true);
    EXPECT_EQ(written["trackList"][0]["once"], true);
    EXPECT_EQ(written["trackList"][0]["stopName"], "halt");
    EXPECT_EQ(written["trackList"][0]["index"], json::parse("[0,5,119]"));
}

// Fills the five number fields with consecutive values from first: -5 gives interval -5 up to
// endIntensity -1. Being distinct, they expose swapped fields. The sum must not overflow, so first
// may be at most kHighest - 4, the value the extreme case below uses.
EffectTrack FullTrack(ActionType type, IntensityMode mode, bool once, std::string stopName,
                      int32_t first, std::vector<int32_t> motorIndices) {
    EffectTrack track;
    track.actionType = type;
    track.intensityMode = mode;
    track.once = once;
    track.stopName = std::move(stopName);
    track.interval = first;
    track.startTime = first + 1;
    track.endTime = first + 2;
    track.startIntensity = first + 3;
    track.endIntensity = first + 4;
    track.motorIndices = std::move(motorIndices);
    return track;
}

EffectDescription Description(std::string name, std::string uuid, bool keep,
                              std::vector<EffectTrack> tracks) {
    EffectDescription description;
    description.name = std::move(name);
    description.uuid = std::move(uuid);
    description.keep = keep;
    description.tracks = std::move(tracks);
    return description;
}

// The text sent is written directly; it must stay byte for byte what the JSON library makes of
// the written form.
TEST(EffectDescriptionWrite, SentTextMatchesTheJsonLibraryByteForByte) {
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        EffectDescription description;
    };
    // The uuid with a zero byte is built with an explicit length of 7; from the bare literal the
    // string would end after "nul". Enumeration values without a name must still come out as their
    // numbers. The UTF-8 texts include the edges of the encoding: U+0800, the first character
    // needing three bytes, and U+10FFFF, the last one there is.
    const std::vector<Case> cases = {
        {"empty", EffectDescription{}},
        {"kept, no tracks", Description("Bite", "Bite", true, {})},
        {"one default track", Description("Bite", "Bite", false, {EffectTrack{}})},
        {"several tracks",
         Description("MeleeSwordRight", "MeleeSwordRight", true,
                     {FullTrack(ActionType::Shake, IntensityMode::Fade, false, "", 0, {0, 1, 4}),
                      FullTrack(ActionType::Electrical, IntensityMode::FadeInAndOut, true, "halt",
                                50, {0, 100}),
                      FullTrack(ActionType::Stop, IntensityMode::Const, false, "x", 7, {})})},
        {"negative and extreme integers",
         Description(
             "n", "u", false,
             {FullTrack(ActionType::Shake, IntensityMode::Const, true, "s", -5,
                        {kLowest, -1, 0, kHighest}),
              FullTrack(ActionType::Shake, IntensityMode::Const, false, "", kHighest - 4,
                        {kHighest}),
              FullTrack(ActionType::Shake, IntensityMode::Const, false, "", kLowest, {kLowest})})},
        {"enumerations outside their names",
         Description("odd", "odd", false,
                     {FullTrack(static_cast<ActionType>(-3), static_cast<IntensityMode>(kHighest),
                                false, "", 1, {})})},
        {"every escape in every text",
         Description("q\"b\\s/\b\f\n\r\t", std::string("nul\0\x01\x1F\x7F", 7), false,
                     {FullTrack(ActionType::Shake, IntensityMode::Fade, false,
                                "\x0B\x0E \"\\\" \xC3\xA4", 1, {5})})},
        {"multi-byte UTF-8 in every text",
         Description("Fl\xC3\xA4mmchen \xE2\x9C\x93", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true,
                     {FullTrack(ActionType::Electrical, IntensityMode::Fade, true,
                                "\xEF\xBF\xBF\xE0\xA0\x80", 2, {100})})},
    };
    // The library's dump is the reference, so a field added to or renamed in the direct writer
    // needs the same change in WriteEffectDescription, or this comparison fails.
    for (const Case& c : cases) {
        EXPECT_EQ(SerializeEffectDescription(c.description),
                  WriteEffectDescription(c.description).dump())
            << c.what;
    }
}

// Invalid UTF-8 in any text fails the sent text as it fails the written form, naming the same
// text: the name before the uuid before the stop names, whichever comes first in the text.
TEST(EffectDescriptionWrite, InvalidUtf8FailsTheSentTextAsItFailsTheWrittenForm) {
    const std::vector<std::string> invalid = {
        "\xC3",              // cut short
        "ab\xE2\x9C",        // cut short after valid text
        "\xC0\xAF",          // overlong
        "\xE0\x80\xAF",      // overlong in three bytes
        "\x80",              // lone continuation byte
        "x\xBFy",            // continuation byte between ASCII
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",
    };
    // Turns the outcome into a text so that both writers can be compared by message. Only
    // EffectWriteError is caught; any other exception fails the test.
    const auto failure = [](const std::function<void()>& write) -> std::string {
        try {
            write();
        } catch (const EffectWriteError& error) {
            return error.what();
        }
        return "no error";
    };
    for (const std::string& text : invalid) {
        // The stop name under test goes into the second track, so a writer that checks only the
        // first one is caught.
        const auto withTwoTracks = [&text](std::string name, std::string uuid, std::string stop) {
            return Description(std::move(name), std::move(uuid), false,
                               {EffectTrack{}, FullTrack(ActionType::Shake, IntensityMode::Const,
                                                         false, std::move(stop), 1, {1})});
        };
        // The fifth case pins the order of checks: uuid and stop name are both bad, and trackList
        // sorts before uuid in the text, yet the error must name the uuid. A writer that validates
        // each text as it emits it would name the stop name instead.
        const std::vector<EffectDescription> bad = {
            withTwoTracks(text, "u", "s"),  withTwoTracks("n", text, "s"),
            withTwoTracks("n", "u", text),  withTwoTracks(text, text, text),
            withTwoTracks("n", text, text), Description("n", text, false, {}),
        };
        for (size_t i = 0; i < bad.size(); ++i) {
            const std::string expected =
                failure([&] { (void)WriteEffectDescription(bad[i]).dump(); });
            // Without this line, two writers that both accepted the bad text would return "no
            // error" and compare equal.
            EXPECT_NE(expected, "no error");
            EXPECT_EQ(failure([&] { (void)SerializeEffectDescription(bad[i]); }), expected)
                << "case " << i;
        }
    }
}

// Valid numbers are 0 to 19 and 100 to 119. The cases sit on both sides of each edge, plus 50 from
// the gap between the grids and -100, which a check that ignored the sign would let through.
TEST(MotorIndex, ValidExactlyOnTheTwoGrids) {
    struct Case {
        int32_t index;
        bool valid;
    };
    const std::vector<Case> cases = {{-1, false}, {0, true},    {19, true},  {20, false},
                                     {99, false}, {100, true},  {119, true}, {120, false},
                                     {50, false}, {-100, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidMotorIndex(c.index), c.valid) << c.index;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
