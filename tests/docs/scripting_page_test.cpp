// The mod author's page lists the effect names as the build has them: every name of the shipped
// effect library, the names fetched at start in the plugin's order, and only known names in its
// example.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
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

// Every `Name` in backticks that looks like an effect name, in order.
std::vector<std::string> QuotedNames(const std::string& text) {
    static const std::regex quoted("`([A-Z][A-Za-z0-9]*)`");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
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
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(section, counts,
                                  std::regex("all\\s+(\\d+)\\s+names[^]*The (\\d+) that are not")));
    EXPECT_EQ(std::stoul(counts[1]), library.Size());
    EXPECT_EQ(std::stoul(counts[2]), library.Size() - std::size(kFetchedEffectNames));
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
    static const std::regex call("PlayShock\\(\"([^\"]*)\"");
    const sim::EffectLibrary library = ShippedLibrary();
    size_t calls = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), call);
         it != std::sregex_iterator(); ++it, ++calls) {
        EXPECT_NE(library.Find((*it)[1]), nullptr) << (*it)[1];
    }
    EXPECT_GT(calls, 0u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
