/*
 * Turns the scenario actions for lasting player, cell, water, movement and magic-visual states
 * into calls on the simulated world. Each table entry reads its members through an ActionReader,
 * fills in defaults where the action may leave a member out, and hands the result to one or two
 * SimWorld setters. Nothing is kept here between actions: the state lives in SimWorld, from which
 * WorldMemoryWriter copies it into game-shaped records. Three small helpers cover the members that
 * need more than a plain read, namely box lists, controller names and flags without a default.
 */
#include "sim/host/world_actions_monitors.h"

#include "host/monitor_records.h"
#include "sim/host/game_record_offsets.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// An empty array gives an empty list, so an action can add a water object that has no boxes.
std::vector<WaterBox> WaterBoxes(const ActionReader& read) {
    const char* expected = "an array of boxes {\"centre\": [x, y, z], \"halfSize\": [x, y, z]}";
    const json& boxes = read.Required("boxes", expected);
    if (!boxes.is_array()) {
        read.Fail("boxes", expected);
    }
    std::vector<WaterBox> result;
    for (const json& box : boxes) {
        if (!box.is_object()) {
            read.Fail("boxes", expected);
        }
        // Each box gets a reader of its own, labelled "addWater box", so that "centre" and
        // "halfSize" are looked up inside the box and not in the action around it.
        const ActionReader boxRead(box, "addWater box");
        result.push_back({boxRead.Position("centre"), boxRead.Position("halfSize")});
    }
    return result;
}

// An empty result stands for "no controller" and comes from the name "none"; WorldMemoryWriter
// then writes a null controller pointer instead of a state number.
std::optional<uint32_t> ControllerStateOf(const ActionReader& read) {
    const std::string state = read.Text("state");
    if (state == "onGround") {
        return ControllerState::kOnGround;
    }
    if (state == "jumping") {
        return ControllerState::kJumping;
    }
    if (state == "inAir") {
        return ControllerState::kInAir;
    }
    if (state != "none") {
        read.Fail("state", "\"onGround\", \"jumping\", \"inAir\" or \"none\"");
    }
    return std::nullopt;
}

// Flag takes a fallback value, so by itself it would let a missing member pass as false. Asking
// Has first makes the member mandatory, which matters where false is itself a meaningful order, as
// in taking the water manager away.
bool RequiredFlag(const ActionReader& read, const char* member) {
    if (!read.Has(member)) {
        read.Fail(member, "true or false (missing)");
    }
    return read.Flag(member, false);
}

}  // namespace

const std::map<std::string, Handler>& MonitorWorldActions() {
    // Built at the first call and kept for the rest of the run, so the reference handed out stays
    // valid.
    static const std::map<std::string, Handler> handlers = {
        {"setHealth",
         [](const ActionReader& read, SimWorld& world) {
             world.SetPlayerHealth(read.Float("current"), read.Float("maximum", 100.0f));
         }},
        {"setPlayerActorValue",
         [](const ActionReader& read, SimWorld& world) {
             const uint32_t index = read.Unsigned("index", 163);
             world.SetPlayerActorValue(index, read.Float("value"));
             // Without "maximum" the value alone is set and no call touches the maximum.
             if (read.Has("maximum")) {
                 world.SetPlayerActorValueMaximum(index, read.Float("maximum"));
             }
         }},
        {"setPlayerCell",
         [](const ActionReader& read, SimWorld& world) { world.SetPlayerCell(read.Id("cell")); }},
        {"addCellReference",
         [](const ActionReader& read, SimWorld& world) {
             const FormId cell = read.Id("cell");
             const FormId reference = read.Id("formId");
             const FormId base = read.Id("base", 0);
             const Point3 position = read.Has("position") ? read.Position("position") : Point3{};
             world.AddCellReference(cell, reference, base, position);
         }},
        {"addWater",
         [](const ActionReader& read, SimWorld& world) { world.AddWaterObject(WaterBoxes(read)); }},
        {"clearWater", [](const ActionReader&, SimWorld& world) { world.ClearWater(); }},
        {"setWaterManager",
         [](const ActionReader& read, SimWorld& world) {
             world.SetWaterManagerPresent(RequiredFlag(read, "present"));
         }},
        {"setUnderwater",
         [](const ActionReader& read, SimWorld& world) {
             world.SetPlayerUnderwater(RequiredFlag(read, "underwater"));
         }},
        {"setMovement",
         [](const ActionReader& read, SimWorld& world) {
             // The word is built from zero, so a flag left out is sent as cleared: {"running":
             // true} alone gives just the running bit.
             uint32_t bits = 0;
             // The game's own bits, transcribed apart from the plugin's.
             bits |= read.Flag("walking", false) ? records::ActorState1::walking : 0;
             bits |= read.Flag("running", false) ? records::ActorState1::running : 0;
             bits |= read.Flag("sprinting", false) ? records::ActorState1::sprinting : 0;
             bits |= read.Flag("seated", false) ? records::ActorState1::sitSleepIsSitting : 0;
             world.SetPlayerMovementState(bits);
         }},
        {"movePlayer", [](const ActionReader& read,
                          SimWorld& world) { world.MovePlayerBy(read.Position("by")); }},
        {"setControllerState",
         [](const ActionReader& read, SimWorld& world) {
             world.SetPlayerControllerState(ControllerStateOf(read));
         }},
        {"setFurniture", [](const ActionReader& read,
                            SimWorld& world) { world.SetPlayerFurnitureBase(read.Id("base")); }},
        {"addArtObject",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             const std::string model = read.Text("model");
             // The second argument of Unsigned is a limit and not a default, so the default of 1
             // has to come from the Has check.
             const uint32_t artType = read.Has("artType") ? read.Unsigned("artType", 255) : 1;
             world.AddArtObject(id, model, artType);
         }},
        {"addVisualEffect",
         [](const ActionReader& read, SimWorld& world) {
             SimWorld::VisualEffectSpec effect;
             effect.effectId = read.Unsigned("effectId", 0xFFFFFFFF);
             effect.artObject = read.Id("art", 0);
             effect.target = read.Id("target", 0);
             effect.aimAtTarget = read.Id("aimAt", 0);
             // With both casts left true the writer makes a model reference effect. If
             // "referenceEffect" is false, the other flag no longer matters, because the writer
             // tests this one first.
             effect.referenceEffect = read.Flag("referenceEffect", true);
             effect.modelReferenceEffect = read.Flag("modelReferenceEffect", true);
             world.AddVisualEffect(effect);
         }},
        {"finishVisualEffect",
         [](const ActionReader& read, SimWorld& world) {
             world.FinishVisualEffect(read.Unsigned("effectId", 0xFFFFFFFF));
         }},
        {"setProcessLists",
         [](const ActionReader& read, SimWorld& world) {
             world.SetProcessListsPresent(RequiredFlag(read, "present"));
         }},
    };
    return handlers;
}

}  // namespace SkyrimVR_Korvane::sim
