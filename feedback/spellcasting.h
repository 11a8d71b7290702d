#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// The player feels each hand that readies or casts a spell: the hand's effect for the kind of
// spell every 250 ms while the hand casts, a short burst when a fire-and-forget spell leaves the
// hand, a slow pulse while a self-cast healing spell flows, and a shimmer when a released spell
// puts armour on the player. Driven by the player's animation events, which the animation
// receiver hands over as text.

// Hand casting state as one copy; all false at start.
struct CastingHandsState {
    bool rightConcentration = false;  // right-hand concentration, telekinesis or ward
    bool rightCasting = false;
    bool rightFireAndForget = false;
    bool leftCasting = false;
    bool leftFireAndForget = false;
    bool dualCasting = false;  // both hands on one spell, rituals included
    bool dualFireAndForget = false;
    bool rightLoopRunning = false;  // a right-hand loop runs (the last one to end clears)
    bool leftLoopRunning = false;
};

enum class CastingAction : int;

// The one owner of the hand casting state, handed between the game's animation thread and the
// loops. Stores are exchanges, reads plain loads; nothing here waits. Between resets the flags
// change only by the events and the loops.
class CastingHands {
public:
    // See HandleCastingEvent below.
    bool HandleEvent(std::string_view eventText, bool mounted);
    // True while the hand casts: always during a dual cast.
    bool IsHandCasting(bool leftHand) const;
    bool IsLoopRunning(bool leftHand) const;
    void SetLoopRunning(bool leftHand, bool running);

    CastingHandsState Read() const;
    // Sets every flag at once, for tests that start from a given casting state.
    void Restore(const CastingHandsState& state);
    // Back to no hand casting; loops still running end at their next step.
    void Reset();

private:
    void Apply(CastingAction action, bool mounted);
    void EndDualFireAndForget(bool leftHand);
    void RightRelease(bool mounted);
    void LeftRelease(bool mounted);

    std::atomic<bool> rightConcentration{false};
    std::atomic<bool> rightCasting{false};
    std::atomic<bool> rightFireAndForget{false};
    std::atomic<bool> leftCasting{false};
    std::atomic<bool> leftFireAndForget{false};
    std::atomic<bool> dualCasting{false};
    std::atomic<bool> dualFireAndForget{false};
    std::atomic<bool> rightLoopRunning{false};
    std::atomic<bool> leftLoopRunning{false};
};

// The one instance the events, loops and pulses share.
CastingHands& Casting();

// Handles one animation event of the player: compares the text whole and case-sensitively with
// the casting events, in their fixed order, and handles the first that matches. `mounted` is the
// host's answer, taken once as the event arrived, to whether the player sits on a mount. True
// when a casting event matched. Starts threads and returns at once. The caller turns the game's
// zero-terminated text into a view (a missing text is the empty one, which matches nothing).
bool HandleCastingEvent(std::string_view eventText, bool mounted);

// Starts the hand loops for a spell start event: the left hand when `leftHand` or `dual`, the
// right hand unless `leftHand`. A hand without a selected spell or an equipped object is
// skipped. Returns at once.
void StartSpellFeedback(bool fireAndForget, bool dual, bool leftHand);

// Body of a detached thread: after 100 ms, fifteen plays 4 ms apart of the released hand's
// effect (a dual release also plays the other hand's name each step), and an armour check of
// the released spell.
void ReleaseBurst(bool dual, bool leftHand);

// Classifies a hand's spell: by its magic effects, else by a text (the spell's full name when
// `useFullName`, else the model path of its menu display object). Writes the kind's effect name
// for the hand given by `leftHand` into `effectName`, logs the kind's selection line and returns
// the kind's cycle length for the spell's casting type (always at least 27).
int32_t SelectSpellKind(FormHandle spell, bool useFullName, bool leftHand, std::string& effectName);

// The other hand's name of a hand effect ("PlayerSpellFireLeft" <-> "PlayerSpellFireRight");
// "PlayerSpellOtherLeft" for any text that is no hand effect.
std::string MirrorHandEffect(std::string_view effectName);

// Body of a detached thread: plays `effectName` every 250 ms while the hand casts (and, without
// a weapon such as a staff in the hand, while the player has Magicka) and the player does not
// block. An open menu mutes it, noticed at every tenth step of a counter that wraps at
// `cycleLength` - 1. With `withHealing` a healing loop runs for the same hand beside it.
void HandCastLoop(bool leftHand, int32_t cycleLength, bool isWeapon, std::string effectName,
                  bool withHealing);

// Body of a detached thread: "MagicRestoration" every 2000 ms while the hand's loop runs and
// the player has Magicka.
void HealingLoop(bool rightHand);

// Body of a detached thread: after 100 ms, plays "MagicArmorSpell" once when `spell` is cast on
// the player (self delivery) and one of its effects carries the armour spell keyword.
void ArmorSpellCheck(FormHandle spell);

// True while the hand casts: always during a dual cast.
bool IsHandCasting(bool leftHand);

// The player exists with its 3D loaded and has Magicka left.
bool PlayerHasMagicka();
// The player wants to block or its animation graph says it is blocking.
bool PlayerIsBlocking();

}  // namespace SkyrimVR_Korvane
