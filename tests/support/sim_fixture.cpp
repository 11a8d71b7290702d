/*
 * Keeps tests apart and moves them through time. Two clocks are in play: RunTimeline steps virtual
 * time from change to change, while RepeatUntil polls against the real clock. OwnLines and TimesOf
 * read the same captured log from opposite sides, the first dropping play lines and the second
 * counting on them.
 */
#include "tests/support/sim_fixture.h"

#include "link/service_link.h"

#include <chrono>
#include <thread>

#include "feedback/animation_events.h"
#include "feedback/controller_pulses.h"
#include "feedback/spellcasting.h"
#include "feedback/vital_monitors.h"
#include "game/game_knowledge.h"
#include "game/menu_state.h"

namespace SkyrimVR_Korvane::testing {

void ResetFeatures() {
    ResetKnowledge();
    ResetMenuStates();
    Pulses().Reset();
    Casting().Reset();
    AnimationHooks().Reset();
    Water().Reset();
}

bool RepeatUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline and before the first step, so a condition that
    // already holds succeeds without calling step.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WriteUntilReceived(const sim::PlayerService& service, size_t count) {
    return RepeatUntil(SendHandedOverRequests, [&] { return service.Requests().size() >= count; });
}

void SimFixture::RunTimeline(const std::vector<Step>& steps, int64_t end) {
    for (const Step& step : steps) {
        // Time moves first, so whatever was due before this moment runs against the world as it
        // was.
        AdvanceTo(step.at);
        step.change(world);
    }
    AdvanceTo(end);
}

std::vector<std::string> SimFixture::OwnLines() const {
    std::vector<std::string> own;
    for (const std::string& line : log.Lines()) {
        // Drops empty lines and lines made of dashes alone, then the play lines.
        if (line.find_first_not_of('-') != std::string::npos &&
            line.find("]\tevent :") == std::string::npos) {
            own.push_back(line);
        }
    }
    return own;
}

Times SimFixture::TimesOf(const std::string& name) const {
    Times times;
    for (const Play& play : PlaysIn(log.Lines())) {
        if (play.name == name) {
            times.push_back(play.at);
        }
    }
    return times;
}

}  // namespace SkyrimVR_Korvane::testing
