// The version text the log shows is made from the one version number.
#include <gtest/gtest.h>

#include <string>

#include "plugin/plugin_version.h"

namespace SkyrimVR_Korvane {
namespace {

TEST(PluginVersion, TextIsMajorMinorPatchOfTheNumber) {
    const struct {
        uint32_t number;
        const char* text;
    } cases[] = {
        {0x10000, "1.0.0"},      {0x10203, "1.2.3"},     {0x00000, "0.0.0"},
        {0xFF0A0B, "255.10.11"}, {0x1000000, "256.0.0"}, {0xFFFFFFFF, "65535.255.255"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(std::string(MakePluginVersionText(each.number).text), each.text) << each.number;
    }
    EXPECT_EQ(std::string(kPluginVersionText.text), "1.0.0");
}

}  // namespace
}  // namespace SkyrimVR_Korvane
