#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_context.h"
#include "host/loader_interface.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane::testing {

// Keyword forms of the armour table and the consumption rule, as the game defines them.
namespace GameKeyword {
inline constexpr FormId kPoison = 0x0008CDED;
inline constexpr FormId kShield = 0x000965B2;
inline constexpr FormId kCuirass = 0x0006C0EC;
inline constexpr FormId kHelmet = 0x0006C0EE;
inline constexpr FormId kGauntlets = 0x0006C0EF;
inline constexpr FormId kBodyClothing = 0x000A8657;
inline constexpr FormId kHeadClothing = 0x0010CD11;
}  // namespace GameKeyword

// A simulated world in virtual time, with the log on a file of the test's own and no player
// service connected (so each effect leaves only the lines playback writes before sending):
//  - the player standing at the origin, 3D loaded, the VR rig's hands in place;
//  - the armour and poison keywords in the game data and in the table of resolved forms;
//  - right-handed mode, no archery mod, the Dawnguard index at its default;
//  - the equip, container-changed and quest-stage sinks on the world's sources, the action sink
//    on the world's action dispatcher, the menu sink on its menu source;
//  - the plugin's four callbacks registered on an answering HIGGS stand-in, attached to the
//    world so the HIGGS world actions reach it.
// Every feature starts reset (the fixture base), so the tests may also share a process.
class EquipmentWorld : public SimFixture {
public:
    static constexpr FormId kOtherActor = 0x000A2C94;

protected:
    EquipmentWorld();
    ~EquipmentWorld() override;

    // Every log line since the last call.
    std::vector<std::string> NewLines();

    // The lines playback writes for an effect played now, and for one play of a repeated effect
    // now (as the repeat's thread writes it after its sleep).
    std::vector<std::string> Played(const std::string& name) const;
    std::string Repeated(const std::string& name, uint32_t interval, int32_t count) const;
    // The virtual local time of now, as the effect lines print it.
    std::string Stamp() const;

    // Runs every thread the plugin started until it sleeps or ends, without moving time.
    void Settle() { runtime.WaitUntilQuiet(); }

    sim::HiggsStandIn higgs{sim::HiggsStandIn::Mode::kAnswering};
    MessagingInterface messaging{};

private:
    size_t seenLines_ = 0;
};

// Joins line lists: Lines({a, b}, c) in order.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts);

}  // namespace SkyrimVR_Korvane::testing
