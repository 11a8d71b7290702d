/*
 * Checks the encoder and decoder against each other and against two outside measures: one table of
 * known pairs, run in both directions, and a slow bit-by-bit encoder written here. The decoder is
 * then tried on spellings it tolerates and on texts it must refuse. Refusal is an empty optional,
 * which differs from the empty string that empty text decodes to.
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

// A plain reference: the bytes as one bit stream cut into six-bit pieces, then "=" up to a whole
// group of four.
std::string ReferenceBase64(const std::string& bytes) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t bits = bytes.size() * 8;
    std::string text;
    for (size_t start = 0; start < bits; start += 6) {
        int value = 0;
        for (size_t bit = start; bit < start + 6; ++bit) {
            // Bits past the end count as zero, which fills the last piece. "f" is 01100110, so the
            // pieces are 011001 (25, "Z") and 100000 (32, "g"), followed by two "=".
            const bool set =
                bit < bits && ((static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8)) & 1);
            value = value * 2 + (set ? 1 : 0);
        }
        text += kAlphabet[value];
    }
    while (text.size() % 4 != 0) {
        text += '=';
    }
    return text;
}

TEST(Base64, EncodesEveryLengthUpTo64LikeThePlainReference) {
    for (size_t length = 0; length <= 64; ++length) {
        for (const int seed : {0, 0x5A, 0xFF}) {
            std::string bytes;
            for (size_t i = 0; i < length; ++i) {
                // The step 37 is odd, so no byte value repeats within 64 bytes. Lengths 0 to 64
                // cover each remainder modulo three, and so each padding case.
                bytes += static_cast<char>((seed + 37 * i) & 0xFF);
            }
            EXPECT_EQ(EncodeBase64(bytes), ReferenceBase64(bytes))
                << "length " << length << ", seed " << seed;
        }
    }
}

TEST(Base64, DecodesTheRfcVectors) {
    for (const Vector& v : kRfcVectors) {
        EXPECT_EQ(DecodeBase64(v.text), v.bytes) << v.text;
    }
}

TEST(Base64, UsesTheLastTwoAlphabetCharactersAndEveryByteValue) {
    // The three bytes cut into 62, 63, 62, 63, the two highest six-bit values.
    EXPECT_EQ(EncodeBase64("\xFB\xFF\xBF"), "+/+/");
    EXPECT_EQ(EncodeBase64("611670;Skyrim VR"), "NjExNjcwO1NreXJpbSBWUg==");
    std::string allBytes;
    for (int value = 0; value < 256; ++value) {
        allBytes += static_cast<char>(value);
    }
    EXPECT_EQ(DecodeBase64(EncodeBase64(allBytes)), allBytes);
}

TEST(Base64, AcceptsTheTolerantVariants) {
    // "-" stands for 62 and "_" for 63, and both may mix with "+" and "/". A "." is taken as
    // padding, also next to "=".
    EXPECT_EQ(DecodeBase64("-_-_"), "\xFB\xFF\xBF");
    EXPECT_EQ(DecodeBase64("+_-/"), "\xFB\xFF\xBF");
    EXPECT_EQ(DecodeBase64("Zg.."), "f");
    EXPECT_EQ(DecodeBase64("Zm8."), "fo");
    EXPECT_EQ(DecodeBase64("Zg=."), "f");
}

TEST(Base64, RejectsWhatIsNotBase64) {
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
