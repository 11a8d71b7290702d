#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/hit_records.h"
#include "host/host_context.h"
#include "runtime/virtual_runtime.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane::testing {

// The lines a hit should leave in the diagnostic log, in order: the tree's own lines and, for
// every effect played, the two lines playback writes (no service is connected, so nothing more).
class ExpectedLines {
public:
    ExpectedLines& Log(const std::string& line);
    ExpectedLines& Play(const std::string& name);
    ExpectedLines& Directed(const std::string& name, float angle, float vertical);
    // "SourceForm:%x SourceType:%d - LeftEquippedObject:%x RightEquippedObject:%x".
    ExpectedLines& Source(FormId source, int type, FormId left, FormId right);
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// A simulated world with the player standing at the origin facing +y, the hit sink installed on
// its hit source, virtual time with scriptable draws and the log on a file of the test's own.
class HitWorld : public SimFixture {
public:
    static constexpr FormId kAttacker = 0x000A2C94;

protected:
    HitWorld();
    ~HitWorld() override;

    // Places the attacker `distance` units away at `bearing` from the player's facing, `height`
    // above the player's feet, facing the player; returns the bearing the plugin will compute.
    float PlaceAttacker(const sim::ActorSpec& actor, float bearing = 90, float height = 0);
    // Raises the hit on this thread, as the game does on its own.
    void Hit(FormId source, uint32_t flags = 0, FormId cause = kAttacker,
             FormId target = kPlayerFormId);
    // Hands every log line since the last call.
    std::vector<std::string> NewLines();

private:
    size_t seenLines_ = 0;
};

}  // namespace SkyrimVR_Korvane::testing
