#include "link/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;

// What the JSON library writes for `text` as a string value, or nullopt when it refuses it.
std::optional<std::string> LibraryText(const std::string& text) {
    try {
        return json(text).dump();
    } catch (const json::type_error&) {
        return std::nullopt;
    }
}

// What AppendJsonString writes after a prefix that must stay, or nullopt when it refuses.
std::optional<std::string> DirectText(const std::string& text) {
    std::string out = "prefix";
    if (!AppendJsonString(out, text)) {
        return std::nullopt;
    }
    EXPECT_EQ(out.substr(0, 6), "prefix");
    return out.substr(6);
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        shown += hex;
    }
    return shown;
}

TEST(JsonText, StringsAreWrittenExactlyAsTheLibraryWritesThem) {
    struct Case {
        std::string text;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"MeleeSwordRight", R"("MeleeSwordRight")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\path\\", R"("C:\\path\\")"},
        {"/slash/", R"("/slash/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01\x0B\x0E\x1A\x1F", R"("\u0001\u000b\u000e\u001a\u001f")"},
        {"a\x7F"
         "b",
         "\"a\x7F"
         "b\""},
        {"Fl\xC3\xA4mmchen", "\"Fl\xC3\xA4mmchen\""},
        {"\xC2\x80\xDF\xBF", "\"\xC2\x80\xDF\xBF\""},
        {"\xE0\xA0\x80\xE2\x9C\x93\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         "\"\xE0\xA0\x80\xE2\x9C\x93\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\""},
        {"\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF",
         "\"\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF\""},
        {"\xE2\x9C\x93\n\"\\\x1F\xF0\x9F\x98\x80",
         "\"\xE2\x9C\x93\\n\\\"\\\\\\u001f\xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectText(c.text), c.written) << Printable(c.text);
        EXPECT_EQ(DirectText(c.text), LibraryText(c.text)) << Printable(c.text);
    }
}

TEST(JsonText, InvalidUtf8IsRefusedLikeTheLibraryRefusesIt) {
    const std::vector<std::string> invalid = {
        "\x80",                      // lone continuation byte
        "ab\xBF",                    // continuation byte after ASCII
        "\xC3",                      // two-byte sequence cut short at the end
        "\xC3(",                     // ... and followed by ASCII
        "\xE2\x9C",                  // three-byte sequence cut short
        "\xF0\x9F\x98",              // four-byte sequence cut short
        "\xF0\x9F\x98z",             // ... and followed by ASCII
        "\xC0\xAF",                  // overlong "/"
        "\xC1\xBF",                  // overlong DEL
        "\xE0\x80\xAF",              // overlong in three bytes
        "\xE0\x9F\xBF",              // last overlong three-byte form
        "\xF0\x80\x80\xAF",          // overlong in four bytes
        "\xF0\x8F\xBF\xBF",          // last overlong four-byte form
        "\xED\xA0\x80",              // high surrogate U+D800
        "\xED\xBF\xBF",              // low surrogate U+DFFF
        "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair written as two characters
        "\xF4\x90\x80\x80",          // past U+10FFFF
        "\xF5\x80\x80\x80",          // lead byte that starts nothing
        "\xF8\x88\x80\x80\x80",      // five-byte form
        "\xFE",
        "\xFF",
        "ok\xE2\x9C\x93then\xFF",  // valid text before the fault
    };
    for (const std::string& text : invalid) {
        EXPECT_EQ(LibraryText(text), std::nullopt) << "the library writes " << Printable(text);
        EXPECT_EQ(DirectText(text), std::nullopt) << Printable(text);
    }
}

// Every text of one or two bytes, between neighbours that keep the decoder honest about where a
// character starts.
TEST(JsonText, EveryOneAndTwoByteTextMatchesTheLibrary) {
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string text = "x";
            text += static_cast<char>(first);
            if (second >= 0) {
                text += static_cast<char>(second);
            }
            text += "y";
            ASSERT_EQ(DirectText(text), LibraryText(text)) << Printable(text);
        }
    }
}

// Three- and four-byte texts: every lead byte from E0 with its continuation bytes at and around
// the edges of the ranges that decide overlong forms, surrogates and the end of Unicode.
TEST(JsonText, ThreeAndFourByteTextsAtTheRangeEdgesMatchTheLibrary) {
    const std::vector<int> edges = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                                    0xA0, 0xBE, 0xBF, 0xC0, 0xC2, 0xE0, 0xF4, 0xFF};
    for (int lead = 0xE0; lead < 256; ++lead) {
        for (const int second : edges) {
            for (const int third : edges) {
                std::string text = {static_cast<char>(lead), static_cast<char>(second),
                                    static_cast<char>(third)};
                ASSERT_EQ(DirectText(text), LibraryText(text)) << Printable(text);
                for (const int fourth : edges) {
                    text.resize(3);
                    text += static_cast<char>(fourth);
                    ASSERT_EQ(DirectText(text), LibraryText(text)) << Printable(text);
                }
            }
        }
    }
}

TEST(JsonText, IntegersAreWrittenAsTheLibraryWritesThem) {
    const std::vector<int64_t> values = {0,
                                         1,
                                         -1,
                                         9,
                                         10,
                                         -10,
                                         119,
                                         std::numeric_limits<int32_t>::max(),
                                         std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int64_t>::max(),
                                         std::numeric_limits<int64_t>::min()};
    for (const int64_t value : values) {
        std::string out = "[";
        AppendJsonInteger(out, value);
        EXPECT_EQ(out, "[" + json(value).dump()) << value;
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
