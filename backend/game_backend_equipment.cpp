// The built-in backend's equipment, player-action and animation reads: armour, ammunition,
// potions and launchers, the player's hands, blocking and animation variables, its biped slots,
// the armour query, and the owners of animation-graph events.

#include "backend/game_backend.h"
#include "backend/game_memory.h"
#include "backend/game_record_layouts.h"
#include "backend/game_record_reads.h"
#include "host/game_addresses.h"

namespace SkyrimVR_Korvane::game {

std::optional<uint32_t> GameBackend::GetArmorSlotMask(FormHandle /*form*/) {
    return {};
}

bool GameBackend::IsAmmoObject(FormHandle /*form*/) {
    return {};
}

std::optional<uint32_t> GameBackend::GetPotionFlags(FormHandle /*form*/) {
    return {};
}

std::optional<uint8_t> GameBackend::GetWeaponTypeOf(FormHandle /*form*/) {
    return {};
}

FormHandle GameBackend::GetPlayerSelectedSpell(bool /*leftHand*/) {
    return {};
}

FormHandle GameBackend::GetPlayerEquippedObject(bool /*leftHand*/) {
    return {};
}

bool GameBackend::GetPlayerBlockWanted() {
    return {};
}

bool GameBackend::GetPlayerAnimationVariableBool(const char* /*name*/) {
    return {};
}

std::optional<BipedSlotView> GameBackend::GetPlayerBipedSlot(uint32_t /*slot*/) {
    return {};
}

bool GameBackend::PassesArmorQuery(FormHandle /*armor*/) {
    return {};
}

FormHandle GameBackend::GetAnimationEventOwner(const void* /*object*/) {
    return {};
}

bool GameBackend::IsActivatorObject(FormHandle /*form*/) {
    return {};
}

}  // namespace SkyrimVR_Korvane::game
