/*
 * Checks the Base64 encoder and decoder against fixed texts and against each other, with a decoder
 * that takes a few variant spellings and answers std::nullopt to every malformed text listed here.
 */
#include "link/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SkyrimVR_Korvane {
namespace {

struct Vector {
    std::string bytes;
    std::string text;
};

// The test vectors of RFC 4648, section 10.
const std::vector<Vector> kRfcVectors = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesTheRfcVectors) {
    for (const Vector& v : kRfcVectors) {
        EXPECT_EQ(EncodeBase64(v.bytes), v.text) << v.bytes;
    }
}

TEST(Base64, DecodesTheRfcVectors) {
    for (const Vector& v : kRfcVectors) {
        EXPECT_EQ(DecodeBase64(v.text), v.bytes) << v.text;
    }
}

TEST(Base64, UsesTheLastTwoAlphabetCharactersAndEveryByteValue) {
    // The 24 bits split into 111110 111111 111110 111111, the values 62 and 63 twice over, which
    // are written "+" and "/".
    EXPECT_EQ(EncodeBase64("\xFB\xFF\xBF"), "+/+/");
    EXPECT_EQ(EncodeBase64("611670;Skyrim VR"), "NjExNjcwO1NreXJpbSBWUg==");
    std::string allBytes;
    for (int value = 0; value < 256; ++value) {
        allBytes += static_cast<char>(value);
    }
    // 256 bytes make 85 groups of three with one byte over, so the round trip also crosses a
    // padded ending.
    EXPECT_EQ(DecodeBase64(EncodeBase64(allBytes)), allBytes);
}

TEST(Base64, AcceptsTheTolerantVariants) {
    EXPECT_EQ(DecodeBase64("-_-_"), "\xFB\xFF\xBF");
    EXPECT_EQ(DecodeBase64("+_-/"), "\xFB\xFF\xBF");
    // A dot stands for "=" as padding, and the two may be mixed, as in "Zg=." below.
    EXPECT_EQ(DecodeBase64("Zg.."), "f");
    EXPECT_EQ(DecodeBase64("Zm8."), "fo");
    EXPECT_EQ(DecodeBase64("Zg=."), "f");
}

TEST(Base64, RejectsWhatIsNotBase64) {
    // The entry with a zero byte passes its length, 4, because a string built from the bare
    // literal would end at "Zm".
    const std::vector<std::string> rejected = {
        "Zg",        // missing padding
        "Zm9",       // not whole groups
        "Zm9v!A==",  // character outside the alphabet
        "Zm 9v",     // white space
        "Zm9v\n",    // line break
        "Zg==Zm9v",  // padding before the end
        "=Zg=",      // padding first
        "Z===",      // three padding characters
        "Zm=v",      // padding inside a group
        std::string("Zm\0v", 4),
        "{\"a\":1}",
    };
    for (const std::string& text : rejected) {
        EXPECT_EQ(DecodeBase64(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
