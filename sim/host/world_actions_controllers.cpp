/*
 * Turns scenario actions about controllers into haptic pulses and button events raised on the
 * attached VRToolsStandIn, and puts a bow in the player's hand. Each handler reads and checks its
 * members first, then goes through WithVRTools, so a malformed action fails even in a world with
 * no SkyrimVRTools attached. Pulse actions end in RaiseSeries, which gets its durations straight
 * from the action or from BowDrawDurations. "equipBow" takes another path: it changes the SimWorld
 * itself and needs no SkyrimVRTools.
 */
#include "sim/host/world_actions_controllers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>

#include "sim/host/plugin_stand_ins.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// The game's full-draw pulse: a draw stays below it.
constexpr uint32_t kFullDrawPulse = 3199;
// Durations the game uses for strikes, rumbles and other short pulses, never for a draw.
constexpr std::array<uint32_t, 8> kOtherPulses = {91, 92, 239, 399, 519, 599, 749, 1199};
constexpr int32_t kTriggerKind = 3;
constexpr int32_t kTriggerButton = 33;
// Default of both "bowDraw" and "bowRelease", so the two agree on the hand unless the scenario
// says otherwise. It does not follow left-handed mode; a scenario in that mode has to name its
// controller.
constexpr int32_t kRightHandControllerRightHanded = 1;
constexpr FormId kHuntingBow = 0x00013985;
constexpr int32_t kBowWeaponType = 7;

// Raises a series of pulses, `everyMs` of real time apart, as the game raises them frame by
// frame (a scenario's timeline runs in real time); the first at once.
void RaiseSeries(VRToolsStandIn& tools, uint32_t axis, const std::vector<uint32_t>& durations,
                 int32_t controller, uint32_t everyMs) {
    for (size_t index = 0; index < durations.size(); ++index) {
        // The pause comes before every pulse but the first, so n pulses hold the calling thread
        // for at least (n - 1) * everyMs: 11 pulses at 20 ms take 200 ms or more. An empty series
        // raises nothing.
        if (index > 0 && everyMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        }
        tools.RaiseHapticPulse(axis, durations[index], controller);
    }
}

// Runs `raise` on the SkyrimVRTools stand-in attached to the world, when there is one.
template <class Raise>
void WithVRTools(SimWorld& world, Raise raise) {
    if (VRToolsStandIn* tools = world.AttachedVRTools()) {
        raise(*tools);
    }
}

// Also reads plain counts and the axis: any optional member that may span the whole unsigned
// 32-bit range.
uint32_t Duration(const ActionReader& read, const char* member, uint32_t fallback) {
    return read.Has(member) ? read.Unsigned(member, 0xFFFFFFFF) : fallback;
}

std::vector<uint32_t> PulseDurations(const ActionReader& read) {
    // Equal answers mean both members are there or neither is, and both cases are refused. The
    // code below therefore has exactly one of them to deal with.
    if (read.Has("duration") == read.Has("durations")) {
        read.Fail("duration", "a whole number, or \"durations\": an array of them (not both)");
    }
    if (read.Has("duration")) {
        return {read.Unsigned("duration", 0xFFFFFFFF)};
    }
    const char* expected = "an array of whole numbers from 0 to 4294967295";
    const json& values = read.Required("durations", expected);
    std::vector<uint32_t> durations;
    if (!values.is_array()) {
        read.Fail("durations", expected);
    }
    for (const json& value : values) {
        // A fraction such as 1199.5 is no integer and is refused here. The value is taken as
        // 64-bit before the range test, so 4294967296 is seen as too large instead of being cut to
        // 0; an unsigned number too big even for int64_t turns negative and falls to the first
        // comparison.
        if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
            value.get<int64_t>() > 0xFFFFFFFFll) {
            read.Fail("durations", expected);
        }
        durations.push_back(static_cast<uint32_t>(value.get<int64_t>()));
    }
    return durations;
}

// The pause between the pulses of a series: a second at most, none by default.
uint32_t EveryMs(const ActionReader& read) {
    return read.Has("everyMs") ? read.Unsigned("everyMs", 1000) : 0;
}

// Without a fallback the member is required, as for the raw pulse and button actions. The 0 below
// is only reached once the member is known to be present, so it never stands for a missing
// controller.
int32_t Controller(const ActionReader& read, std::optional<int32_t> fallback = std::nullopt) {
    if (!read.Has("controller") && !fallback) {
        read.Fail("controller", "a controller code such as 1 or 2 (missing)");
    }
    return read.Integer("controller", fallback.value_or(0));
}

}  // namespace

// Spaces the durations evenly, then moves each one up past its predecessor and the values in
// kOtherPulses. With 11 pulses from 400 to 3000 the step is 260: 400, 660, 920, up to 3000. Moving
// up can go beyond `to`: 2 pulses from 399 to 400 give 400 and 401.
std::vector<uint32_t> BowDrawDurations(uint32_t pulses, uint32_t from, uint32_t to) {
    std::vector<uint32_t> durations;
    if (pulses == 0 || from == 0 || from > to || to >= kFullDrawPulse) {
        return {};
    }
    uint64_t previous = 0;
    for (uint32_t index = 0; index < pulses; ++index) {
        // A single pulse takes `from`, which also avoids dividing by zero. The product is 64-bit
        // because a large pulse count would overflow 32 bits.
        uint64_t value =
            pulses == 1 ? from : from + static_cast<uint64_t>(to - from) * index / (pulses - 1);
        while (value <= previous ||
               std::find(kOtherPulses.begin(), kOtherPulses.end(), value) != kOtherPulses.end()) {
            ++value;
        }
        // Checked after the value has moved up, since `to` alone does not bound it: 2 pulses from
        // 3198 to 3198 would need 3199 for the second. It also ends the loop early for huge
        // counts, as each value is at least one above the last.
        if (value >= kFullDrawPulse) {
            return {};
        }
        durations.push_back(static_cast<uint32_t>(value));
        previous = value;
    }
    return durations;
}

const std::map<std::string, Handler>& ControllerWorldActions() {
    static const std::map<std::string, Handler> handlers = {
        {"controllerPulse",
         [](const ActionReader& read, SimWorld& world) {
             const int32_t controller = Controller(read);
             const uint32_t axis = Duration(read, "axis", 0);
             const std::vector<uint32_t> durations = PulseDurations(read);
             const uint32_t everyMs = EveryMs(read);
             WithVRTools(world, [&](VRToolsStandIn& tools) {
                 RaiseSeries(tools, axis, durations, controller, everyMs);
             });
         }},
        {"controllerButton",
         [](const ActionReader& read, SimWorld& world) {
             const int32_t controller = Controller(read);
             // Both are required; when both are missing, "kind" is the one reported.
             if (!read.Has("kind") || !read.Has("button")) {
                 read.Fail(read.Has("kind") ? "button" : "kind", "a whole number (missing)");
             }
             const int32_t kind = read.Integer("kind", 0);
             const int32_t button = read.Integer("button", 0);
             WithVRTools(world, [&](VRToolsStandIn& tools) {
                 tools.RaiseControllerButton(kind, button, controller);
             });
         }},
        {"bowDraw",
         [](const ActionReader& read, SimWorld& world) {
             const int32_t controller = Controller(read, kRightHandControllerRightHanded);
             const std::vector<uint32_t> durations =
                 BowDrawDurations(Duration(read, "pulses", 11), Duration(read, "from", 400),
                                  Duration(read, "to", 3000));
             // One message covers every reason for an empty result: no pulses, a `from` of 0, a
             // reversed range, a `to` that is too high, or too many pulses for the range.
             if (durations.empty()) {
                 read.Fail("pulses",
                           "room for that many growing durations from \"from\" (at "
                           "least 1) to \"to\" (below 3199)");
             }
             const uint32_t everyMs = EveryMs(read);
             WithVRTools(world, [&](VRToolsStandIn& tools) {
                 RaiseSeries(tools, 0, durations, controller, everyMs);
             });
         }},
        {"bowRelease",
         [](const ActionReader& read, SimWorld& world) {
             const int32_t controller = Controller(read, kRightHandControllerRightHanded);
             WithVRTools(world, [&](VRToolsStandIn& tools) {
                 tools.RaiseControllerButton(kTriggerKind, kTriggerButton, controller);
             });
         }},
        {"equipBow",
         [](const ActionReader& read, SimWorld& world) {
             const FormId bow = read.Id("formId", kHuntingBow);
             const int32_t weaponType = read.Integer("weaponType", kBowWeaponType);
             // Checked before the cast to a byte below, where 263 would otherwise wrap to 7 and
             // pass for a bow.
             if (weaponType < 0 || weaponType > 255) {
                 read.Fail("weaponType", "a weapon-type byte from 0 to 255");
             }
             const std::string hand = read.Has("hand") ? read.Text("hand") : "left";
             if (hand != "left" && hand != "right") {
                 read.Fail("hand", "\"left\" or \"right\"");
             }
             // Id 0 means an empty hand, so no weapon is made for it, but the hand is still set
             // below. For other ids the weapon is added before the hand refers to it.
             if (bow != 0) {
                 world.AddRangedWeapon(bow, static_cast<uint8_t>(weaponType));
             }
             world.SetPlayerEquippedObject(hand == "left", bow);
         }},
    };
    return handlers;
}

}  // namespace SkyrimVR_Korvane::sim
