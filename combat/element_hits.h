#pragma once

#include <cstdint>
#include <optional>

#include "host/hit_records.h"
#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// The branches of the hit tree for magic that is no weapon blow: explosions, hazards and
// enchantments that strike the player, and hits with no usable actor or no cause behind them.
// Each plays "Explosion" and an element effect ("EnvironmentalFire", ...), or "Default", and ends
// the handling of its event. They run on the thread that raised the hit and never wait.

// The giant's stomp is an explosion the game raises as the giant's own hit.
bool IsGiantStompExplosion(FormId id);

// The element effect of a resistance or primary actor value (40 poison, 41 fire, 42 shock,
// 43 frost); null for any other value.
const char* ElementOfActorValue(int32_t actorValue);
// The element effect an impact data set stands for; null when it stands for none.
const char* ElementOfImpactDataSet(FormId impactDataSet);

// An enchantment: a form of the enchantment type that the host can view as a magic item.
std::optional<MagicItemView> EnchantmentView(FormHandle form);

// An actor's explosion struck the player; `bearing` is the attacker's (0..360).
void ExplosionHitFromActor(FormHandle explosion, const ExplosionView& view, float bearing);
// An actor's hazard struck the player. Nothing here is directed.
void HazardHitFromActor(FormHandle hazard, const HazardView& view);
// An actor's enchantment struck the player. Nothing here is directed.
void EnchantmentHitFromActor(FormHandle enchantment, const MagicItemView& view);
// The cause is no usable actor: no actor, an actor without loaded 3D, the player itself, or the
// player has no loaded 3D. Explosions, hazards and enchantments play their element; a trap or
// other object plays "Default"; an actor plays nothing.
void HitWithoutUsableActor(FormHandle cause);
// The hit has no cause at all; `source` is the event's source identifier (0: none).
void HitWithoutCause(FormId source);

}  // namespace SkyrimVR_Korvane
