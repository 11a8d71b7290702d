// The simulated game's side of the code hooks and of projectiles: the game image, the memory the
// host kit hands out near it, Locational Damage VR's hook, projectiles that strike, reference
// handles, and the player's biped slots and hands.

#include <string_view>

#include "runtime/platform.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {
namespace {

constexpr uint32_t kBipedSlotCount = 42;
// The first handle given out; later ones count up from it, which keeps them apart from 0, the
// handle of no shooter.
constexpr uint32_t kFirstReferenceHandle = 0x00100001;
constexpr FormType kFormTypeMaterial = FormType::kMaterialType;
constexpr uint8_t kBowWeaponType = 7;  // the game's weapon-type byte of a bow

// Tests a node before its children and takes them in order, so the first match wins among equal
// names. A null start is accepted, which AddProjectile relies on when the target has no 3D.
SimNode* FindNamed(SimNode* node, std::string_view name) {
    if (node == nullptr) {
        return nullptr;
    }
    if (node->name && *node->name == name) {
        return node;
    }
    for (SimNode* child : node->children) {
        if (SimNode* found = FindNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// Builds the image on first use and publishes the settings under the same lock, so no caller sees
// an image without them. It takes imageLock_ itself and must not be called with that lock held.
FakeGameImage& SimWorld::Image() {
    std::lock_guard<std::mutex> guard(imageLock_);
    if (!image_) {
        image_ = std::make_unique<FakeGameImage>();
        // The game's data the plugin's backend reads lies at the game's addresses too.
        laidOutSettings_.Publish(image_->Base());
    }
    return *image_;
}

LocationalDamageStandIn& SimWorld::InstallLocationalDamageStandIn(
    LocationalDamageStandIn::CellPlacement placement) {
    // Fetched before the lock below, since Image() takes the same non-recursive lock.
    FakeGameImage& image = Image();
    std::lock_guard<std::mutex> guard(imageLock_);
    if (!locationalDamage_) {
        locationalDamage_ = std::make_unique<LocationalDamageStandIn>(image, placement);
    }
    return *locationalDamage_;
}

LocationalDamageStandIn* SimWorld::LocationalDamage() {
    std::lock_guard<std::mutex> guard(imageLock_);
    return locationalDamage_.get();
}

void SimWorld::FailLegacyTrampolineFrom(int nth) {
    std::lock_guard<std::mutex> guard(imageLock_);
    // Setting this does not reset the call count, so nth counts from the world's first call and
    // not from here; 0 turns refusals off.
    legacyTrampolineFailsFrom_ = nth;
}

void* SimWorld::TrampolineMemoryNearImage(size_t size) {
    return platform::AllocateExecutableNear(Image().Base(), size);
}

uintptr_t SimWorld::GetImageBase() {
    return Image().Base();
}

void* SimWorld::CreateTrampolineNearImage(size_t size) {
    {
        std::lock_guard<std::mutex> guard(imageLock_);
        // Refused calls are counted too, so once the limit is reached each later call fails as
        // well. The lock ends with this block because TrampolineMemoryNearImage goes through
        // Image(), which takes it again.
        ++legacyTrampolineCalls_;
        if (legacyTrampolineFailsFrom_ != 0 &&
            legacyTrampolineCalls_ >= legacyTrampolineFailsFrom_) {
            return nullptr;
        }
    }
    return TrampolineMemoryNearImage(size);
}

FormHandle SimWorld::AddProjectile(const ProjectileSpec& projectile) {
    std::lock_guard<std::mutex> guard(lock_);
    const FormId id = nextProjectileId_++;
    // This reference is used again at the return, after other forms may have been added. It stays
    // valid because forms_ holds each form behind a pointer.
    SimForm& form = FormRecord(id, projectile.type);
    form.reference = SimReference{};
    form.reference->position = projectile.impact;
    // Kept on the heap so that the address of its impact array, which FireProjectile passes on,
    // does not change when more projectiles are added.
    auto record = std::make_unique<SimProjectile>();
    record->spec = projectile;
    // The six floats lie in a row, the point struck and then the second point, because the game's
    // code is given only the address of the first.
    record->impact[0] = projectile.impact.x;
    record->impact[1] = projectile.impact.y;
    record->impact[2] = projectile.impact.z;
    record->impact[3] = projectile.second.x;
    record->impact[4] = projectile.second.y;
    record->impact[5] = projectile.second.z;
    if (projectile.weapon != 0) {
        // The weapon's type stays in its one record, which the projectile's view reads back.
        const auto found = forms_.find(projectile.weapon);
        // A missing weapon is made with the given type, or as a bow. An existing one changes only
        // when a type is given and the form is a weapon: with 9, other projectiles that name it
        // read 9 as well.
        if (found == forms_.end()) {
            FormRecord(projectile.weapon, FormType::kWeapon).weaponType =
                projectile.weaponType.value_or(kBowWeaponType);
        } else if (projectile.weaponType && found->second->type == FormType::kWeapon) {
            found->second->weaponType = projectile.weaponType;
        }
    }
    for (FormId material : {projectile.material, projectile.materialRelated}) {
        // Missing material forms are made here so that GetProjectile can hand out handles to them;
        // a form that exists keeps its type.
        if (material != 0 && FindForm(material) == nullptr) {
            FormRecord(material, kFormTypeMaterial);
        }
    }
    if (projectile.node) {
        SimNode* root = nullptr;
        const auto target = forms_.find(projectile.target);
        if (target != forms_.end() && target->second->reference) {
            root = target->second->reference->root;
        }
        SimNode* node = FindNamed(root, *projectile.node);
        // A name not found in the target's tree gets a node without a parent, so walking up from
        // it does not lead to the target's root.
        record->node = ToHandle(node != nullptr ? node : NewNode(*projectile.node, nullptr));
    }
    projectiles_[id] = std::move(record);
    return ToHandle(&form);
}

uint64_t SimWorld::FireProjectile(const ProjectileSpec& projectile) {
    const FormHandle handle = AddProjectile(projectile);
    const FormHandle target = LookupForm(projectile.target);
    const float* position = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // AddProjectile has just stored this id, so at() finds it. The pointer is used after the
        // lock is released, which holds as long as the record stays in projectiles_.
        position = projectiles_.at(FromHandle(handle)->id)->impact;
    }
    // In memory mode the game's code is handed the records laid out for the projectile and its
    // target.
    RefreshGameMemory();
    // The world's lock is not held while the game's code runs: the plugin's hook reads the world.
    return Image().EnterProjectileHitSite(reinterpret_cast<uint64_t>(AsGameHandsIt(handle)),
                                          reinterpret_cast<uint64_t>(AsGameHandsIt(target)),
                                          reinterpret_cast<uint64_t>(position), projectile.value);
}

uint32_t SimWorld::ReferenceHandleOf(FormId reference) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = handleByReference_.find(reference);
    if (found != handleByReference_.end()) {
        return found->second;
    }
    // The map's size gives the next number: with two references known, the third gets 0x00100001 +
    // 2 = 0x00100003. Numbers stay unique only while entries are never erased, and GetProjectile
    // counts the same way, so both places must change together.
    const uint32_t handle =
        kFirstReferenceHandle + static_cast<uint32_t>(handleByReference_.size());
    handleByReference_[reference] = handle;
    referenceByHandle_[handle] = reference;
    return handle;
}

bool SimWorld::SetPlayerBipedSlot(uint32_t slot, FormId item, const std::string& nodeName,
                                  const std::string& parentName, Point3 position) {
    std::lock_guard<std::mutex> guard(lock_);
    // Slots run from 0 to 41.
    if (slot >= kBipedSlotCount) {
        return false;
    }
    const auto player = forms_.find(kPlayerFormId);
    // The player must have been placed in the scene first, since the slot's node is looked up in,
    // or hung from, the player's root.
    if (player == forms_.end() || !player->second->reference ||
        player->second->reference->root == nullptr) {
        return false;
    }
    SimNode* object = NodeOf(*player->second, nodeName, parentName);
    // Null means that neither the node nor its named parent is in the player's tree; the slot then
    // keeps what it held.
    if (object == nullptr) {
        return false;
    }
    object->world.position = position;
    playerSlots_[slot] = {item, object};
    return true;
}

void SimWorld::ClearPlayerBipedSlot(uint32_t slot) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only the slot's entry goes. Its node stays in the player's tree, so setting a slot with the
    // same node name finds it again.
    playerSlots_.erase(slot);
}

void SimWorld::SetPlayerHand(bool leftHand, FormId item) {
    std::lock_guard<std::mutex> guard(lock_);
    (leftHand ? playerLeftHand_ : playerRightHand_) = item;
}

void SimWorld::SetArmorQueryAnswer(FormId armor, bool answer) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only exceptions need recording, as PassesArmorQuery answers true for armor without an entry.
    armorQueryAnswers_[armor] = answer;
}

std::optional<ProjectileView> SimWorld::GetProjectile(FormHandle projectile) {
    std::lock_guard<std::mutex> guard(lock_);
    if (projectile == nullptr) {
        return std::nullopt;
    }
    const auto found = projectiles_.find(FromHandle(projectile)->id);
    // A matching id is not enough: the handle must also point at the very form that id names now.
    if (found == projectiles_.end() || FromHandle(projectile) != FindForm(found->first)) {
        return std::nullopt;
    }
    const SimProjectile& record = *found->second;
    const ProjectileSpec& spec = record.spec;
    ProjectileView view;
    view.spell = spec.spell != 0 ? ToHandle(FindForm(spec.spell)) : nullptr;
    view.castingSource = spec.castingSource;
    if (spec.weapon != 0) {
        const SimForm* weapon = FindForm(spec.weapon);
        view.weapon = ToHandle(weapon);
        view.weaponType = weapon != nullptr ? weapon->weaponType : std::nullopt;
    }
    // An explicit handle wins over the shooter, even one that belongs to no reference;
    // LookupReferenceByHandle then returns null for it. With neither set, the view keeps its
    // default.
    if (spec.shooterHandle) {
        view.shooterHandle = *spec.shooterHandle;
    } else if (spec.shooter != 0) {
        const auto handle = handleByReference_.find(spec.shooter);
        if (handle != handleByReference_.end()) {
            view.shooterHandle = handle->second;
        } else {
            // A shooter is given its handle the first time the game needs one.
            const uint32_t made =
                kFirstReferenceHandle + static_cast<uint32_t>(handleByReference_.size());
            handleByReference_[spec.shooter] = made;
            referenceByHandle_[made] = spec.shooter;
            view.shooterHandle = made;
        }
    }
    // Without an impact record firstImpact stays unset, even when the spec names a node or a
    // material.
    if (spec.hasImpactRecord) {
        ProjectileImpactView impact;
        impact.node = record.node;
        impact.material = spec.material != 0 ? ToHandle(FindForm(spec.material)) : nullptr;
        impact.materialRelated =
            spec.materialRelated != 0 ? ToHandle(FindForm(spec.materialRelated)) : nullptr;
        view.firstImpact = impact;
    }
    return view;
}

FormHandle SimWorld::LookupReferenceByHandle(uint32_t handle) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = referenceByHandle_.find(handle);
    if (found == referenceByHandle_.end()) {
        return nullptr;
    }
    const SimForm* form = FindForm(found->second);
    // ReferenceHandleOf gives a handle to an id without checking it, so the form may be missing or
    // may not be a reference; both give null.
    return form != nullptr && form->reference ? ToHandle(form) : nullptr;
}

std::optional<BipedSlotView> SimWorld::GetPlayerBipedSlot(uint32_t slot) {
    std::lock_guard<std::mutex> guard(lock_);
    if (slot >= kBipedSlotCount) {
        return std::nullopt;
    }
    // A valid slot with nothing in it returns this default view, while a slot out of range returns
    // no view, so a caller can tell the two apart.
    BipedSlotView view;
    const auto found = playerSlots_.find(slot);
    if (found != playerSlots_.end()) {
        view.item = found->second.item != 0 ? ToHandle(FindForm(found->second.item)) : nullptr;
        view.object = ToHandle(found->second.object);
    }
    return view;
}

PlayerHandsView SimWorld::GetPlayerHandsForImpact() {
    std::lock_guard<std::mutex> guard(lock_);
    PlayerHandsView hands;
    hands.left = playerLeftHand_ != 0 ? ToHandle(FindForm(playerLeftHand_)) : nullptr;
    hands.right = playerRightHand_ != 0 ? ToHandle(FindForm(playerRightHand_)) : nullptr;
    return hands;
}

bool SimWorld::PassesArmorQuery(FormHandle armor) {
    std::lock_guard<std::mutex> guard(lock_);
    // The type is tested first, so an answer recorded for a form that is not armor has no effect.
    if (armor == nullptr || FromHandle(armor)->type != FormType::kArmor) {
        return false;
    }
    const auto found = armorQueryAnswers_.find(FromHandle(armor)->id);
    return found == armorQueryAnswers_.end() || found->second;
}

}  // namespace SkyrimVR_Korvane::sim
