// Scenario actions of animation-graph owners and their events: the objects they make as the host
// reports them, events sent through the fake image's slots with the owner's graph object and the
// event laid out as the game's, and the errors that name the member at fault.

#include "sim/host/world_actions_animation.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "host/animation_records.h"
#include "sim/host/world_actions.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::AnimationSlot;
using sim::ApplyWorldAction;
using sim::WorldActionResult;

// Each test gets its own fresh world, while the actions within one test build on each other in it.
class AnimationWorldActions : public ::testing::Test {
protected:
    WorldActionResult Apply(const char* text) {
        // Cleared first so that a message left by an earlier action cannot be taken for this
        // one's.
        error.clear();
        return ApplyWorldAction(json::parse(text), world, error);
    }

    sim::SimWorld world;
    std::string error;
};

TEST_F(AnimationWorldActions, ObjectsAreReferencesOfTheirBaseObjects) {
    // ASSERT is used for the four setup actions because the checks below look up what they made;
    // the streamed error tells which member was refused.
    ASSERT_EQ(Apply(R"({"action": "addBaseObject", "formId": "0x52172", "formType": 36,
                        "model": "Doors/Door01.nif", "name": "Door"})"),
              WorldActionResult::kApplied)
        << error;
    // Sets the activator member to false, so that the object is declined as an activator further
    // down.
    ASSERT_EQ(Apply(R"({"action": "addBaseObject", "formId": "0xD4B34", "formType": 24,
                        "model": "PowerWordWall.nif", "activator": false})"),
              WorldActionResult::kApplied)
        << error;
    ASSERT_EQ(Apply(R"({"action": "placeObject", "formId": "0x10D900", "base": "0x52172",
                        "position": [1, 2, 3]})"),
              WorldActionResult::kApplied)
        << error;
    ASSERT_EQ(Apply(R"({"action": "setName", "formId": "0x10D900", "name": "Front Door"})"),
              WorldActionResult::kApplied)
        << error;

    const FormHandle door = world.LookupForm(0x10D900);
    const FormHandle base = world.GetBaseObject(door);
    // The identifier was given as hexadecimal text and comes back as a number, reached through the
    // placed reference and not by a direct lookup.
    EXPECT_EQ(world.GetFormId(base), 0x52172u);
    EXPECT_EQ(world.GetFormType(base), AnimationFormType::kMovableStatic);
    EXPECT_EQ(world.GetModelPath(base), "Doors/Door01.nif");
    // The base object is called Door, so this shows that the name given to the reference itself is
    // the one read.
    EXPECT_EQ(world.GetFullName(door), "Front Door");
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(world.GetReferencePosition(door), (Point3{1, 2, 3}));
    EXPECT_FALSE(world.IsActivatorObject(base)) << "a door is no activator";
    EXPECT_FALSE(world.IsActivatorObject(world.LookupForm(0xD4B34))) << "declined";
    EXPECT_EQ(world.GetBaseObject(base), nullptr) << "a base object is no reference";
    // The owner of a graph is the reference it belongs to, while it exists.
    EXPECT_EQ(world.GetAnimationEventOwner(world.AnimationGraphOf(0x10D900)), door);
    // No reference was placed under 0xBAD. A graph can still be asked for, but it has no owner to
    // report.
    EXPECT_EQ(world.GetAnimationEventOwner(world.AnimationGraphOf(0xBAD)), nullptr);
    // The address of the error text stands for a pointer that is no graph at all; the lookup must
    // answer null for it.
    EXPECT_EQ(world.GetAnimationEventOwner(&error), nullptr);
}

TEST_F(AnimationWorldActions, EventsGoThroughTheirSlotsAsTheGameLaysThemOut) {
    // Only the owner of slot 1 is placed. The actor row uses 0xBAD, which has no reference, and
    // its event is sent all the same.
    world.PlaceReference(0x10D900, {0, 0, 0}, 0, false);
    struct Case {
        const char* action;
        int slot;
        FormId owner;
        const char* text;  // null: an event without text
    };
    const Case cases[] = {
        {R"({"action": "playerAnimationEvent", "event": "MRh_WardStart"})", 0, kPlayerFormId,
         "MRh_WardStart"},
        {R"({"action": "referenceAnimationEvent", "owner": "0x10D900", "event": "FXDoorOpen"})", 1,
         0x10D900, "FXDoorOpen"},
        {R"({"action": "actorAnimationEvent", "owner": "0xBAD", "event": "FlyStop"})", 2, 0xBAD,
         "FlyStop"},
        {R"({"action": "playerAnimationEvent", "event": null})", 0, kPlayerFormId, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Taken by reference, so the checks after the action see what the routine recorded during
        // the call.
        sim::SlotRoutineRecord& recording = world.Image().SlotRoutine(c.slot);
        // The routine will answer 7 from now on. The value stays set after the loop, and the last
        // line of this test relies on it.
        recording.result = 7;
        // Compared as a difference because slot 0 is used by two rows, so its count is not zero
        // the second time. Exactly one more call is expected for each action.
        const uint64_t before = recording.calls;
        ASSERT_EQ(Apply(c.action), WorldActionResult::kApplied) << error;
        EXPECT_EQ(recording.calls, before + 1);
        // The event itself is gone once the action returns, so the recorded address may be
        // compared with zero but must not be followed.
        EXPECT_EQ(recording.object, reinterpret_cast<uint64_t>(world.AnimationGraphOf(c.owner)));
        // The event lived on the sender's stack for the call; its address was passed.
        EXPECT_NE(recording.eventName, 0u);
    }
    // The text the receiver reads is the event's first field.
    const AnimationGraphEvent event{"Learned", nullptr, nullptr};
    EXPECT_EQ(AnimationEventText(&event), "Learned");
    // An event without text and no event at all both read as empty text, so a receiver needs no
    // null check of its own.
    const AnimationGraphEvent withoutText{nullptr, nullptr, nullptr};
    EXPECT_EQ(AnimationEventText(&withoutText), "");
    EXPECT_EQ(AnimationEventText(nullptr), "");
    // Null pointers are passed on to the routine and its answer comes back unchanged: 7, as set in
    // the loop above.
    EXPECT_EQ(world.SendAnimationEvent(AnimationSlot::kActor, nullptr, nullptr), 7u);
}

TEST_F(AnimationWorldActions, MalformedActionsNameTheMember) {
    // An absent member ends in "(missing)", while one of the wrong type or range does not. A form
    // type must fit one byte, so 300 is refused. Plain numbers pass as form identifiers: the rows
    // with formId 1 fail on another member.
    const struct {
        const char* action;
        const char* message;
    } cases[] = {
        {R"({"action": "playerAnimationEvent"})",
         "playerAnimationEvent: member \"event\": expected a text or null (missing)"},
        {R"({"action": "playerAnimationEvent", "event": 5})",
         "playerAnimationEvent: member \"event\": expected a text"},
        {R"({"action": "referenceAnimationEvent", "event": "Open"})",
         "referenceAnimationEvent: member \"owner\": expected a form identifier such as "
         "\"0x0008CDED\" (missing)"},
        {R"({"action": "addBaseObject", "formId": 1, "formType": 300})",
         "addBaseObject: member \"formType\": expected a whole number from 0 to 255"},
        {R"({"action": "placeObject", "formId": 1, "position": [0, 0, 0]})",
         "placeObject: member \"base\": expected a form identifier such as \"0x0008CDED\" "
         "(missing)"},
        {R"({"action": "setName", "formId": 1})",
         "setName: member \"name\": expected a text (missing)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(Apply(c.action), WorldActionResult::kMalformed);
        // The full text is compared, so a change of wording in the actions has to be made here as
        // well.
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
