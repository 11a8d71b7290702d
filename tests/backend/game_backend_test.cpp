// The built-in backend reads the game's records through its layout table and calls the game's
// functions and table slots. Here it reads a simulated world that memory mode laid out as the
// game lays out its own, and must answer what the world answers through its own interface; a
// field read at the wrong offset or a slot called one off gives another answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "backend/game_backend.h"
#include "backend/game_memory.h"
#include "backend/guarded_reads.h"
#include "host/animation_records.h"
#include "host/game_addresses.h"
#include "runtime/platform.h"
#include "sim/host/game_record_offsets.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::SimWorld;

// The placed references kBandit, kRock and kWordWall have ids in the 0xFF range, which the game
// gives to forms created at run time; the base forms they stand on have ids of their own, so a
// reference mistaken for its base object shows up as a different id.
constexpr FormId kBandit = 0xFF000200;
constexpr FormId kBanditBase = 0x2001;
constexpr FormId kNordRace = 0x13746;
constexpr FormId kRockStatic = 0x302;
constexpr FormId kWordWallStatic = 0x301;
constexpr FormId kRock = 0xFF000101;
constexpr FormId kWordWall = 0xFF000100;
constexpr FormId kCell = 0x1A26F;
constexpr FormId kHealArt = 0x600;
constexpr FormId kCloakArt = 0x601;
constexpr FormId kCart = 0x803A9;
constexpr uint32_t kHealth = 24;

// Holds one small world in two forms: world_ answers through its own interface, and backend_ reads
// the records that memory mode lays out for the same world. A test asks both the same question and
// compares. Handles from the two sides are not interchangeable, so a handle that world_ returns
// goes through Laid before it is compared with, or passed to, the backend.
class GameBackendTest : public ::testing::Test {
protected:
    GameBackendTest() {
        world_.AddPlugin("Dawnguard.esm", 2);
        world_.AddPlugin("Dragonborn.esm", 4);
        world_.PlacePlayer({100, -50, 8}, 90);
        world_.AddRace(kNordRace, 0);
        world_.AddForm(kBanditBase, static_cast<FormType>(43));
        world_.SetFullName(kBanditBase, "Bandit");
        world_.PlaceActor(kBandit, {0, 400, 0}, 180, {.base = kBanditBase, .race = kNordRace});
        world_.AddStatic(kRockStatic, "Landscape\\Rocks\\Rock01.nif");
        world_.AddStatic(kWordWallStatic, "Architecture\\WordWalls\\PowerWordWall01.nif");
        world_.AddCellReference(kCell, kRock, kRockStatic, {300, 200, 0});
        // An entry with no reference, between the rock and the word wall: the cell's list must
        // hand it out as a null in its place.
        world_.AddCellReference(kCell, 0, 0, {});
        world_.AddCellReference(kCell, kWordWall, kWordWallStatic, {0, 3000, 0});
        world_.SetPlayerCell(kCell);
        world_.AddArtObject(kHealArt, "Magic\\HealTargetFX.nif", kArtTypeMagicHitEffect);
        world_.AddArtObject(kCloakArt, "Magic\\FlameCloak01.nif", 2);
        world_.SetPlayerHealth(35, 180);
        world_.AddWaterObject({{{0, 0, -20}, {500, 500, 5}}, {{40, 50, -60}, {10, 20, 30}}});
        world_.AddWaterObject({{{-900, 0, 0}, {50, 50, 50}}});
        // The three effects differ in kind. Effect 7 targets the player, effect 8 targets the
        // bandit while aiming at the player, which tells the two handle fields apart, and effect 9
        // is no reference effect, so its handles are left out of the comparison.
        world_.AddVisualEffect({.effectId = 7, .artObject = kHealArt, .target = kPlayerFormId});
        world_.AddVisualEffect({.effectId = 8,
                                .artObject = kCloakArt,
                                .target = kBandit,
                                .aimAtTarget = kPlayerFormId,
                                .modelReferenceEffect = false});
        world_.AddVisualEffect({.effectId = 9, .referenceEffect = false});
        // Comes last, once the world is populated. Later changes to the world reach the backend
        // through RefreshGameMemory, which has to run after the change and before the next read.
        world_.EnableGameMemory();
    }

    // The record memory mode laid out for what the world hands out.
    FormHandle Laid(FormHandle form) {
        // Maps a handle of the world to the address of its laid-out record, which is what the
        // backend returns as its handle.
        return static_cast<FormHandle>(world_.GameMemory()->RecordOf(form));
    }
    NodeHandle Laid(NodeHandle node) {
        return static_cast<NodeHandle>(world_.GameMemory()->RecordOf(node));
    }
    FormHandle LaidForm(FormId id) { return Laid(world_.LookupForm(id)); }
    const void* LaidRecord(FormId id) { return LaidForm(id); }
    // A field of a laid-out record, to tear it as a game thread or a freed object would.
    template <class T>
    void Overwrite(const void* record, uintptr_t offset, T value) {
        // Copies exactly sizeof(T) bytes, so the type of the argument decides how much of the
        // record is overwritten: a form type needs uint8_t{0}, a pointer field a const void*. A
        // plain 0 would write four bytes and spill into the neighbouring fields. RefreshGameMemory
        // puts the field back, as the loops over planted values rely on.
        std::memcpy(const_cast<char*>(static_cast<const char*>(record)) + offset, &value,
                    sizeof value);
    }

    // Must stay declared before backend_: members are constructed in this order and destroyed in
    // reverse, and the backend's initialiser takes the image's base address from the world.
    SimWorld world_;
    // Built before the fixture's constructor body runs, while the world is still empty; the
    // backend is given the base and size of the image, and the records appear in memory
    // afterwards.
    backend::GameBackend backend_{{world_.Image().Base(), sim::FakeGameImage::kSize, "", nullptr}};
};

void ExpectSameTransform(const std::optional<NodeTransform>& actual,
                         const std::optional<NodeTransform>& expected, const std::string& what) {
    // An assertion that fails here leaves this helper, not the calling test, which goes on with
    // its next check. The return also keeps the dereferences below from touching an empty
    // optional.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (!expected) {
        return;
    }
    EXPECT_EQ(actual->position, expected->position) << what;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(actual->rotation.m[row][column], expected->rotation.m[row][column])
                << what << " rotation " << row << "," << column;
        }
    }
}

TEST_F(GameBackendTest, FormsAnswerAsTheWorldDoes) {
    EXPECT_TRUE(backend_.HasDataHandler());
    // Asked in lower case although the plugin was added as "Dawnguard.esm": the name match ignores
    // case. The index is the one given when the plugin was added, 2 and 4 here, and a plugin that
    // was not added has none.
    EXPECT_EQ(backend_.PluginLoadIndex("dawnguard.esm"), std::optional<uint8_t>(2));
    EXPECT_EQ(backend_.PluginLoadIndex("Dragonborn.esm"), std::optional<uint8_t>(4));
    EXPECT_EQ(backend_.PluginLoadIndex("Hearthfires.esm"), std::nullopt);

    // Ten ids of unlike kinds are put to the same questions, so the "absent" answers are compared
    // as well: a static is asked for its race, a race for its position. 0x999 was not added and
    // takes a failed lookup through the whole list.
    const FormId ids[] = {kPlayerFormId, kBandit, kBanditBase, kNordRace, kRockStatic,
                          kWordWall,     kCell,   kHealArt,    kCloakArt, 0x999};
    for (const FormId id : ids) {
        SCOPED_TRACE(id);
        const FormHandle simulated = world_.LookupForm(id);
        const FormHandle read = backend_.LookupForm(id);
        EXPECT_EQ(read, Laid(simulated));
        EXPECT_EQ(backend_.GetFormId(read), world_.GetFormId(simulated));
        EXPECT_EQ(backend_.GetFormType(read), world_.GetFormType(simulated));
        EXPECT_EQ(backend_.GetFullName(read), world_.GetFullName(simulated));
        EXPECT_EQ(backend_.GetModelPath(read), world_.GetModelPath(simulated));
        EXPECT_EQ(backend_.IsActor(read), world_.IsActor(simulated));
        EXPECT_EQ(backend_.GetActorBase(read), Laid(world_.GetActorBase(simulated)));
        EXPECT_EQ(backend_.GetRace(read), Laid(world_.GetRace(simulated)));
        EXPECT_EQ(backend_.GetBaseObject(read), Laid(world_.GetBaseObject(simulated)));
        EXPECT_EQ(backend_.GetReferencePosition(read), world_.GetReferencePosition(simulated));
        EXPECT_EQ(backend_.GetArtObjectType(read), world_.GetArtObjectType(simulated));
    }
    EXPECT_EQ(backend_.GetActorValueIndex("Magicka"), world_.GetActorValueIndex("Magicka"));
    EXPECT_EQ(backend_.GetActorValueIndex("NoSuchValue"), world_.GetActorValueIndex("NoSuchValue"));
}

TEST_F(GameBackendTest, NodesAndTheRigAnswerAsTheWorldDoes) {
    for (const FormId id : {kPlayerFormId, kBandit, kRock}) {
        SCOPED_TRACE(id);
        const NodeHandle simulatedRoot = world_.GetRootNode(world_.LookupForm(id));
        const NodeHandle root = backend_.GetRootNode(LaidForm(id));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root, Laid(simulatedRoot));
        // The last name stands for a search that finds nothing. Its result is then put through the
        // name, parent and transform reads, which have to agree with the world about a node that
        // is not there.
        for (const char* name : {"NPC Spine2 [Spn2]", "NPC Head [Head]", "NPC L Hand [LHnd]",
                                 "NPC R Forearm [RLar]", "NPC R Hand [RHnd]", "No Such Node"}) {
            SCOPED_TRACE(name);
            const NodeHandle simulated = world_.FindNode(simulatedRoot, name);
            const NodeHandle node = backend_.FindNode(root, name);
            EXPECT_EQ(node, Laid(simulated));
            EXPECT_EQ(backend_.GetNodeName(node), world_.GetNodeName(simulated));
            EXPECT_EQ(backend_.GetNodeParent(node), Laid(world_.GetNodeParent(simulated)));
            ExpectSameTransform(backend_.GetWorldTransform(node),
                                world_.GetWorldTransform(simulated), name);
        }
        // A search starts at the root itself, not at its children: looking for the root's own name
        // must return the root.
        EXPECT_EQ(backend_.FindNode(root, backend_.GetNodeName(root).value_or("").c_str()), root);
    }
    // kNodeCount is the index just past the last rig entry, so the loop also covers a request
    // outside the array, which must be answered as the world answers it.
    for (const uint32_t entry :
         {RigNode::kLeftArm, RigNode::kRightArm, RigNode::kHmd, RigNode::kLeftHand,
          RigNode::kRightHand, RigNode::kEntry55, sim::records::PlayerCharacterVR::kNodeCount}) {
        SCOPED_TRACE(entry);
        const NodeHandle simulated = world_.GetPlayerRigNode(entry);
        EXPECT_EQ(backend_.GetPlayerRigNode(entry), Laid(simulated));
        ExpectSameTransform(backend_.GetWorldTransform(backend_.GetPlayerRigNode(entry)),
                            world_.GetWorldTransform(simulated), "rig");
    }
    // An entry the world does not model holds a node of its own in memory, as the game's do.
    EXPECT_EQ(world_.GetPlayerRigNode(0), nullptr);
    EXPECT_EQ(backend_.GetNodeName(backend_.GetPlayerRigNode(0)), "rig node 0");
}

TEST_F(GameBackendTest, TheMonitorsReadWhatTheWorldHolds) {
    EXPECT_EQ(backend_.GetPlayerActorValue(kHealth), 35.0f);
    EXPECT_EQ(backend_.GetPlayerActorValueMaximum(kHealth), 180.0f);
    EXPECT_EQ(backend_.GetPlayerActorValue(25), world_.GetPlayerActorValue(25));
    EXPECT_EQ(backend_.GetPlayerActorValue(164), 0.0f);

    EXPECT_EQ(backend_.GetPlayerCell(), LaidForm(kCell));
    // The list keeps the order in which references were added, with the empty entry in the middle;
    // callers that use positions or counts see three entries, not two.
    const std::vector<FormHandle> references = backend_.GetCellReferences(LaidForm(kCell));
    EXPECT_EQ(references, (std::vector<FormHandle>{LaidForm(kRock), nullptr, LaidForm(kWordWall)}));
    // A rock is a reference and no cell, so the form type has to be checked before the reference
    // table is followed.
    EXPECT_TRUE(backend_.GetCellReferences(LaidForm(kRock)).empty());

    ASSERT_NE(backend_.GetWaterManager(), nullptr);
    const auto waters = backend_.GetWaterObjects(backend_.GetWaterManager());
    const auto expected = world_.GetWaterObjects(world_.GetWaterManager());
    ASSERT_EQ(waters.size(), expected.size());
    for (size_t i = 0; i < waters.size(); ++i) {
        ASSERT_EQ(waters[i].boxes.size(), expected[i].boxes.size());
        for (size_t j = 0; j < waters[i].boxes.size(); ++j) {
            EXPECT_EQ(waters[i].boxes[j].centre, expected[i].boxes[j].centre);
            EXPECT_EQ(waters[i].boxes[j].halfSize, expected[i].boxes[j].halfSize);
        }
    }

    // The player's states, each as set and as cleared again.
    struct StateCase {
        const char* what;
        std::function<void(SimWorld&, bool)> set;
    };
    const StateCase states[] = {
        {"underwater", [](SimWorld& w, bool on) { w.SetPlayerUnderwater(on); }},
        {"mounted", [](SimWorld& w, bool on) { w.SetPlayerMounted(on); }},
        {"moving", [](SimWorld& w, bool on) { w.SetPlayerMovementState(on ? 0x4060 : 0); }},
        {"in the air",
         [](SimWorld& w, bool on) {
             w.SetPlayerControllerState(on ? ControllerState::kInAir : ControllerState::kOnGround);
         }},
        {"without controller",
         [](SimWorld& w, bool on) {
             // A player without a controller differs from one standing on the ground: the world's
             // state is then nullopt, and the backend must answer absent, not a state of its own.
             w.SetPlayerControllerState(on ? std::nullopt
                                           : std::optional<uint32_t>(ControllerState::kOnGround));
         }},
        {"in a cart", [](SimWorld& w, bool on) { w.SetPlayerFurnitureBase(on ? kCart : 0); }},
    };
    // Each state is switched on by itself and off before the next, and all five reads are compared
    // after each switch, so a state that shows up in another state's field fails too.
    for (const StateCase& state : states) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(state.what) + (on ? " on" : " off"));
            state.set(world_, on);
            // The backend reads the laid-out copy, so without this it would still see the state
            // from before the switch.
            world_.RefreshGameMemory();
            EXPECT_EQ(backend_.IsPlayerUnderwater(), world_.IsPlayerUnderwater());
            EXPECT_EQ(backend_.IsPlayerMounted(), world_.IsPlayerMounted());
            EXPECT_EQ(backend_.GetPlayerMovementState(), world_.GetPlayerMovementState());
            EXPECT_EQ(backend_.GetPlayerControllerState(), world_.GetPlayerControllerState());
            EXPECT_EQ(backend_.GetPlayerFurnitureBase(), Laid(world_.GetPlayerFurnitureBase()));
        }
    }
}

// The game's handle lookup hands the reference out with one more count on it (it fills a smart
// pointer); the backend must give it back, or every shooter looked up climbs towards the
// handle's bits above the ten bits of the count.
TEST_F(GameBackendTest, AHandleLookupGivesBackTheCountTheGameAddedToTheReference) {
    const uint32_t playerHandle = backend_.GetPlayerReferenceHandle();
    const FormHandle player = LaidForm(kPlayerFormId);
    ASSERT_EQ(backend_.LookupReferenceByHandle(playerHandle), player);
    const uint32_t laidOut = world_.GameMemory()->ReferenceCountWord(player);
    // One word holds both the count and the bits above it. Freshly laid out, the player has one
    // count plus the flag that says its handle is valid; the count added by the lookup just made
    // must already be gone for this to hold.
    EXPECT_EQ(laidOut, sim::records::BSHandleRefObject::kHandleValid | 1);

    // 2000 is more than the count's ten bits can hold. If each lookup left its count behind, the
    // word would reach 1 + 2000 = 2001, past the limit of 1023, and the carry would alter the bits
    // above the count.
    for (int lookup = 0; lookup < 2000; ++lookup) {
        ASSERT_EQ(backend_.LookupReferenceByHandle(playerHandle), player);
    }
    EXPECT_EQ(world_.GameMemory()->ReferenceCountWord(player), laidOut);
    // The count went from 1 to 2 and back without touching zero, so giving it back must not delete
    // the player.
    EXPECT_EQ(world_.GameMemory()->DeletedReferences(), 0u);
}

TEST_F(GameBackendTest, AReferenceLeftOnlyWithTheLookupsCountIsDeletedAndAnsweredAbsent) {
    const uint32_t playerHandle = backend_.GetPlayerReferenceHandle();
    const FormHandle player = LaidForm(kPlayerFormId);
    ASSERT_EQ(backend_.LookupReferenceByHandle(playerHandle), player);
    // The world let go of it between the lookup and the release: the backend's was the last.
    Overwrite(
        player,
        sim::records::TESObjectREFR::handleRefObject + sim::records::BSHandleRefObject::refCount,
        sim::records::BSHandleRefObject::kHandleValid);

    // The count was planted as 0 with the handle still valid. The lookup raises it to 1 and the
    // release lowers it to 0, so the release deletes the reference; the backend must then answer
    // null, as the pointer it holds leads to a deleted object.
    EXPECT_EQ(backend_.LookupReferenceByHandle(playerHandle), nullptr);
    EXPECT_EQ(world_.GameMemory()->DeletedReferences(), 1u);
    EXPECT_EQ(world_.GameMemory()->ReferenceCountWord(player) &
                  sim::records::BSHandleRefObject::kRefCountMask,
              0u);
}

TEST_F(GameBackendTest, TheActiveVisualEffectsAreReadUnderTheListsLock) {
    const uint32_t playerHandle = backend_.GetPlayerReferenceHandle();
    EXPECT_NE(playerHandle, 0u);
    EXPECT_EQ(playerHandle, world_.GetPlayerReferenceHandle());
    EXPECT_EQ(backend_.LookupReferenceByHandle(playerHandle), LaidForm(kPlayerFormId));
    EXPECT_EQ(backend_.LookupReferenceByHandle(0), nullptr);
    EXPECT_EQ(backend_.LookupReferenceByHandle(0x7FFFFF), nullptr);

    const ProcessListsHandle lists = backend_.GetProcessLists();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(backend_.GetActiveVisualEffectCount(lists), 3u);
    std::vector<VisualEffectHandle> read;
    std::vector<VisualEffectHandle> simulated;
    // The callback just collects handles; the views are read after the scan has returned. The
    // return value is the number of effects visited and has to agree with the separate count
    // above.
    EXPECT_EQ(backend_.ScanActiveVisualEffects(
                  lists, [&](VisualEffectHandle effect) { read.push_back(effect); }),
              3u);
    world_.ScanActiveVisualEffects(world_.GetProcessLists(),
                                   [&](VisualEffectHandle effect) { simulated.push_back(effect); });
    ASSERT_EQ(read.size(), simulated.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const auto view = backend_.GetVisualEffect(read[i]);
        const auto expected = world_.GetVisualEffect(simulated[i]);
        ASSERT_TRUE(view && expected);
        EXPECT_EQ(view->effectId, expected->effectId);
        EXPECT_EQ(view->isReferenceEffect, expected->isReferenceEffect);
        EXPECT_EQ(view->isModelReferenceEffect, expected->isModelReferenceEffect);
        EXPECT_EQ(view->artObject, Laid(expected->artObject));
        if (expected->isReferenceEffect) {
            EXPECT_EQ(view->targetHandle, expected->targetHandle);
            EXPECT_EQ(view->aimAtTargetHandle, expected->aimAtTargetHandle);
        }
        EXPECT_FALSE(backend_.IsVisualEffectFinished(read[i]));
    }
    // Ties the order of the scan to the order of adding: the first effect is number 7, whose
    // target is the player. The lines below rely on the same order when they finish effect 7 and
    // look at read[0].
    EXPECT_EQ(backend_.GetVisualEffect(read[0])->targetHandle, playerHandle);

    world_.FinishVisualEffect(7);
    world_.RefreshGameMemory();
    EXPECT_TRUE(backend_.IsVisualEffectFinished(read[0]));
    // The finished effect drops out of the count, 3 to 2, yet the handle taken earlier still reads
    // as finished, so a caller that kept it can learn the outcome.
    EXPECT_EQ(backend_.GetActiveVisualEffectCount(lists), 2u);
}

// Combat, magic and projectiles. Every form of the group is asked every question of the group,
// so a field read at another offset or a slot one off gives another form's answer, or none.
class CombatRecordsTest : public GameBackendTest {
protected:
    static constexpr FormId kKeyword = 0x700;
    static constexpr FormId kOtherKeyword = 0x701;
    static constexpr FormId kFireEffect = 0x710;
    static constexpr FormId kFrostEffect = 0x711;
    static constexpr FormId kFirebolt = 0x720;
    static constexpr FormId kFrostEnchantment = 0x721;
    static constexpr FormId kWolfParts = 0x730;
    static constexpr FormId kWolfRace = 0x731;
    static constexpr FormId kSword = 0x740;
    static constexpr FormId kBow = 0x741;
    static constexpr FormId kFireball = 0x750;
    static constexpr FormId kFireHazard = 0x760;
    static constexpr FormId kImpacts = 0x770;
    static constexpr FormId kBoom = 0x771;
    static constexpr FormId kDisplay = 0x780;
    static constexpr FormId kShieldMaterial = 0x16979;
    static constexpr FormId kShieldImpacts = 0x363AB;
    static constexpr FormId kWolf = 0xFF000300;

    CombatRecordsTest() {
        world_.AddKeyword(kKeyword);
        world_.AddKeyword(kOtherKeyword);
        // The two effects differ in each field, with flags 5 and 1, primary values 24 and 26,
        // archetypes 11 and 34, and the first alone has a keyword, so an answer taken from the
        // wrong effect does not match.
        world_.AddMagicEffect(kFireEffect, {.flags = 5,
                                            .magicSkill = ActorValue::kDestruction,
                                            .resistanceValue = ActorValue::kFireResist,
                                            .primaryValue = 24,
                                            .archetype = 11,
                                            .keywords = {kKeyword}});
        world_.AddMagicEffect(kFrostEffect, {.flags = 1,
                                             .magicSkill = ActorValue::kAlteration,
                                             .resistanceValue = ActorValue::kFrostResist,
                                             .primaryValue = 26,
                                             .archetype = 34});
        world_.AddStatic(kDisplay, "Magic\\FireboltHand.nif");
        // The effect list has an empty entry in the middle and is compared position by position.
        // The keyword shared with the fire effect comes second in the list, so a search that stops
        // after the first keyword fails.
        world_.AddSpell(kFirebolt, {.castingType = 2,
                                    .spellType = 11,
                                    .delivery = 3,
                                    .effects = {kFireEffect, 0, kFrostEffect},
                                    .menuDisplayObject = kDisplay,
                                    .keywords = {kOtherKeyword, kKeyword}});
        world_.AddEnchantment(
            kFrostEnchantment,
            {.castingType = 0, .spellType = 6, .delivery = 4, .effects = {kFrostEffect}});
        // Body parts 1 and 3 are absent between ones that are present, and the tail has a name but
        // an empty node name: an absent part and an empty string must stay different answers.
        world_.AddBodyPartData(kWolfParts, {sim::BodyPartSpec{"Torso", "Canine_Spine2"},
                                            std::nullopt, sim::BodyPartSpec{"Head", "Canine_Head"},
                                            std::nullopt, sim::BodyPartSpec{"Tail", ""}});
        world_.AddRace(kWolfRace, kWolfParts);
        world_.AddWeapon(kSword, 1, "Iron Sword");
        world_.AddWeapon(kBow, 7, "Hunting Bow");
        world_.AddImpactDataSet(kImpacts);
        world_.AddForm(kBoom, kFormTypeSoundDescriptor);
        world_.AddExplosion(kFireball, {.enchantment = kFrostEnchantment,
                                        .damage = 25.5f,
                                        .impactDataSet = kImpacts,
                                        .secondSound = kBoom});
        world_.AddHazard(kFireHazard, {.spell = kFirebolt, .impactDataSet = kImpacts});
        // The wolf's hands differ: a spell on the left, a sword on the right with a ready spell
        // beside it. Its explosion gate answers no, which gives that question a negative case.
        world_.PlaceActor(kWolf, {0, 300, 0}, 180,
                          {.base = kBanditBase,
                           .race = kWolfRace,
                           .leftHand = kFirebolt,
                           .rightHand = kSword,
                           .rightSpell = kFirebolt,
                           .explosionGate = false});
        world_.Equip(kBandit, false, kBow);
        world_.SetPlayerHand(true, kFrostEnchantment);
        // The base fixture has already laid the memory out, so the forms added here need a second
        // pass before the backend can find them.
        world_.RefreshGameMemory();
    }

    static constexpr FormId kAsked[] = {
        kKeyword,      kFireEffect, kFrostEffect, kFirebolt, kFrostEnchantment,
        kWolfParts,    kWolfRace,   kSword,       kBow,      kFireball,
        kFireHazard,   kImpacts,    kWolf,        kBandit,   kNordRace,
        kPlayerFormId, 0x999};
};

TEST_F(CombatRecordsTest, FormsOfCombatAndMagicAnswerAsTheWorldDoes) {
    const FormHandle player = LaidForm(kPlayerFormId);
    for (const FormId id : kAsked) {
        SCOPED_TRACE(id);
        const FormHandle simulated = world_.LookupForm(id);
        const FormHandle read = LaidForm(id);
        for (const FormId keyword : {kKeyword, kOtherKeyword}) {
            EXPECT_EQ(backend_.HasKeyword(read, LaidForm(keyword)),
                      world_.HasKeyword(simulated, world_.LookupForm(keyword)))
                << "keyword " << keyword;
        }
        const auto item = backend_.GetMagicItem(read);
        const auto expectedItem = world_.GetMagicItem(simulated);
        // The asserts on has_value come before the fields are compared, because the blocks below
        // dereference the world's optional after testing just the backend's.
        ASSERT_EQ(item.has_value(), expectedItem.has_value());
        if (item) {
            EXPECT_EQ(item->castingType, expectedItem->castingType);
            EXPECT_EQ(item->spellType, expectedItem->spellType);
            EXPECT_EQ(item->delivery, expectedItem->delivery);
            ASSERT_EQ(item->effects.size(), expectedItem->effects.size());
            for (size_t i = 0; i < item->effects.size(); ++i) {
                EXPECT_EQ(item->effects[i], Laid(expectedItem->effects[i])) << "effect " << i;
            }
            EXPECT_EQ(item->menuDisplayObject, Laid(expectedItem->menuDisplayObject));
        }
        const auto effect = backend_.GetMagicEffect(read);
        const auto expectedEffect = world_.GetMagicEffect(simulated);
        ASSERT_EQ(effect.has_value(), expectedEffect.has_value());
        if (effect) {
            EXPECT_EQ(effect->flags, expectedEffect->flags);
            EXPECT_EQ(effect->magicSkill, expectedEffect->magicSkill);
            EXPECT_EQ(effect->resistanceValue, expectedEffect->resistanceValue);
            EXPECT_EQ(effect->primaryValue, expectedEffect->primaryValue);
            EXPECT_EQ(effect->archetype, expectedEffect->archetype);
        }
        EXPECT_EQ(backend_.GetBodyPartData(read), Laid(world_.GetBodyPartData(simulated)));
        // Runs one past the last body part, so the bound on the index is covered too. Part 1 of
        // the wolf's data, and any part of a form of another kind, must be absent on both sides.
        for (uint32_t part = 0; part <= kBodyPartCount; ++part) {
            const auto view = backend_.GetBodyPart(read, part);
            const auto expected = world_.GetBodyPart(simulated, part);
            ASSERT_EQ(view.has_value(), expected.has_value()) << "part " << part;
            if (view) {
                EXPECT_EQ(view->name, expected->name);
                EXPECT_EQ(view->nodeName, expected->nodeName);
            }
        }
        for (const bool left : {true, false}) {
            // The simulated world keeps the player's hands for impacts apart (below); the game
            // has one pair.
            if (id != kPlayerFormId) {
                EXPECT_EQ(backend_.GetEquippedObject(read, left),
                          Laid(world_.GetEquippedObject(simulated, left)))
                    << (left ? "left" : "right");
            }
            EXPECT_EQ(backend_.GetReadySpell(read, left),
                      Laid(world_.GetReadySpell(simulated, left)))
                << (left ? "left" : "right");
        }
        EXPECT_EQ(backend_.ExplosionGate(player, read),
                  world_.ExplosionGate(world_.LookupForm(kPlayerFormId), simulated));
        const auto weapon = backend_.GetWeapon(read);
        const auto expectedWeapon = world_.GetWeapon(simulated);
        ASSERT_EQ(weapon.has_value(), expectedWeapon.has_value());
        if (weapon) {
            EXPECT_EQ(weapon->weaponType, expectedWeapon->weaponType);
        }
        const auto explosion = backend_.GetExplosion(read);
        const auto expectedExplosion = world_.GetExplosion(simulated);
        ASSERT_EQ(explosion.has_value(), expectedExplosion.has_value());
        if (explosion) {
            EXPECT_EQ(explosion->enchantment, Laid(expectedExplosion->enchantment));
            EXPECT_EQ(explosion->damage, expectedExplosion->damage);
            EXPECT_EQ(explosion->impactDataSet, Laid(expectedExplosion->impactDataSet));
            EXPECT_EQ(explosion->firstSound, Laid(expectedExplosion->firstSound));
            EXPECT_EQ(explosion->secondSound, Laid(expectedExplosion->secondSound));
        }
        const auto hazard = backend_.GetHazard(read);
        const auto expectedHazard = world_.GetHazard(simulated);
        ASSERT_EQ(hazard.has_value(), expectedHazard.has_value());
        if (hazard) {
            EXPECT_EQ(hazard->spell, Laid(expectedHazard->spell));
            EXPECT_EQ(hazard->impactDataSet, Laid(expectedHazard->impactDataSet));
        }
        EXPECT_EQ(backend_.GetProjectile(read).has_value(),
                  world_.GetProjectile(simulated).has_value());
    }
    const PlayerHandsView hands = backend_.GetPlayerHandsForImpact();
    const PlayerHandsView expectedHands = world_.GetPlayerHandsForImpact();
    EXPECT_EQ(hands.left, Laid(expectedHands.left));
    EXPECT_EQ(hands.right, Laid(expectedHands.right));
}

TEST_F(CombatRecordsTest, ProjectilesAnswerAsTheWorldDoes) {
    sim::ProjectileSpec arrow;
    arrow.weapon = kBow;
    arrow.shooter = kWolf;
    arrow.node = "NPC Head [Head]";
    arrow.material = 0x12F;
    sim::ProjectileSpec firebolt;
    firebolt.type = kFormTypeMissileProjectile;
    firebolt.spell = kFirebolt;
    firebolt.castingSource = 1;
    firebolt.shooter = kBandit;
    firebolt.hasImpactRecord = false;
    sim::ProjectileSpec onTheShield;
    onTheShield.weapon = kSword;
    // The handle is given directly instead of through a shooter's form id, and has to come back as
    // the bare number; the view does not depend on finding the shooter.
    onTheShield.shooterHandle = 0x4242;
    onTheShield.material = kShieldMaterial;
    onTheShield.materialRelated = kShieldImpacts;
    const sim::ProjectileSpec projectiles[] = {arrow, firebolt, onTheShield};
    for (const sim::ProjectileSpec& spec : projectiles) {
        SCOPED_TRACE(spec.spell);
        const FormHandle simulated = world_.AddProjectile(spec);
        // The projectile joined the world after the last layout, so it has to be laid out before
        // Laid and the backend are asked about it.
        world_.RefreshGameMemory();
        const auto view = backend_.GetProjectile(Laid(simulated));
        const auto expected = world_.GetProjectile(simulated);
        ASSERT_TRUE(view && expected);
        EXPECT_EQ(view->spell, Laid(expected->spell));
        EXPECT_EQ(view->castingSource, expected->castingSource);
        EXPECT_EQ(view->weapon, Laid(expected->weapon));
        EXPECT_EQ(view->weaponType, expected->weaponType);
        EXPECT_EQ(view->shooterHandle, expected->shooterHandle);
        ASSERT_EQ(view->firstImpact.has_value(), expected->firstImpact.has_value());
        if (view->firstImpact) {
            EXPECT_EQ(view->firstImpact->node, Laid(expected->firstImpact->node));
            EXPECT_EQ(view->firstImpact->material, Laid(expected->firstImpact->material));
            EXPECT_EQ(view->firstImpact->materialRelated,
                      Laid(expected->firstImpact->materialRelated));
        }
    }
}

TEST_F(CombatRecordsTest, TornCombatRecordsAnswerAbsent) {
    const FormHandle firebolt = LaidForm(kFirebolt);
    const FormHandle fireball = LaidForm(kFireball);
    const FormHandle wolf = LaidForm(kWolf);
    // One bad number makes the whole explosion absent; the backend does not hand out a view with a
    // NaN in it.
    Overwrite(fireball, sim::records::BGSExplosion::damage,
              std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(backend_.GetExplosion(fireball), std::nullopt);
    // A spell whose table is gone, a race whose body part data is some other form.
    Overwrite(firebolt, 0, static_cast<const void*>(nullptr));
    EXPECT_EQ(backend_.GetMagicItem(firebolt), std::nullopt);
    // The pointer is readable and leads to a real form, the sword, so no read faults; it is the
    // form type of what it points to that gives the wrong target away.
    Overwrite(LaidForm(kWolfRace), sim::records::TESRace::bodyPartData,
              static_cast<const void*>(LaidForm(kSword)));
    EXPECT_EQ(backend_.GetBodyPartData(LaidForm(kWolfRace)), nullptr);
    // Records of the wrong form type answer nothing of the group.
    Overwrite(LaidForm(kSword), sim::records::TESForm::formType, uint8_t{0});
    EXPECT_EQ(backend_.GetWeapon(LaidForm(kSword)), std::nullopt);
    Overwrite(firebolt, sim::records::TESForm::formType, uint8_t{0});
    // The wolf itself is intact here. Its right ready spell still points to the firebolt, whose
    // type no longer says spell, so the check on the target has to refuse it.
    EXPECT_EQ(backend_.GetReadySpell(wolf, false), nullptr);
    EXPECT_EQ(backend_.GetHazard(firebolt), std::nullopt);
    // Asserted first so that the false below can be laid to the keyword's changed type; the effect
    // and its keyword list are not altered in between.
    ASSERT_TRUE(backend_.HasKeyword(LaidForm(kFireEffect), LaidForm(kKeyword)));
    Overwrite(LaidForm(kKeyword), sim::records::TESForm::formType, uint8_t{0});
    EXPECT_FALSE(backend_.HasKeyword(LaidForm(kFireEffect), LaidForm(kKeyword)));
    Overwrite(wolf, sim::records::TESForm::formType, uint8_t{0});
    EXPECT_EQ(backend_.GetEquippedObject(wolf, false), nullptr);
    EXPECT_FALSE(backend_.ExplosionGate(LaidForm(kPlayerFormId), nullptr));
    EXPECT_EQ(backend_.GetProjectile(nullptr), std::nullopt);
    EXPECT_EQ(backend_.GetBodyPart(nullptr, 0), std::nullopt);
}

// A field that reads without a fault but not as the game lays it out (what a misread offset
// gives) answers absent and is named in the log, once however often it is read.
TEST_F(CombatRecordsTest, FieldsThatReadImplausiblyAreNamedOnce) {
    // An earlier test of the program may have noted the same fields already.
    backend::ForgetLoggedGameMemoryNotes();
    testing::LogCapture log;
    const FormHandle wolf = LaidForm(kWolf);
    const FormHandle firebolt = LaidForm(kFirebolt);
    Overwrite(wolf, sim::records::Actor::race, static_cast<const void*>(LaidForm(kSword)));
    // The size claims about two billion effects. It has to be refused by its value alone, before
    // the list is walked.
    Overwrite(firebolt, sim::records::MagicItem::effects + sim::records::BSTArray::size,
              uint32_t{0x7FFFFFF0});
    // Keeps the address of the table, the record's first field, because the plant further down
    // sets the field to this address plus 8, one pointer on.
    const void* table = *static_cast<const void* const*>(static_cast<const void*>(firebolt));
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(backend_.GetRace(wolf), nullptr);
        EXPECT_EQ(backend_.GetMagicItem(firebolt), std::nullopt);
    }
    // The spell's table moved off its routines: the slot holds none.
    Overwrite(firebolt, 0, static_cast<const void*>(static_cast<const char*>(table) + 8));
    // The effect list's size is still the planted one, so an absent answer would come in any case;
    // the line about the slot, counted below, is what shows that the table was refused.
    EXPECT_EQ(backend_.GetMagicItem(firebolt), std::nullopt);
    const auto count = [&log](const std::string& line) {
        const auto lines = log.Lines();
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(count("Game memory: an actor's race does not read as a race; answered absent"), 1);
    EXPECT_EQ(count("Game memory: a magic item's effect list reads beyond any the game holds; "
                    "answered absent"),
              1);
    char slot[16];
    std::snprintf(slot, sizeof slot, "%X", sim::records::MagicItem::GetSpellType);
    EXPECT_EQ(count("Game memory: a game record's table holds no routine at slot 0x" +
                    std::string(slot) + "; that call answered absent"),
              1);
}

// Monitor threads read records the game may be tearing down: what can be checked answers
// "absent" rather than a wrong value.
TEST_F(GameBackendTest, TornRecordsAnswerAbsent) {
    const FormHandle bandit = LaidForm(kBandit);
    const NodeHandle head = backend_.FindNode(backend_.GetRootNode(bandit), "NPC Head [Head]");
    ASSERT_NE(head, nullptr);
    // The offset plus 4 is the second of the three floats. One bad coordinate makes the whole
    // transform absent, rotation included.
    Overwrite(head, sim::records::NiAVObjectVR::worldTranslate + 4,
              std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(backend_.GetWorldTransform(head), std::nullopt);
    // Done while the bandit's form type is intact. After the type is cleared below, an absent
    // position could come from the type check and would say nothing about the infinity.
    Overwrite(bandit, sim::records::TESObjectREFR::location,
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(backend_.GetReferencePosition(bandit), std::nullopt);
    // With the form type gone the record no longer counts as an actor, so its race and root node
    // are refused although those fields have not been touched.
    Overwrite(bandit, sim::records::TESForm::formType, uint8_t{0});
    EXPECT_FALSE(backend_.IsActor(bandit));
    EXPECT_EQ(backend_.GetRace(bandit), nullptr);
    EXPECT_EQ(backend_.GetRootNode(bandit), nullptr);
    Overwrite(LaidForm(kCell), sim::records::TESForm::formType, uint8_t{0});
    EXPECT_EQ(backend_.GetPlayerCell(), nullptr);
    EXPECT_TRUE(backend_.GetCellReferences(LaidForm(kCell)).empty());

    EXPECT_EQ(backend_.GetFormId(nullptr), 0u);
    EXPECT_EQ(backend_.GetFullName(nullptr), std::nullopt);
    EXPECT_EQ(backend_.GetModelPath(nullptr), std::nullopt);
    EXPECT_EQ(backend_.GetRootNode(nullptr), nullptr);
    EXPECT_EQ(backend_.GetNodeName(nullptr), std::nullopt);
    EXPECT_EQ(backend_.FindNode(nullptr, "NPC Head [Head]"), nullptr);
    EXPECT_EQ(backend_.GetVisualEffect(nullptr), std::nullopt);
}

// A record freed and reused, or a field the backend misreads, holds anything: each bad value
// written into a field the backend follows answers "absent" for the read that follows it, with no
// fault, and leaves one log line for the field.
TEST_F(GameBackendTest, BadValuesInFollowedFieldsAnswerAbsentWithoutAFault) {
    testing::LogCapture log;
    const size_t page = 0x1000;
    void* given = platform::AllocatePages(page, platform::PageAccess::kReadWrite);
    ASSERT_NE(given, nullptr);
    platform::ReleasePages(given, page);  // an address no longer mapped
    struct BadValue {
        const char* name;
        uintptr_t value;
    };
    // The four values fail in different ways. The garbage and the last value are no canonical x64
    // addresses, which need bits 47 to 63 all equal; 0x8000000000001000 has bit 63 set and bit 47
    // clear. The released page is a well-formed address with nothing behind it, and 0x10 is what a
    // small offset from a null pointer gives.
    const BadValue values[] = {
        {"garbage bytes", 0xA5A5A5A5A5A5A5A5},
        {"an unmapped page", reinterpret_cast<uintptr_t>(given)},
        {"a small pointer", 0x10},
        {"a non-canonical pointer", 0x8000000000001000},
    };
    // Pairs a pointer field with a read that has to follow it. A read that does not depend on the
    // field would fail the test, since planting there would change nothing.
    struct Field {
        const char* name;
        FormId record;
        uintptr_t offset;
        std::function<bool(backend::GameBackend&)> absent;  // the read that follows the field
    };
    const Field fields[] = {
        {"the player's process", kPlayerFormId, sim::records::Actor::currentProcess,
         [](backend::GameBackend& b) { return !b.GetPlayerControllerState().has_value(); }},
        {"an actor's race", kBandit, sim::records::Actor::race,
         [](backend::GameBackend& b) { return b.GetRace(b.LookupForm(kBandit)) == nullptr; }},
        {"a reference's loaded data", kBandit, sim::records::TESObjectREFR::loadedData,
         [](backend::GameBackend& b) { return b.GetRootNode(b.LookupForm(kBandit)) == nullptr; }},
        {"the player's actor values", kPlayerFormId, sim::records::Actor::actorValueOwner,
         [](backend::GameBackend& b) { return b.GetPlayerActorValue(kHealth) == 0.0f; }},
        {"a reference's base object", kBandit, sim::records::TESObjectREFR::objectReference,
         [](backend::GameBackend& b) { return b.GetBaseObject(b.LookupForm(kBandit)) == nullptr; }},
    };
    for (const Field& field : fields) {
        for (const BadValue& bad : values) {
            SCOPED_TRACE(std::string(field.name) + ", " + bad.name);
            world_.RefreshGameMemory();
            // The field must answer while it is intact; otherwise the absent answer after the
            // plant would prove nothing.
            ASSERT_FALSE(field.absent(backend_)) << "the read answers before the plant";
            const void* record = LaidRecord(field.record);
            ASSERT_NE(record, nullptr);
            // The counter is not reset between plants, so the test compares before and after. An
            // increase shows that the bad pointer was followed and refused, and that the read did
            // not turn back for some other reason.
            const uint64_t refusedBefore = backend::RefusedReadCount();
            Overwrite(record, field.offset, reinterpret_cast<const void*>(bad.value));
            EXPECT_TRUE(field.absent(backend_));
            EXPECT_GT(backend::RefusedReadCount(), refusedBefore);
        }
    }
    // A huge count over garbage: the cell's scatter table claims every entry there could be.
    world_.RefreshGameMemory();
    const void* references =
        static_cast<const char*>(LaidRecord(kCell)) + sim::records::TESObjectCELL::references;
    // A capacity of 0xFFFFFFFF would mean over four billion entries to visit, so the backend has
    // to give up on the count or on a refused read, not try them one after another.
    Overwrite(references, sim::records::BSTScatterTable::capacity, uint32_t{0xFFFFFFFF});
    Overwrite(references, sim::records::BSTScatterTable::entries,
              reinterpret_cast<const void*>(uintptr_t{0xA5A5A5A5A5A5A5A5}));
    EXPECT_TRUE(backend_.GetCellReferences(LaidForm(kCell)).empty());
    size_t faultLines = 0;
    for (const std::string& line : log.Lines()) {
        faultLines += line.rfind("Game memory: a read at +0x", 0) == 0;
    }
    // At least one, not one for each field: a field is noted once however often it is read, so an
    // earlier test of the same program may have used some of the notes up.
    EXPECT_GE(faultLines, 1u);
}

// A backend offset planted wrong reads what the game keeps there instead: each field the backend
// follows is given, in turn, the bytes 8 and 0x100 further on in its record (what an offset off
// by as much would read), and each table slot the bytes of the slot after it. Whatever that is,
// the read that follows it answers without a fault.
TEST_F(GameBackendTest, PlantedOffsetsAndSlotsReadWithoutAFault) {
    struct Plant {
        const char* name;
        FormId record;
        uintptr_t offset;
    };
    const Plant plants[] = {
        {"the player's process", kPlayerFormId, sim::records::Actor::currentProcess},
        {"the player's cell", kPlayerFormId, sim::records::TESObjectREFR::parentCell},
        {"the player's loaded data", kPlayerFormId, sim::records::TESObjectREFR::loadedData},
        {"the player's rig", kPlayerFormId, sim::records::PlayerCharacterVR::nodes},
        {"the player's actor values", kPlayerFormId, sim::records::Actor::actorValueOwner},
        {"an actor's race", kBandit, sim::records::Actor::race},
        {"an actor's base", kBandit, sim::records::TESObjectREFR::objectReference},
        {"a reference's loaded data", kRock, sim::records::TESObjectREFR::loadedData},
        {"the cell's references", kCell,
         sim::records::TESObjectCELL::references + sim::records::BSTScatterTable::entries},
    };
    // Every read the monitors and the hits make of these records.
    const auto readAll = [this] {
        // The bandit is looked up again on each run, because the plants come and go between them.
        // Results are thrown away: with a wrong offset there is no right value to expect, and the
        // test fails through a fault that ends the program.
        const FormHandle bandit = backend_.LookupForm(kBandit);
        (void)backend_.GetPlayerControllerState();
        (void)backend_.GetPlayerFurnitureBase();
        (void)backend_.GetPlayerActorValue(kHealth);
        (void)backend_.GetPlayerMovementState();
        (void)backend_.IsPlayerUnderwater();
        for (const FormHandle cellReference :
             backend_.GetCellReferences(backend_.GetPlayerCell())) {
            (void)backend_.GetBaseObject(cellReference);
            (void)backend_.GetReferencePosition(cellReference);
        }
        (void)backend_.GetFullName(backend_.GetBaseObject(bandit));
        (void)backend_.GetBodyPartData(backend_.GetRace(bandit));
        for (const FormId id : {kPlayerFormId, kBandit, kRock}) {
            const NodeHandle root = backend_.GetRootNode(backend_.LookupForm(id));
            (void)backend_.GetWorldTransform(backend_.FindNode(root, "NPC Head [Head]"));
            (void)backend_.GetNodeName(root);
        }
        for (const uint32_t entry : {RigNode::kHmd, RigNode::kLeftHand, RigNode::kRightHand}) {
            (void)backend_.GetWorldTransform(backend_.GetPlayerRigNode(entry));
        }
    };
    for (const Plant& plant : plants) {
        for (const uintptr_t by : {uintptr_t{8}, uintptr_t{0x100}}) {
            SCOPED_TRACE(std::string(plant.name) + " off by " + std::to_string(by));
            // Puts the fields back, so the plants do not pile up from one round to the next.
            world_.RefreshGameMemory();
            const char* record = static_cast<const char*>(LaidRecord(plant.record));
            uint64_t elsewhere = 0;
            // For the race field off by 8, the eight bytes that follow the race pointer are copied
            // over it, which is what a backend with its offset 8 too high would read. The copy
            // goes through a 64-bit number since what lies there may be no pointer.
            std::memcpy(&elsewhere, record + plant.offset + by, sizeof elsewhere);
            Overwrite(record, plant.offset, elsewhere);
            readAll();
        }
    }
    // A slot one off: the next entry of the node's and the actor values' tables.
    world_.RefreshGameMemory();
    const NodeHandle head =
        backend_.FindNode(backend_.GetRootNode(LaidForm(kBandit)), "NPC Head [Head]");
    ASSERT_NE(head, nullptr);
    struct SlotPlant {
        const char* name;
        const void* record;
        uint32_t slot;
    };
    // Each of the two objects starts with the address of its table. The actor values are a base
    // inside the player's record with a table of their own, hence the second record is the player
    // plus an offset.
    const SlotPlant slots[] = {
        {"the search by name", head, sim::records::NiSlot::GetObjectByName},
        {"an actor value",
         static_cast<const char*>(LaidRecord(kPlayerFormId)) + sim::records::Actor::actorValueOwner,
         sim::records::ActorValueOwnerSlot::GetPermanentActorValue},
    };
    for (const SlotPlant& plant : slots) {
        SCOPED_TRACE(plant.name);
        auto* table =
            const_cast<const void**>(*static_cast<const void* const* const*>(plant.record));
        // Kept for restoring. A table can serve many objects, so a slot left altered would change
        // later calls on other objects as well.
        const void* kept = table[plant.slot];
        table[plant.slot] = table[plant.slot + 1];
        readAll();
        table[plant.slot] = kept;
    }
    // With both slots put back the search finds the head again, so the calls through a wrong slot
    // left the node and its table usable.
    EXPECT_EQ(backend_.FindNode(backend_.GetRootNode(LaidForm(kBandit)), "NPC Head [Head]"), head);
}

// The water system's address is the project's guess: whatever else the game keeps there
// (garbage, another object, an array of objects of other types) answers "no water system"
// without a fault, and so does a system the monitor was given that turns into something else.
TEST_F(GameBackendTest, TheGuessedWaterSystemAddressIsFollowedOnlyToAWaterSystem) {
    // The location in the image where the game keeps its pointer to the water system, not a cell
    // of the game world. The plants below replace the pointer stored there.
    const auto cell =
        reinterpret_cast<const void*>(world_.Image().Address(GameOffset::kWaterSystem));
    const WaterManagerHandle laid = backend_.GetWaterManager();
    ASSERT_NE(laid, nullptr);
    ASSERT_EQ(backend_.GetWaterObjects(laid).size(), 2u);

    void* unreadable = platform::AllocatePages(0x1000, platform::PageAccess::kNone);
    ASSERT_NE(unreadable, nullptr);
    const void* node = backend_.GetRootNode(LaidForm(kBandit));
    const void* form = LaidForm(kBanditBase);
    // A water object whose table's type information names another of the game's types.
    struct Locator {
        // The layout of the locator that MSVC run-time type information keeps for a class: on x64
        // the signature is 1, and the type descriptor is an offset from the image base, not a
        // pointer.
        uint32_t signature, offset, constructorOffset, typeDescriptor, hierarchy;
    };
    const Locator formLocator{1, 0, 0, static_cast<uint32_t>(GameOffset::kTypeTESForm), 0};
    // The locator's address sits one pointer before the first routine, so the object's table
    // address has to be that of the second element, formTable[1]; the locator is found by stepping
    // one back.
    const void* formTable[2] = {&formLocator, nullptr};
    alignas(16) char otherType[0x78] = {};
    const void* otherTable = &formTable[1];
    std::memcpy(otherType, &otherTable, sizeof otherTable);
    // A water object whose locator is no x64 one.
    const Locator oldLocator{0, 0, 0, static_cast<uint32_t>(GameOffset::kTypeTESWaterObject), 0};
    // The type descriptor here does name the water object; the signature of 0 alone has to rule
    // the locator out, for in that layout the fields are not offsets from the image base.
    const void* oldTable[2] = {&oldLocator, nullptr};
    alignas(16) char oldSignature[0x78] = {};
    const void* oldTableStart = &oldTable[1];
    std::memcpy(oldSignature, &oldTableStart, sizeof oldTableStart);

    struct Held {
        const char* what;
        const void* data;  // the object array
        uint32_t capacity;
        uint32_t size;
    };
    const void* nodes[] = {node};
    const void* forms[] = {form};
    const void* otherTypes[] = {otherType};
    const void* oldSignatures[] = {oldSignature};
    // The first four cases have a plausible array of one element and differ in what the element
    // is. The next claims 5 elements in a capacity of 2, then comes an array that cannot be read,
    // and last a list of one node with an absurd capacity.
    const Held cases[] = {
        {"nodes", nodes, 1, 1},
        {"forms without a table", forms, 1, 1},
        {"objects of another type", otherTypes, 1, 1},
        {"a locator of another layout", oldSignatures, 1, 1},
        {"a size above the capacity", nullptr, 2, 5},
        {"an unreadable array", unreadable, 4, 4},
        {"a capacity no table of the game has", nodes, 0x7FFFFFFF, 1},
    };
    for (const Held& held : cases) {
        SCOPED_TRACE(held.what);
        // A zeroed block presented as a water system: its object array alone is filled in, with
        // the data pointer first, the capacity 8 bytes on and the size 16 bytes on.
        alignas(16) char foreign[0x40] = {};
        std::memcpy(foreign + sim::records::TESWaterSystem::waterObjects, &held.data,
                    sizeof held.data);
        std::memcpy(foreign + sim::records::TESWaterSystem::waterObjects + 8, &held.capacity, 4);
        std::memcpy(foreign + sim::records::TESWaterSystem::waterObjects + 0x10, &held.size, 4);
        Overwrite(cell, 0, static_cast<const void*>(foreign));
        EXPECT_EQ(backend_.GetWaterManager(), nullptr);
        // Also handed over directly, as by a monitor that kept the handle: GetWaterObjects has to
        // check the system itself and not rely on GetWaterManager having done so.
        EXPECT_TRUE(
            backend_
                .GetWaterObjects(static_cast<WaterManagerHandle>(static_cast<const void*>(foreign)))
                .empty());
    }
    // Here the stored pointer itself leads nowhere, while the cases above pointed to a readable
    // block: the first address is a page that refuses reads, the second is far too low to be an
    // object.
    for (const void* garbage :
         {static_cast<const void*>(unreadable), reinterpret_cast<const void*>(uintptr_t{0x10})}) {
        SCOPED_TRACE(garbage == unreadable ? "an unreadable page" : "a small number");
        Overwrite(cell, 0, garbage);
        EXPECT_EQ(backend_.GetWaterManager(), nullptr);
    }

    // The system once given turns into something else: its first object's table is a node's.
    Overwrite(cell, 0, static_cast<const void*>(laid));
    EXPECT_EQ(backend_.GetWaterManager(), laid);
    const void* const* objects = nullptr;
    std::memcpy(&objects,
                reinterpret_cast<const char*>(laid) + sim::records::TESWaterSystem::waterObjects,
                sizeof objects);
    Overwrite(objects[0], 0, *static_cast<const void* const*>(node));
    // The second object is untouched, yet the answer is empty: one element of another type rejects
    // the whole array.
    EXPECT_TRUE(backend_.GetWaterObjects(laid).empty());
    platform::ReleasePages(unreadable, 0x1000);
}

TEST_F(GameBackendTest, AWorldWithoutThePlayersSingletonsAnswersAbsent) {
    world_.SetWaterManagerPresent(false);
    world_.SetProcessListsPresent(false);
    world_.SetDataHandlerPresent(false);
    world_.RefreshGameMemory();
    EXPECT_EQ(backend_.GetWaterManager(), nullptr);
    EXPECT_TRUE(backend_.GetWaterObjects(nullptr).empty());
    EXPECT_EQ(backend_.GetProcessLists(), nullptr);
    EXPECT_EQ(backend_.GetActiveVisualEffectCount(nullptr), 0u);
    EXPECT_FALSE(backend_.HasDataHandler());
    // The fixture did add this plugin, so the absent index comes from there being no data handler.
    EXPECT_EQ(backend_.PluginLoadIndex("Dawnguard.esm"), std::nullopt);
}

// --- Equipment, the player's hands and actions, biped slots and animation-event owners ---

constexpr FormId kHelmet = 0x1001;
constexpr FormId kShield = 0x1002;
constexpr FormId kNecklace = 0x1003;
constexpr FormId kBareArmor = 0x1004;  // an armour form the world gives no slots
constexpr FormId kArrows = 0x1005;
constexpr FormId kBareAmmo = 0x1006;
constexpr FormId kBread = 0x1007;
constexpr FormId kPoison = 0x1008;
// CombatRecordsTest has members named kBow, kSword and kFirebolt with other ids; inside that
// fixture they hide these, which serve the equipment tests.
constexpr FormId kBow = 0x1009;
constexpr FormId kCrossbow = 0x100A;
constexpr FormId kSword = 0x100B;
constexpr FormId kWordWallActivator = 0x100C;
constexpr FormId kRejectedActivator = 0x100D;
constexpr FormId kFirebolt = 0x100E;
constexpr FormId kStaff = 0x100F;
constexpr FormId kStaffEnchantment = 0x1010;
constexpr FormId kNoForm = 0xFF00F000;

// Adds objects in contrasting pairs: ones that answer a question with yes, and ones of the same
// form type set up without slots or to be turned down. This separates what the type code decides
// from what the game's own cast and fields decide.
class GameBackendEquipmentTest : public GameBackendTest {
protected:
    GameBackendEquipmentTest() {
        world_.AddApparel(kHelmet, 0x1, {}, "Iron Helmet");
        world_.AddApparel(kShield, 0x200);
        world_.AddApparel(kNecklace, 0x20);
        // The necklace keeps its slot mask but fails the armour query, so PassesArmorQuery cannot
        // be answered from the mask or the form type.
        world_.SetArmorQueryAnswer(kNecklace, false);
        world_.AddForm(kBareArmor, FormType::kArmor);
        world_.AddAmmo(kArrows, "Iron Arrow");
        world_.AddForm(kBareAmmo, FormType::kAmmo);
        world_.AddPotion(kBread, 0x2);
        world_.AddPotion(kPoison, 0x20000);
        world_.AddRangedWeapon(kBow, 7);
        world_.AddRangedWeapon(kCrossbow, 9);
        world_.AddWeapon(kSword, 1);
        world_.AddBaseObject(kWordWallActivator, AnimationFormType::kActivator,
                             "Effects\\FXWordWall\\PowerWordWall.nif");
        world_.AddBaseObject(kRejectedActivator, AnimationFormType::kActivator, "Barrier.nif");
        world_.SetActivatorAccepted(kRejectedActivator, false);
        world_.AddSpell(kFirebolt, {.fullName = "Firebolt"});
        world_.AddEnchantment(kStaffEnchantment, {});
        world_.RefreshGameMemory();
    }
};

// Each form asked every question of its group: the type code, the game's cast and the field
// behind it must give the world's answer, "no" included.
TEST_F(GameBackendEquipmentTest, ObjectsAnswerAsTheWorldDoes) {
    const FormId ids[] = {kHelmet,
                          kShield,
                          kNecklace,
                          kBareArmor,
                          kArrows,
                          kBareAmmo,
                          kBread,
                          kPoison,
                          kBow,
                          kCrossbow,
                          kSword,
                          kRockStatic,
                          kWordWallActivator,
                          kRejectedActivator,
                          kFirebolt,
                          kBandit,
                          kNoForm};
    for (const FormId id : ids) {
        SCOPED_TRACE(id);
        const FormHandle simulated = world_.LookupForm(id);
        const FormHandle read = backend_.LookupForm(id);
        EXPECT_EQ(backend_.GetArmorSlotMask(read), world_.GetArmorSlotMask(simulated));
        EXPECT_EQ(backend_.PassesArmorQuery(read), world_.PassesArmorQuery(simulated));
        EXPECT_EQ(backend_.IsAmmoObject(read), world_.IsAmmoObject(simulated));
        EXPECT_EQ(backend_.GetPotionFlags(read), world_.GetPotionFlags(simulated));
        EXPECT_EQ(backend_.GetWeaponTypeOf(read), world_.GetWeaponTypeOf(simulated));
        EXPECT_EQ(backend_.IsActivatorObject(read), world_.IsActivatorObject(simulated));
    }
    // What the table above must have met: each answer given at least once.
    EXPECT_EQ(backend_.GetArmorSlotMask(LaidForm(kShield)), std::optional<uint32_t>(0x200));
    EXPECT_FALSE(backend_.PassesArmorQuery(LaidForm(kNecklace)));
    EXPECT_TRUE(backend_.PassesArmorQuery(LaidForm(kShield)));
    EXPECT_EQ(backend_.GetPotionFlags(LaidForm(kPoison)), std::optional<uint32_t>(0x20000));
    EXPECT_EQ(backend_.GetWeaponTypeOf(LaidForm(kCrossbow)), std::optional<uint8_t>(9));
    EXPECT_TRUE(backend_.IsAmmoObject(LaidForm(kArrows)));
    EXPECT_TRUE(backend_.IsActivatorObject(LaidForm(kWordWallActivator)));
}

TEST_F(GameBackendEquipmentTest, ThePlayersHandsBlockAndAnimationVariablesAreTheWorlds) {
    struct HandsCase {
        const char* what;
        std::function<void(SimWorld&)> set;
    };
    // The cases build on one another, since nothing is reset in between: the third empties the
    // right hand of the staff before giving it the sword, blocking stays on through the case after
    // it, and the last case clears hands, block and variable.
    const HandsCase cases[] = {
        {"a spell in the left hand", [](SimWorld& w) { w.PutSpellInHand(true, kFirebolt); }},
        {"a staff in the right hand",
         [](SimWorld& w) { w.EquipStaff(false, kStaff, kStaffEnchantment); }},
        {"a shield and a sword",
         [](SimWorld& w) {
             w.EmptyHand(false);
             w.SetPlayerEquippedObject(true, kShield);
             w.SetPlayerEquippedObject(false, kSword);
         }},
        {"blocking", [](SimWorld& w) { w.SetPlayerBlockWanted(true); }},
        {"the blocking variable",
         [](SimWorld& w) { w.SetPlayerAnimationVariable("IsBlocking", true); }},
        {"both hands empty, nothing wanted",
         [](SimWorld& w) {
             w.EmptyHand(true);
             w.EmptyHand(false);
             w.SetPlayerBlockWanted(false);
             w.SetPlayerAnimationVariable("IsBlocking", false);
         }},
    };
    for (const HandsCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(world_);
        world_.RefreshGameMemory();
        for (const bool left : {true, false}) {
            SCOPED_TRACE(left ? "left" : "right");
            EXPECT_EQ(backend_.GetPlayerSelectedSpell(left),
                      Laid(world_.GetPlayerSelectedSpell(left)));
            EXPECT_EQ(backend_.GetPlayerEquippedObject(left),
                      Laid(world_.GetPlayerEquippedObject(left)));
        }
        EXPECT_EQ(backend_.GetPlayerBlockWanted(), world_.GetPlayerBlockWanted());
        // "IsAttacking" is set by no case, so it shows that a variable is found by its name and
        // not by being the one that is set.
        for (const char* name : {"IsBlocking", "IsAttacking"}) {
            EXPECT_EQ(backend_.GetPlayerAnimationVariableBool(name),
                      world_.GetPlayerAnimationVariableBool(name))
                << name;
        }
    }
    EXPECT_FALSE(backend_.GetPlayerAnimationVariableBool(nullptr));
}

TEST_F(GameBackendEquipmentTest, ThePlayersBipedSlotsAreTheWorlds) {
    ASSERT_TRUE(world_.SetPlayerBipedSlot(BipedSlot::kShield, kShield, "ShieldObject",
                                          "NPC L Forearm [LLar]", {90, -40, 100}));
    ASSERT_TRUE(world_.SetPlayerBipedSlot(BipedSlot::kFirstWeapon, kSword, "WeaponObject",
                                          "NPC R Hand [RHnd]", {110, -40, 90}));
    // A slot with a node but no item: the two fields are compared separately, and an empty item
    // must not make the slot or its object absent.
    ASSERT_TRUE(world_.SetPlayerBipedSlot(BipedSlot::kLastWeapon, 0, "EmptyObject",
                                          "NPC R Hand [RHnd]", {110, -40, 90}));
    world_.RefreshGameMemory();
    // Goes through slots 0 to 42, whether filled above or not, and the world decides which of them
    // exist; an empty slot and a slot that does not exist are different answers.
    for (uint32_t slot = 0; slot <= 42; ++slot) {
        SCOPED_TRACE(slot);
        const auto expected = world_.GetPlayerBipedSlot(slot);
        const auto read = backend_.GetPlayerBipedSlot(slot);
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(read->item, Laid(expected->item));
            EXPECT_EQ(read->object, Laid(expected->object));
        }
    }
    const auto shield = backend_.GetPlayerBipedSlot(BipedSlot::kShield);
    ASSERT_TRUE(shield && shield->object != nullptr);
    // Follows the node out of the slot to its parent, whose name was given when the shield was
    // placed, so the object read is shown to hang in the skeleton.
    EXPECT_EQ(backend_.GetNodeName(backend_.GetNodeParent(shield->object)),
              std::optional<std::string>("NPC L Forearm [LLar]"));
}

// The slots' receivers run on the owner's event-sink base: the owner is the reference around it.
TEST_F(GameBackendEquipmentTest, AnimationEventOwnersAreTheReferencesAroundTheSinks) {
    for (const FormId id : {kPlayerFormId, kBandit, kWordWall, kNoForm}) {
        SCOPED_TRACE(id);
        // The sink is an address inside the reference's record, not its start, so the backend has
        // to step back by the base's offset and then check what it finds there.
        const void* sink = world_.GameMemory()->AnimationEventSinkOf(id);
        const FormHandle simulated = world_.LookupForm(id);
        EXPECT_EQ(backend_.GetAnimationEventOwner(sink), Laid(simulated));
    }
    EXPECT_EQ(backend_.GetAnimationEventOwner(nullptr), nullptr);
}

TEST_F(GameBackendEquipmentTest, TornEquipmentRecordsAnswerAbsent) {
    world_.PutSpellInHand(true, kFirebolt);
    world_.SetPlayerEquippedObject(false, kBow);
    ASSERT_TRUE(world_.SetPlayerBipedSlot(BipedSlot::kShield, kShield, "ShieldObject",
                                          "NPC L Forearm [LLar]", {90, -40, 100}));
    world_.RefreshGameMemory();
    // Both hands answer before the forms are torn, so the nulls below come from the changed type
    // codes.
    ASSERT_NE(backend_.GetPlayerSelectedSpell(true), nullptr);
    ASSERT_NE(backend_.GetPlayerEquippedObject(false), nullptr);

    // Forms whose type code no longer reads as what they were.
    for (const FormId id :
         {kHelmet, kArrows, kBread, kBow, kWordWallActivator, kFirebolt, kShield, kWordWall}) {
        Overwrite(LaidForm(id), sim::records::TESForm::formType, uint8_t{0});
    }
    EXPECT_EQ(backend_.GetArmorSlotMask(LaidForm(kHelmet)), std::nullopt);
    EXPECT_FALSE(backend_.PassesArmorQuery(LaidForm(kHelmet)));
    EXPECT_FALSE(backend_.IsAmmoObject(LaidForm(kArrows)));
    EXPECT_EQ(backend_.GetPotionFlags(LaidForm(kBread)), std::nullopt);
    EXPECT_EQ(backend_.GetWeaponTypeOf(LaidForm(kBow)), std::nullopt);
    EXPECT_FALSE(backend_.IsActivatorObject(LaidForm(kWordWallActivator)));
    // The player's record has not been altered at this point; the type codes of the spell and the
    // bow are what refuses them.
    EXPECT_EQ(backend_.GetPlayerSelectedSpell(true), nullptr);
    EXPECT_EQ(backend_.GetPlayerEquippedObject(false), nullptr);
    // The slot is still answered, with a null item, because the player and the slot are intact and
    // the shield's form alone is torn. Further down, with the player's own type cleared, the same
    // call gives nullopt.
    EXPECT_EQ(backend_.GetPlayerBipedSlot(BipedSlot::kShield)->item, nullptr);
    EXPECT_EQ(backend_.GetAnimationEventOwner(world_.GameMemory()->AnimationEventSinkOf(kWordWall)),
              nullptr);

    // Without the player every read of it answers absent.
    Overwrite(LaidForm(kPlayerFormId), sim::records::TESForm::formType, uint8_t{0});
    EXPECT_EQ(backend_.GetPlayerSelectedSpell(false), nullptr);
    EXPECT_EQ(backend_.GetPlayerEquippedObject(true), nullptr);
    EXPECT_FALSE(backend_.GetPlayerBlockWanted());
    EXPECT_FALSE(backend_.GetPlayerAnimationVariableBool("IsBlocking"));
    EXPECT_EQ(backend_.GetPlayerBipedSlot(BipedSlot::kShield), std::nullopt);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
