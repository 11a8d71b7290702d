// The mod author's page lists the effect names as the build has them: every name of the shipped
// effect library, the names fetched at start in the plugin's order, and only known names in its
// example.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "link/effect_playback.h"
#include "sim/service/effect_library.h"

namespace SkyrimVR_Korvane {
namespace {

std::string ReadPage() {
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/docs/scripting.md", std::ios::binary);
    EXPECT_TRUE(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of the section under `heading`, up to the next heading of its level.
std::string Section(const std::string& page, const std::string& heading) {
    const size_t start = page.find("\n## " + heading);
    if (start == std::string::npos) {
        ADD_FAILURE() << "no section " << heading;
        return "";
    }
    const size_t end = page.find("\n## ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every `Name` in backticks that looks like an effect name (a capital, then letters and digits),
// in order. Read by hand: std::regex trips the compiler's uninitialised-use warning here.
std::vector<std::string> QuotedNames(const std::string& text) {
    std::vector<std::string> names;
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        const bool effectName = !name.empty() &&
                                std::isupper(static_cast<unsigned char>(name[0])) &&
                                std::all_of(name.begin(), name.end(),
                                            [](unsigned char c) { return std::isalnum(c) != 0; });
        if (effectName) {
            names.push_back(name);
        }
        open = close + 1;
    }
    return names;
}

// The number written right after `before` in `text`, or -1.
long NumberAfter(const std::string& text, const std::string& before) {
    const size_t at = text.find(before);
    if (at == std::string::npos) {
        return -1;
    }
    const char* start = text.c_str() + at + before.size();
    char* end = nullptr;
    const long number = std::strtol(start, &end, 10);
    return end == start ? -1 : number;
}

sim::EffectLibrary ShippedLibrary() {
    return sim::EffectLibrary::FromFile(std::string(KORVANE_SOURCE_DIR) +
                                        "/sim/service/effect_library.json");
}

TEST(ScriptingPage, ListsEveryNameOfTheShippedLibraryOnce) {
    const std::string section = Section(ReadPage(), "Every effect name the library knows");
    const sim::EffectLibrary library = ShippedLibrary();
    EXPECT_EQ(QuotedNames(section), library.Names());  // in byte order, each once
    // And the counts the text gives.
    EXPECT_EQ(NumberAfter(section, "It holds "), static_cast<long>(library.Size()));
    EXPECT_EQ(NumberAfter(section, "Of them, "),
              static_cast<long>(library.Size() - std::size(kFetchedEffectNames)));
}

TEST(ScriptingPage, ListsTheNamesFetchedAtStartInThePluginsOrder) {
    const std::vector<std::string> listed =
        QuotedNames(Section(ReadPage(), "The 70 names fetched at start"));
    const std::vector<std::string> fetched(std::begin(kFetchedEffectNames),
                                           std::end(kFetchedEffectNames));
    EXPECT_EQ(listed, fetched);
}

TEST(ScriptingPage, ExampleCallsOnlyNamesTheLibraryKnows) {
    const std::string page = ReadPage();
    const sim::EffectLibrary library = ShippedLibrary();
    const std::string call = "PlayShock(\"";
    size_t calls = 0;
    for (size_t at = page.find(call); at != std::string::npos; at = page.find(call, at + 1)) {
        const size_t start = at + call.size();
        const std::string name = page.substr(start, page.find('"', start) - start);
        EXPECT_NE(library.Find(name), nullptr) << name;
        ++calls;
    }
    EXPECT_GT(calls, 0u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
