// World actions of animation-graph owners and their events.

#include "sim/host/world_actions_animation.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// The event's text, or null for an event without one.
std::optional<std::string> EventText(const ActionReader& read) {
    // A missing "event" is refused while an explicit null is accepted, so an event without text
    // has to be asked for and cannot come from a forgotten member.
    if (!read.Has("event")) {
        read.Fail("event", "a text or null (missing)");
    }
    if (read.IsNull("event")) {
        return std::nullopt;
    }
    return read.Text("event");
}

// Builds the handler for one slot. The slot is captured by value because the handler lives on in
// the table after this function has returned.
Handler EventHandler(AnimationSlot slot) {
    return [slot](const ActionReader& read, SimWorld& world) {
        // For the player slot the owner is fixed and "owner" is not read; the other two slots
        // require it. The owner is not looked up here.
        const FormId owner = slot == AnimationSlot::kPlayer ? kPlayerFormId : read.Id("owner");
        const std::optional<std::string> text = EventText(read);
        // A null pointer stands for an event without text, which differs from a pointer to an
        // empty text. The pointer borrows from the local text, so it is good only until this
        // handler returns.
        world.SendAnimationEvent(slot, owner, text ? text->c_str() : nullptr);
    };
}

}  // namespace

const std::map<std::string, Handler>& AnimationWorldActions() {
    static const std::map<std::string, Handler> handlers = {
        {"addBaseObject",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             // The limit of 255 is checked before the number is cast to a form type.
             const uint32_t type = read.Unsigned("formType", 255);
             world.AddBaseObject(id, static_cast<FormType>(type),
                                 read.OptionalText("model").value_or(""),
                                 read.OptionalText("name").value_or(""));
             world.SetActivatorAccepted(id, read.Flag("activator", true));
         }},
        {"placeObject",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             const FormId base = read.Id("base");
             const Point3 position = read.Position("position");
             // The last argument is the actor flag, so the reference is placed as an object, not
             // an actor.
             world.PlaceReference(id, position, read.Float("yaw", 0.0f), false);
             // Names the reference by the identifier it was just placed under, so the placement
             // has to come first.
             world.SetReferenceBase(id, base);
         }},
        {"setName",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.SetFullName(id, read.Text("name"));
         }},
        {"playerAnimationEvent", EventHandler(AnimationSlot::kPlayer)},
        {"referenceAnimationEvent", EventHandler(AnimationSlot::kReference)},
        {"actorAnimationEvent", EventHandler(AnimationSlot::kActor)},
    };
    return handlers;
}

}  // namespace SkyrimVR_Korvane::sim
