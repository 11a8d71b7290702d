/*
 * Sets up a simulated world for hit tests and builds the log lines a hit should leave. A test
 * places an attacker, raises a hit through the world's event source, and compares NewLines with an
 * ExpectedLines chain, whose methods append in call order and return the same object.
 */
#include "tests/support/hit_world.h"

#include <cstdio>

#include "combat/hit_events.h"
#include "combat/hit_geometry.h"
#include "host/host_context.h"

namespace SkyrimVR_Korvane::testing {
namespace {

const std::string kSeparator(49, '-');
// Virtual local time does not move while no test advances it.
const std::string kEventPrefix = "[2026-01-01 00:00:00.000]\tevent :";

}  // namespace

ExpectedLines& ExpectedLines::Log(const std::string& line) {
    lines_.push_back(line);
    return *this;
}

ExpectedLines& ExpectedLines::Play(const std::string& name) {
    lines_.push_back(kSeparator);
    lines_.push_back(kEventPrefix + name);
    return *this;
}

// The text must match the log letter for letter; %f prints six decimals, so 90 becomes 90.000000.
ExpectedLines& ExpectedLines::Directed(const std::string& name, float angle, float vertical) {
    char text[160];
    std::snprintf(text, sizeof text, " , angle :%f , vertial :%f", angle, vertical);
    lines_.push_back(kSeparator);
    lines_.push_back(kEventPrefix + name + text);
    return *this;
}

// Form ids print in lowercase hex without padding: 0x000A2C94 gives a2c94.
ExpectedLines& ExpectedLines::Source(FormId source, int type, FormId left, FormId right) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "SourceForm:%x SourceType:%d - LeftEquippedObject:%x RightEquippedObject:%x",
                  source, type, left, right);
    lines_.push_back(text);
    return *this;
}

HitWorld::HitWorld() {
    world.PlacePlayer({0, 0, 0}, 0);
    InstallHitEvents(world.EventSources());
}

HitWorld::~HitWorld() {}

float HitWorld::PlaceAttacker(const sim::ActorSpec& actor, float bearing, float height) {
    world.PlaceActorAroundPlayer(kAttacker, bearing, 100, height, actor);
    // Computed from the position the world stored, not from the argument, so rounding in the
    // placement is included.
    return HitBearing(*world.GetReferencePosition(world.LookupForm(kAttacker)));
}

void HitWorld::Hit(FormId source, uint32_t flags, FormId cause, FormId target) {
    // HitSpec takes target and cause first, the reverse of this method's parameter order.
    world.RaiseHit(sim::HitSpec{target, cause, source, flags});
}

std::vector<std::string> HitWorld::NewLines() {
    std::vector<std::string> lines = log.Lines();
    // Skips the lines handed out by earlier calls.
    std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seenLines_),
                                   lines.end());
    seenLines_ = lines.size();
    return fresh;
}

}  // namespace SkyrimVR_Korvane::testing
