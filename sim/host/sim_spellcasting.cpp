// The simulated player's hands, actor values, blocking and mount, as spellcasting reads them.

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// The game's count of actor values: its lookup by name answers this for a name it lacks.
constexpr uint32_t kActorValueCount = 164;

// Both hand arrays are indexed through this, so a hand's selected spell and equipped object sit at
// the same index.
size_t HandSlot(bool leftHand) {
    return leftHand ? 1 : 0;
}

}  // namespace

void SimWorld::SetPlayerSelectedSpell(bool leftHand, FormId spell) {
    std::lock_guard<std::mutex> guard(lock_);
    selectedSpells_[HandSlot(leftHand)] = spell;
}

void SimWorld::SetPlayerEquippedObject(bool leftHand, FormId object) {
    std::lock_guard<std::mutex> guard(lock_);
    equippedObjects_[HandSlot(leftHand)] = object;
}

// Both entries change under one hold of the lock. Calling the two setters in turn would let a
// monitor thread read between them and see the new spell selected while the old object is still
// equipped.
void SimWorld::PutSpellInHand(bool leftHand, FormId spell) {
    std::lock_guard<std::mutex> guard(lock_);
    selectedSpells_[HandSlot(leftHand)] = spell;
    equippedObjects_[HandSlot(leftHand)] = spell;
}

void SimWorld::EquipStaff(bool leftHand, FormId staff, FormId spell) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only a missing identifier gets a weapon record; a form that already exists is left as it is,
    // whatever its type. FormRecord expects the caller to hold lock_, which the guard above does.
    if (FindForm(staff) == nullptr) {
        FormRecord(staff, FormType::kWeapon);
    }
    selectedSpells_[HandSlot(leftHand)] = spell;
    equippedObjects_[HandSlot(leftHand)] = staff;
}

void SimWorld::EmptyHand(bool leftHand) {
    std::lock_guard<std::mutex> guard(lock_);
    selectedSpells_[HandSlot(leftHand)] = 0;
    equippedObjects_[HandSlot(leftHand)] = 0;
}

void SimWorld::SetActorValueIndex(const std::string& name, uint32_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    actorValueIndexes_[name] = index;
}

void SimWorld::SetPlayerActorValue(uint32_t index, float value) {
    std::lock_guard<std::mutex> guard(lock_);
    playerActorValues_[index] = value;
}

// Goes through the name table rather than a fixed index, so it follows SetActorValueIndex. From
// the start, a call with 40 writes 40 at index 25; after "Magicka" is given index 30, the same
// call writes at 30 and leaves the value at 25 alone. Without an entry for the name nothing
// changes.
void SimWorld::SetPlayerMagicka(float value) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = actorValueIndexes_.find("Magicka");
    if (found != actorValueIndexes_.end()) {
        playerActorValues_[found->second] = value;
    }
}

void SimWorld::SetPlayerBlockWanted(bool wanted) {
    std::lock_guard<std::mutex> guard(lock_);
    playerBlockWanted_ = wanted;
}

void SimWorld::SetPlayerAnimationVariable(const std::string& name, bool value) {
    std::lock_guard<std::mutex> guard(lock_);
    playerAnimationVariables_[name] = value;
}

void SimWorld::SetPlayerMounted(bool mounted) {
    std::lock_guard<std::mutex> guard(lock_);
    playerMounted_ = mounted;
}

// The stored identifier is resolved on each call, so a form added after the hand was set is found
// by the next read.
FormHandle SimWorld::GetPlayerSelectedSpell(bool leftHand) {
    std::lock_guard<std::mutex> guard(lock_);
    return ToHandle(FindForm(selectedSpells_[HandSlot(leftHand)]));
}

FormHandle SimWorld::GetPlayerEquippedObject(bool leftHand) {
    std::lock_guard<std::mutex> guard(lock_);
    return ToHandle(FindForm(equippedObjects_[HandSlot(leftHand)]));
}

// A null name and an unknown one both give 164. The match is exact, case included: "Magicka" gives
// 25 at the start, "magicka" gives 164.
uint32_t SimWorld::GetActorValueIndex(const char* name) {
    std::lock_guard<std::mutex> guard(lock_);
    if (name == nullptr) {
        return kActorValueCount;
    }
    const auto found = actorValueIndexes_.find(std::string_view(name));
    return found == actorValueIndexes_.end() ? kActorValueCount : found->second;
}

float SimWorld::GetPlayerActorValue(uint32_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    // Uses find instead of operator[], so asking for an index that was never set gives 0 without
    // adding an entry.
    const auto found = playerActorValues_.find(index);
    return found == playerActorValues_.end() ? 0.0f : found->second;
}

bool SimWorld::GetPlayerBlockWanted() {
    std::lock_guard<std::mutex> guard(lock_);
    return playerBlockWanted_;
}

bool SimWorld::GetPlayerAnimationVariableBool(const char* name) {
    std::lock_guard<std::mutex> guard(lock_);
    if (name == nullptr) {
        return false;
    }
    const auto found = playerAnimationVariables_.find(std::string_view(name));
    // A variable that was never set reads the same as one set to false. The end check must come
    // first, as it guards the dereference.
    return found != playerAnimationVariables_.end() && found->second;
}

bool SimWorld::IsPlayerMounted() {
    std::lock_guard<std::mutex> guard(lock_);
    return playerMounted_;
}

}  // namespace SkyrimVR_Korvane::sim
