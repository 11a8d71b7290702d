// The table of forms resolved when the game data loads: defaults, the valid-index rule, keyword
// entries, and the once-only lookup. Every case starts from the defaults (the fixture resets the
// knowledge snapshot, where the lookup records that it ran).

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/game_knowledge.h"
#include "game/resolved_forms.h"
#include "host/host_context.h"
#include "host/loader_interface.h"
#include "plugin/plugin_entry.h"
#include "sim/host/sim_world.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr FormId kPoison = 0x0008CDED;
constexpr FormId kShield = 0x000965B2;
constexpr FormId kCuirass = 0x0006C0EC;
constexpr FormId kHelmet = 0x0006C0EE;
constexpr FormId kGauntlets = 0x0006C0EF;
constexpr FormId kBodyClothing = 0x000A8657;
constexpr FormId kHeadClothing = 0x0010CD11;
constexpr FormId kArmorSpell = 0x0001EA72;

// The entry is a pointer to a member, so one row can be applied to whichever snapshot is current
// when a test reads it.
struct KeywordCase {
    const char* name;
    FormHandle GameKnowledge::*entry;
    FormId id;
};

const KeywordCase kKeywordCases[] = {
    {"poison", &GameKnowledge::PoisonKeyword, kPoison},
    {"shield", &GameKnowledge::ShieldKeyword, kShield},
    {"cuirass", &GameKnowledge::CuirassKeyword, kCuirass},
    {"helmet", &GameKnowledge::HelmetKeyword, kHelmet},
    {"gauntlets", &GameKnowledge::GauntletsKeyword, kGauntlets},
    {"body clothing", &GameKnowledge::BodyClothingKeyword, kBodyClothing},
    {"head clothing", &GameKnowledge::HeadClothingKeyword, kHeadClothing},
    {"armour spell", &GameKnowledge::ArmorSpellKeyword, kArmorSpell},
};

// The constructor body runs after the members are built, so the world is already the host when the
// features are reset. The reset also clears the record that the lookup has run; otherwise only the
// first test in the process would resolve anything.
class ResolvedForms : public ::testing::Test {
protected:
    ResolvedForms() { testing::ResetFeatures(); }

    sim::SimWorld world_;
    ScopedGameHost useWorld_{world_};
};

// The world already holds every keyword and has Dawnguard at index 1, yet the table keeps its
// defaults until resolution is asked for.
TEST_F(ResolvedForms, DefaultsHoldBeforeResolution) {
    for (const KeywordCase& keyword : kKeywordCases) {
        world_.AddKeyword(keyword.id);
    }
    world_.AddPlugin("Dawnguard.esm", 1);

    EXPECT_EQ(Knowledge().ThrowingModIndex, 999);
    EXPECT_FALSE(Knowledge().ArcheryModPresent);
    EXPECT_EQ(Knowledge().DragonbornIndex, 4);
    EXPECT_EQ(Knowledge().DawnguardIndex, 2);
    // The plug-in index fills the top byte and the local identifier the lower 24 bits: index 2
    // with 0x005205 gives 0x02005205.
    EXPECT_EQ(DawnguardFormId(0x005205), 0x02005205u);
    EXPECT_EQ(DragonbornFormId(0x01BC4A), 0x0401BC4Au);
    for (const KeywordCase& keyword : kKeywordCases) {
        EXPECT_EQ(Knowledge().*keyword.entry, nullptr) << keyword.name;
    }
    // Reading the table and composing identifiers must not query the host.
    EXPECT_EQ(world_.FormLookups(), 0u);
    EXPECT_EQ(world_.PluginLookups(), 0u);
}

// Which plug-ins the game loaded, at which index, and what the table holds afterwards.
struct PluginCase {
    // Also used as the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    bool dataHandler;
    // Empty means the plug-in is not loaded at all, which differs from being loaded at index 0 or
    // 255.
    std::optional<uint8_t> throwing, archery, dragonborn, dawnguard;
    int32_t throwingIndex;
    bool archeryPresent;
    uint8_t dragonbornIndex, dawnguardIndex;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const PluginCase& c, std::ostream* out) {
    *out << c.name;
}

class PluginIndexes : public ResolvedForms, public ::testing::WithParamInterface<PluginCase> {};

TEST_P(PluginIndexes, FollowTheValidIndexRule) {
    const PluginCase& c = GetParam();
    world_.SetDataHandlerPresent(c.dataHandler);
    // Tests whether a value is present, not whether it is nonzero, so index 0 still adds the
    // plug-in.
    if (c.throwing) {
        world_.AddPlugin("WeaponThrowVR.esp", *c.throwing);
    }
    if (c.archery) {
        world_.AddPlugin("Simple Realistic Archery VR.esp", *c.archery);
    }
    if (c.dragonborn) {
        world_.AddPlugin("Dragonborn.esm", *c.dragonborn);
    }
    if (c.dawnguard) {
        world_.AddPlugin("Dawnguard.esm", *c.dawnguard);
    }

    ResolveGameForms();

    EXPECT_EQ(Knowledge().ThrowingModIndex, c.throwingIndex);
    EXPECT_EQ(Knowledge().ArcheryModPresent, c.archeryPresent);
    EXPECT_EQ(Knowledge().DragonbornIndex, c.dragonbornIndex);
    EXPECT_EQ(Knowledge().DawnguardIndex, c.dawnguardIndex);
    // The index is widened to FormId before the shift, so 255 gives 0xFF005205 without overflowing
    // a signed int.
    EXPECT_EQ(DawnguardFormId(0x005205), (FormId{c.dawnguardIndex} << 24) | 0x005205);
    EXPECT_EQ(DragonbornFormId(0x0325DC), (FormId{c.dragonbornIndex} << 24) | 0x0325DC);
}

// For the two mods the valid indexes are 1 to 254: 254 is kept for the throwing mod, while 255 and
// 0 leave 999. For the DLCs, absent and 255 are different results: an absent Dawnguard keeps the
// default 2, but one found at 255 is stored as 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginIndexes,
    ::testing::Values(
        PluginCase{"NothingLoaded", true, {}, {}, {}, {}, 999, false, 4, 2},
        PluginCase{"DawnguardAtOne", true, {}, {}, {}, 1, 999, false, 4, 1},
        PluginCase{"AllAtValidIndexes", true, 0x10, 0x11, 3, 5, 0x10, true, 3, 5},
        PluginCase{"EdgesOfTheValidRange", true, 254, 1, 1, 254, 254, true, 1, 254},
        // 255 and 0 leave the two mods at their defaults but are taken as found for the DLCs.
        PluginCase{"IndexTwoFiftyFive", true, 255, 255, 255, 255, 999, false, 255, 255},
        PluginCase{"IndexZero", true, 0, 0, 0, 0, 999, false, 0, 0},
        PluginCase{"NoDataHandler", false, 0x10, 0x11, 3, 1, 999, false, 4, 2}),
    [](const ::testing::TestParamInfo<PluginCase>& info) { return std::string(info.param.name); });

TEST_F(ResolvedForms, KeywordsAreKeptOnlyWhenTheHostReturnsAKeyword) {
    // Poison and shield are real keywords; at the cuirass identifier the game has a weapon; the
    // helmet keyword is missing; the rest are keywords.
    world_.AddKeyword(kPoison);
    world_.AddKeyword(kShield);
    world_.AddForm(kCuirass, FormType::kWeapon);
    for (FormId id : {kGauntlets, kBodyClothing, kHeadClothing, kArmorSpell}) {
        world_.AddKeyword(id);
    }

    ResolveGameForms();

    for (const KeywordCase& keyword : kKeywordCases) {
        SCOPED_TRACE(keyword.name);
        // A form of the wrong type and a missing form end the same way, as a null entry.
        if (keyword.id == kCuirass || keyword.id == kHelmet) {
            EXPECT_EQ(Knowledge().*keyword.entry, nullptr);
        } else {
            // Checked first because two null handles would also compare equal and let the next
            // line pass.
            ASSERT_NE(Knowledge().*keyword.entry, nullptr);
            EXPECT_EQ(Knowledge().*keyword.entry, world_.LookupForm(keyword.id));
        }
    }
}

// Keywords are found by form lookup alone, so a missing data handler stops only the plug-in half,
// which then asks nothing.
TEST_F(ResolvedForms, KeywordsResolveWithoutADataHandler) {
    world_.SetDataHandlerPresent(false);
    world_.AddKeyword(kShield);

    ResolveGameForms();

    EXPECT_EQ(Knowledge().ShieldKeyword, world_.LookupForm(kShield));
    EXPECT_EQ(world_.PluginLookups(), 0u);
}

TEST_F(ResolvedForms, AnUnresolvedKeywordNeverMatches) {
    // The armour carries the cuirass identifier, but no keyword form exists there.
    constexpr FormId kArmor = 0x00012E49;
    world_.AddForm(kArmor, FormType::kArmor);
    // This attaches only the identifier to the armour; it creates no keyword form, so resolution
    // leaves the cuirass entry null.
    world_.AddKeywordTo(kArmor, kCuirass);
    world_.AddKeywordTo(kArmor, kHelmet);
    world_.AddKeyword(kHelmet);

    ResolveGameForms();

    const FormHandle armor = world_.LookupForm(kArmor);
    // A null keyword matches nothing, even on armour that carries the identifier it would have
    // had. A null form, checked last, carries nothing either.
    EXPECT_FALSE(CarriesKeyword(armor, Knowledge().CuirassKeyword));
    EXPECT_TRUE(CarriesKeyword(armor, Knowledge().HelmetKeyword));
    EXPECT_FALSE(CarriesKeyword(armor, Knowledge().ShieldKeyword));
    EXPECT_FALSE(CarriesKeyword(nullptr, Knowledge().HelmetKeyword));
}

TEST_F(ResolvedForms, ASecondCallLooksNothingUp) {
    world_.AddPlugin("Dawnguard.esm", 1);
    world_.AddKeyword(kShield);

    ResolveGameForms();
    const size_t formLookups = world_.FormLookups();
    const size_t pluginLookups = world_.PluginLookups();
    // One form lookup for each row of the keyword table and one plug-in lookup for each of the
    // four plug-in names.
    EXPECT_EQ(formLookups, 8u);
    EXPECT_EQ(pluginLookups, 4u);

    // A second data-loaded message finds a changed world, and changes nothing.
    world_.AddPlugin("Dawnguard.esm", 3);
    world_.AddPlugin("WeaponThrowVR.esp", 9);
    world_.AddKeyword(kPoison);
    ResolveGameForms();

    // Entries that found nothing the first time are not tried again: poison stays null and the
    // throwing index stays 999, although both could be found now.
    EXPECT_EQ(world_.FormLookups(), formLookups);
    EXPECT_EQ(world_.PluginLookups(), pluginLookups);
    EXPECT_EQ(Knowledge().DawnguardIndex, 1);
    EXPECT_EQ(Knowledge().ThrowingModIndex, 999);
    EXPECT_EQ(Knowledge().PoisonKeyword, nullptr);
}

TEST_F(ResolvedForms, TheDataLoadedMessageResolvesFirst) {
    world_.AddPlugin("Dawnguard.esm", 1);
    world_.AddKeyword(kHeadClothing);

    HostMessage message{"SKSE", kMessageDataLoaded, 0, nullptr};
    OnHostMessage(&message);

    // The table is ready once the message handler returns. With the default index 2 this would
    // have been 0x02004C3D.
    EXPECT_EQ(DawnguardFormId(0x004C3D), 0x01004C3Du);
    EXPECT_EQ(Knowledge().HeadClothingKeyword, world_.LookupForm(kHeadClothing));
}

TEST_F(ResolvedForms, ReadersOnOtherThreadsSeeDefaultsOrResolvedValues) {
    world_.AddPlugin("Dawnguard.esm", 1);
    world_.AddPlugin("Dragonborn.esm", 3);
    world_.AddKeyword(kShield);
    // Fetched before the readers start, so they compare against a fixed handle and never query the
    // world themselves.
    const FormHandle shield = world_.LookupForm(kShield);

    std::atomic<bool> stop{false};
    std::atomic<int> oddValues{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // One snapshot: every default, or every resolved value.
                const GameKnowledge& knowledge = Knowledge();
                // The flag comes from the same snapshot as the values and tells which set to
                // expect. Calling Knowledge() again for each value could mix two snapshots and
                // report a false mismatch.
                const bool resolved = knowledge.FormsResolved;
                // The chosen indexes differ from the defaults, 1 against 2 and 3 against 4, so a
                // half-filled table would show up in at least one comparison.
                if (knowledge.DawnguardIndex != (resolved ? 1 : 2) ||
                    knowledge.DragonbornIndex != (resolved ? 3 : 4) ||
                    knowledge.ShieldKeyword != (resolved ? shield : nullptr)) {
                    oddValues.fetch_add(1);
                }
            }
        });
    }
    ResolveGameForms();
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }

    EXPECT_EQ(oddValues.load(), 0);
    EXPECT_EQ(Knowledge().DawnguardIndex, 1);
    EXPECT_EQ(Knowledge().ShieldKeyword, shield);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
