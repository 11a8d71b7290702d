// A field the backend reads at a wrong offset meets a neighbour: half a pointer, a float, an
// object of another kind. Each check below holds a read against what the game's field can hold;
// here each is given a record laid out byte by byte at the game's published offsets, once with a
// value the game holds there (read as it stands) and once with a neighbour's bytes (answered
// absent, and named once in the log however often it is read).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "backend/game_backend.h"
#include "backend/game_memory.h"
#include "runtime/platform.h"
#include "sim/host/sim_world.h"
#include "tests/support/literal_record.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

template <size_t Size>
using Bytes = testing::LiteralRecord<Size>;

// What a misread pointer meets: an object whose words hold floats (2000.0f), so its type byte
// (+1A) reads FA, none of the game's form types.
Bytes<0x400> objectOfAnotherKind = [] {
    Bytes<0x400> object;
    for (size_t at = 0; at < sizeof object.data; at += 4) {
        object.Put<uint32_t>(at, 0x44FA0000);
    }
    return object;
}();

template <size_t Size>
Bytes<Size> FormOfType(uint8_t type) {
    Bytes<Size> form;
    form.template Put<uint8_t>(0x1A, type);  // TESForm::formType
    form.template Put<uint32_t>(0x14, 0x1234);
    return form;
}

class PlausibilityChecks : public ::testing::Test {
protected:
    sim::SimWorld world_;
    // The simulated image only gives the backend the game's functions to call.
    backend::GameBackend backend_{{world_.Image().Base(), sim::FakeGameImage::kSize, "", nullptr}};
};

struct Check {
    const char* note;  // the line's text before "; answered absent"
    // Lays out the record with the game's value (false) or a neighbour's (true) and answers
    // whether the backend read a value.
    std::function<bool(backend::GameBackend&, bool neighbour)> reads;
};

TEST_F(PlausibilityChecks, ANeighboursBytesAnswerAbsentAndAreNamedOnce) {
    const Check checks[] = {
        {"a hand's object does not read as a form",
         [](backend::GameBackend& backend, bool neighbour) {
             static auto sword = FormOfType<0x40>(0x29);
             Bytes<0x100> process;
             process.Put<const void*>(0xF0, neighbour ? objectOfAnotherKind.data : sword.data);
             auto actor = FormOfType<0x200>(0x3E);
             actor.Put<const void*>(0xF0, process.data);  // Actor::currentProcess
             return backend.GetEquippedObject(actor.Form(), true) != nullptr;
         }},
        {"an explosion's enchantment does not read as an enchantment",
         [](backend::GameBackend& backend, bool neighbour) {
             static auto enchantment = FormOfType<0x40>(0x15);
             static auto spell = FormOfType<0x40>(0x16);
             auto explosion = FormOfType<0x100>(0x57);
             explosion.Put<float>(0x98 + 0x34, 12.0f);  // data.damage
             explosion.Put<const void*>(0x68 + 0x08, neighbour ? spell.data : enchantment.data);
             const auto view = backend.GetExplosion(explosion.Form());
             return view && view->enchantment != nullptr;
         }},
        {"a hazard's spell does not read as a magic item",
         [](backend::GameBackend& backend, bool neighbour) {
             static auto spell = FormOfType<0x40>(0x16);
             auto hazard = FormOfType<0x100>(0x33);
             hazard.Put<const void*>(0x80 + 0x18,
                                     neighbour ? objectOfAnotherKind.data : spell.data);
             const auto view = backend.GetHazard(hazard.Form());
             return view && view->spell != nullptr;
         }},
        {"a reference's base object does not read as a form",
         [](backend::GameBackend& backend, bool neighbour) {
             static auto rock = FormOfType<0x40>(0x22);
             auto reference = FormOfType<0x100>(0x3D);
             reference.Put<const void*>(0x40, neighbour ? objectOfAnotherKind.data : rock.data);
             return backend.GetBaseObject(reference.Form()) != nullptr;
         }},
        {"an art object's type reads beyond the game's art types",
         [](backend::GameBackend& backend, bool neighbour) {
             auto art = FormOfType<0x80>(0x7D);
             art.Put<uint32_t>(0x68, neighbour ? 0x44FA0000 : 2);  // data.artType
             return backend.GetArtObjectType(art.Form()).has_value();
         }},
        {"a magic effect's flags read bits the game has none of",
         [](backend::GameBackend& backend, bool neighbour) {
             auto effect = FormOfType<0x100>(0x12);
             // Hostile and no death dispel, the first and the last flag; bit 30 is none.
             effect.Put<uint32_t>(0x68, neighbour ? 1u << 30 | 1 : 1u << 28 | 1);
             return backend.GetMagicEffect(effect.Form()).has_value();
         }},
        {"a magic effect's actor value reads beyond the game's actor values",
         [](backend::GameBackend& backend, bool neighbour) {
             auto effect = FormOfType<0x100>(0x12);
             effect.Put<int32_t>(0x68 + 0x10, -1);  // associatedSkill: none
             // resistVariable: the last actor value, or one past it.
             effect.Put<int32_t>(0x68 + 0x14, neighbour ? 164 : 163);
             return backend.GetMagicEffect(effect.Form()).has_value();
         }},
        {"a weapon's type reads beyond the game's weapon types",
         [](backend::GameBackend& backend, bool neighbour) {
             auto bow = FormOfType<0x200>(0x29);
             // weaponData.animationType: a crossbow (9), the last; FF is the resistance's byte.
             bow.Put<uint8_t>(0x168 + 0x35, neighbour ? 0xFF : 9);
             return backend.GetWeapon(bow.Form()).has_value();
         }},
        {"a game string reads control characters",
         [](backend::GameBackend& backend, bool neighbour) {
             // A table's first routine address (image at 0x140000000) read as text.
             static const char routine[] = "\x60\xA5\x23\x41\x01";
             static const char name[] = "NPC Head [Head]";
             Bytes<0x150> node;
             node.Put<const char*>(0x10, neighbour ? routine : name);  // NiObjectNET::name
             return backend.GetNodeName(node.Node()).has_value();
         }},
        {"a node's world rotation reads no rotation",
         [](backend::GameBackend& backend, bool neighbour) {
             Bytes<0x150> node;
             for (size_t i = 0; i < 3; ++i) {
                 node.Put<float>(0x7C + 4 * (4 * i), 1.0f);  // world.rotate, the identity
             }
             node.Put<float>(0x7C + 4, neighbour ? 2000.0f : -1.0f);
             return backend.GetWorldTransform(node.Node()).has_value();
         }},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.note);
        backend::ForgetLoggedGameMemoryNotes();
        testing::LogCapture log;
        EXPECT_TRUE(check.reads(backend_, false));
        EXPECT_EQ(testing::CountLines(
                      log, std::string("Game memory: ") + check.note + "; answered absent"),
                  0u);
        EXPECT_FALSE(check.reads(backend_, true));
        EXPECT_FALSE(check.reads(backend_, true));
        EXPECT_EQ(testing::CountLines(
                      log, std::string("Game memory: ") + check.note + "; answered absent"),
                  1u);
    }
}

// Checks that need the game's own functions answered by a world: the handle lookup and the cast.
TEST_F(PlausibilityChecks, AHandleWithBitsNoHandleHasLooksUpNothing) {
    constexpr FormId kBandit = 0xFF000200;
    world_.PlacePlayer({0, 0, 0}, 0);
    world_.PlaceActor(kBandit, {0, 400, 0}, 180, {});
    world_.EnableGameMemory();
    backend::ForgetLoggedGameMemoryNotes();
    testing::LogCapture log;
    const uint32_t handle = world_.ReferenceHandleOf(kBandit);
    EXPECT_NE(backend_.LookupReferenceByHandle(handle), nullptr);
    // The low half of a heap pointer where a handle was read: bits above the in-use bit.
    EXPECT_EQ(backend_.LookupReferenceByHandle(0x3A7E1C40), nullptr);
    EXPECT_EQ(backend_.LookupReferenceByHandle(handle | 1u << 27), nullptr);
    EXPECT_EQ(testing::CountLines(
                  log, "Game memory: a reference handle reads bits no handle has; answered absent"),
              1u);
}

TEST_F(PlausibilityChecks, ThePlayersStateAndAPotionsFlagsOutsideTheGamesAnswerAbsent) {
    constexpr FormId kPotion = 0x3EADE;
    world_.PlacePlayer({0, 0, 0}, 0);
    world_.AddPotion(kPotion, 1u << 1 | 1u << 17);  // food, poison
    world_.EnableGameMemory();
    const auto record = [&](FormId id) {
        return static_cast<char*>(
            const_cast<void*>(world_.GameMemory()->RecordOf(world_.LookupForm(id))));
    };
    backend::ForgetLoggedGameMemoryNotes();
    testing::LogCapture log;
    const auto potion = static_cast<FormHandle>(static_cast<const void*>(record(kPotion)));
    EXPECT_EQ(backend_.GetPotionFlags(potion), 1u << 1 | 1u << 17);
    const uint32_t unknownFlag = 1u << 4;
    std::memcpy(record(kPotion) + 0x138 + 0x04, &unknownFlag, sizeof unknownFlag);  // ENIT flags
    EXPECT_EQ(backend_.GetPotionFlags(potion), std::nullopt);

    struct State {
        const char* name;
        uint32_t bits;
        bool read;
    };
    const State states[] = {
        {"sprinting, sitting, bleeding out", 1u << 8 | 3u << 14 | 8u << 21, true},
        {"melee attack state bash (6)", 6u << 28, true},
        {"a sit/sleep state of 9", 9u << 14, false},
        {"a fly state of 7", 7u << 18, false},
        {"a life state of 11 (ActorState's table address, low half)", 0x416A2BB8, false},
        {"a melee attack state of 7", 7u << 28, false},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        std::memcpy(record(kPlayerFormId) + 0xC0, &state.bits, sizeof state.bits);  // actorState1
        EXPECT_EQ(backend_.GetPlayerMovementState(), state.read ? state.bits : 0u);
    }
    EXPECT_EQ(testing::CountLines(
                  log,
                  "Game memory: a potion's flags read bits the game has none of; answered "
                  "absent"),
              1u);
    EXPECT_EQ(testing::CountLines(log,
                                  "Game memory: the player's movement state reads states the "
                                  "game has none of; answered absent"),
              1u);
}

TEST_F(PlausibilityChecks, ARigEntryWhoseNodeBearsAnotherNameAnswersAbsent) {
    world_.PlacePlayer({0, 0, 0}, 0);
    world_.EnableGameMemory();
    char* player = static_cast<char*>(
        const_cast<void*>(world_.GameMemory()->RecordOf(world_.LookupForm(kPlayerFormId))));
    const auto named = [](const char* name) {
        Bytes<0x150> node;
        node.Put<const char*>(0x10, name);  // NiObjectNET::name, the string's characters
        return node;
    };
    static auto rightHand = named("NPC R Hand [RHnd]");
    static auto leftHand = named("NPC L Hand [LHnd]");
    static auto gamepad = named("GamepadNode");
    static auto shake = named("LeftWandShakeNode");
    static auto unnamed = named(nullptr);
    struct Entry {
        const char* what;
        uint32_t entry;
        const Bytes<0x150>& node;
        bool read;
    };
    const Entry entries[] = {
        {"the right hand's bone", 53, rightHand, true},
        {"the headset under the other reference's name", 48, gamepad, true},
        {"an entry whose name the reference leaves in doubt", 55, shake, true},
        {"the right hand's entry holding the left hand's bone", 53, leftHand, false},
        {"the left controller's entry holding its shake node", 20, shake, false},
        {"the headset's entry holding a node without a name", 48, unnamed, false},
    };
    backend::ForgetLoggedGameMemoryNotes();
    testing::LogCapture log;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        const void* node = entry.node.data;
        std::memcpy(player + 0x3F0 + 8 * entry.entry, &node, sizeof node);  // the rig's entry
        EXPECT_EQ(backend_.GetPlayerRigNode(entry.entry), entry.read ? entry.node.Node() : nullptr);
    }
    EXPECT_EQ(testing::CountLines(log,
                                  "Game memory: a node of the player's rig does not bear its "
                                  "entry's name; answered absent"),
              1u);
}

TEST_F(PlausibilityChecks, LoadedDataThatBeginsWithATableAnswersNo3D) {
    Bytes<0x150> root;
    Bytes<0x78> loaded;
    loaded.Put<uint32_t>(0x00, 0x80000001);    // its small array: one entry, held in place
    loaded.Put<const void*>(0x68, root.data);  // LOADED_REF_DATA::data3D
    // The cell beside the field: a record of the game's class, its table in the game's image.
    auto cell = FormOfType<0x100>(0x3C);
    cell.Put<uintptr_t>(0x00, world_.Image().Base() + 0x1000);
    auto reference = FormOfType<0x100>(0x3D);
    backend::ForgetLoggedGameMemoryNotes();
    testing::LogCapture log;
    reference.Put<const void*>(0x68, loaded.data);  // TESObjectREFR::loadedData
    EXPECT_EQ(backend_.GetRootNode(reference.Form()), root.Node());
    reference.Put<const void*>(0x68, cell.data);
    EXPECT_EQ(backend_.GetRootNode(reference.Form()), nullptr);
    EXPECT_EQ(backend_.GetRootNode(reference.Form()), nullptr);
    EXPECT_EQ(testing::CountLines(log,
                                  "Game memory: a reference's loaded data reads as a record with "
                                  "a table; answered absent"),
              1u);
}

TEST_F(PlausibilityChecks, APositionApartFromIts3DsAnswersAbsent) {
    Bytes<0x150> root;
    Bytes<0x78> loaded;
    loaded.Put<const void*>(0x68, root.data);  // LOADED_REF_DATA::data3D
    auto reference = FormOfType<0x100>(0x3E);
    reference.Put<const void*>(0x68, loaded.data);  // TESObjectREFR::loadedData
    const auto place = [](auto& record, size_t at, float x, float y, float z) {
        record.template Put<float>(at, x);
        record.template Put<float>(at + 4, y);
        record.template Put<float>(at + 8, z);
    };
    struct Case {
        const char* what;
        float x, y, z;  // the reference's position, its 3D at (4096, -2048, 300)
        bool read;
    };
    const Case cases[] = {
        {"where its 3D is", 4096, -2048, 300, true},
        {"a frame's movement behind its 3D", 4000, -2000, 290, true},
        {"the angle before the position read as x, the rest shifted", 1.5708f, 4096, -2048, false},
        {"far from its 3D in height only", 4096, -2048, 3000, false},
    };
    backend::ForgetLoggedGameMemoryNotes();
    testing::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(reference, 0x54, c.x, c.y, c.z);  // OBJ_REFR::location
        place(root, 0xA0, 4096, -2048, 300);    // NiAVObject::world.translate
        EXPECT_EQ(backend_.GetReferencePosition(reference.Form()).has_value(), c.read);
    }
    // Without its 3D, the position stands alone.
    reference.Put<const void*>(0x68, nullptr);
    EXPECT_TRUE(backend_.GetReferencePosition(reference.Form()).has_value());
    EXPECT_EQ(testing::CountLines(log,
                                  "Game memory: a reference's position and its 3D's world "
                                  "position lie apart; answered absent"),
              1u);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
