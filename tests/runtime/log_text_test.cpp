// Texts from outside, made safe for a log line or a terminal.

#include "runtime/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace SkyrimVR_Korvane {
namespace {

TEST(EscapeControlCharacters, EscapesControlsAndKeepsPrintableText) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"MeleeSwordRight", "MeleeSwordRight"},
        {"", ""},
        {"a\nb", "a\\nb"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[2J", "\\x1b[2J"},
        {"del\x7f", "del\\x7f"},
        {"\xC2\x9B"
         "31m",
         "\\u009b31m"},  // a C1 control introducing a sequence
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x89", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x89"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},              // first printable code point past C1
        {"stray\x9B", "stray\\x9b"},                   // not UTF-8 at all
        {"\xC3", "\\xc3"},                             // cut short
        {"\xC0\xAF", "\\xc0\\xaf"},                    // overlong
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"back\\slash %s", "back\\slash %s"},          // printable, left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapeControlCharacters(c.text), c.escaped);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
