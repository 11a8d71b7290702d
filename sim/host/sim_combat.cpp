// The simulated game's combat side: actors with races, body parts and what they hold; weapons,
// explosions and hazards; and the hit event.

#include <cmath>

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Sines and cosines of quarter turns come out exact, so an actor placed straight to the left
// stands exactly there.
double Snapped(double value) {
    // The cosine of 90 degrees comes out near 6e-17 in doubles; anything below 1e-9 in size
    // becomes 0.
    return std::fabs(value) < 1e-9 ? 0.0 : value;
}

}  // namespace

// Takes no lock itself: callers already hold the world's lock, and taking a std::mutex twice on
// one thread would deadlock.
FormHandle SimWorld::HandleOf(FormId id) const {
    return ToHandle(FindForm(id));
}

void SimWorld::AddWeapon(FormId id, uint8_t weaponType, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    SimForm& form = FormRecord(id, FormType::kWeapon);
    if (!name.empty()) {
        form.fullName = name;
    }
    // GetWeapon goes by this value alone, so setting it is what makes the form read back as a
    // weapon.
    form.weaponType = weaponType;
}

// The race keeps only the identifier of its body part data, so the two may be added in either
// order.
void SimWorld::AddRace(FormId id, FormId bodyPartData) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, kFormTypeRace);
    races_[id] = bodyPartData;
}

// Adding the same identifier again replaces the whole set of parts; nothing is merged.
void SimWorld::AddBodyPartData(FormId id, const BodyPartsSpec& parts) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, kFormTypeBodyPartData);
    bodyParts_[id] = parts;
}

void SimWorld::AddImpactDataSet(FormId id) {
    AddForm(id, kFormTypeImpactDataSet);
}

void SimWorld::AddExplosion(FormId id, const ExplosionSpec& explosion) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, FormType::kExplosion);
    explosions_[id] = explosion;
}

void SimWorld::AddHazard(FormId id, const HazardSpec& hazard) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, FormType::kHazard);
    hazards_[id] = hazard;
}

void SimWorld::AddEnchantment(FormId id, const MagicItemSpec& enchantment) {
    AddMagicItem(id, FormType::kEnchantment, enchantment);
}

// The whole spec is replaced, so placing an actor again discards what Equip, ReadySpell and
// SetExplosionGate changed on it. Place first, then equip.
void SimWorld::PlaceActor(FormId id, Point3 position, float yawDegrees, const ActorSpec& actor) {
    std::lock_guard<std::mutex> guard(lock_);
    PlaceHumanoid(ReferenceRecord(id, FormType::kActor), position, yawDegrees);
    actors_[id] = actor;
}

// The bearing is added to the player's facing. With the player facing 0, a bearing of 90 and a
// distance of 100, the sine is 1 and the cosine 0, so the actor stands at x - 100 with y
// unchanged, straight to the left, and gets yaw 270, which looks along +x back at the player.
void SimWorld::PlaceActorAroundPlayer(FormId id, float bearing, float distance, float height,
                                      const ActorSpec& actor) {
    Point3 origin;
    float facing = 0;
    {
        // The lock is held only while the player's place is read, because PlaceActor below takes
        // it again. Without a player the default origin and a facing of 0 are used.
        std::lock_guard<std::mutex> guard(lock_);
        const SimForm* player = FindForm(kPlayerFormId);
        if (player != nullptr && player->reference) {
            origin = player->reference->position;
            facing = player->reference->yawDegrees;
        }
    }
    // Facing is counter-clockwise from +y, so a direction at angle a points to (-sin a, cos a).
    const double angle = (static_cast<double>(facing) + bearing) * kPi / 180.0;
    const Point3 position{
        static_cast<float>(origin.x - distance * Snapped(std::sin(angle))),
        static_cast<float>(origin.y + distance * Snapped(std::cos(angle))),
        origin.z + height,
    };
    // The added 180 degrees turn the actor towards the player. fmod keeps the sign, so a facing
    // and bearing that sum to -270 give -90 rather than 270, which is the same direction.
    PlaceActor(id, position, std::fmod(facing + bearing + 180.0f, 360.0f), actor);
}

void SimWorld::Equip(FormId actor, bool leftHand, FormId object) {
    std::lock_guard<std::mutex> guard(lock_);
    // An actor without a spec gets a default one here, so equipping does not require it to be
    // placed first. Object 0 empties the hand.
    ActorSpec& spec = actors_[actor];
    (leftHand ? spec.leftHand : spec.rightHand) = object;
}

void SimWorld::ReadySpell(FormId actor, bool leftHand, FormId spell) {
    std::lock_guard<std::mutex> guard(lock_);
    // Spells are kept apart from held objects, so readying one does not clear what the same hand
    // holds.
    ActorSpec& spec = actors_[actor];
    (leftHand ? spec.leftSpell : spec.rightSpell) = spell;
}

// The answer is stored with the attacker, not with the player whose gate is asked.
void SimWorld::SetExplosionGate(FormId attacker, bool answer) {
    std::lock_guard<std::mutex> guard(lock_);
    actors_[attacker].explosionGate = answer;
}

// Turns the identifiers into handles under the lock, then lets it go before the memory refresh and
// the sinks. The refresh has to come before the handles are exchanged, so that records exist for
// forms added since the last one. The source stays an identifier and needs no exchange.
void SimWorld::RaiseHit(const HitSpec& hit) {
    TESHitEvent event;
    {
        std::lock_guard<std::mutex> guard(lock_);
        event.target = HandleOf(hit.target);
        event.cause = HandleOf(hit.cause);
    }
    // In memory mode the event names the records the game laid out, the hit's forms among them.
    RefreshGameMemory();
    event.target = AsGameHandsIt(event.target);
    event.cause = AsGameHandsIt(event.cause);
    event.source = hit.source;
    event.flags = hit.flags;
    RaiseHit(event);
}

// The world's lock is not held while the sinks run: they read the world back.
void SimWorld::RaiseHit(const TESHitEvent& event) {
    RaiseEvent(*eventSources_.hit, event);
}

// Goes by the form's type, not by the table of specs, so an identifier known only from Equip is
// not an actor.
bool SimWorld::IsActor(FormHandle reference) {
    std::lock_guard<std::mutex> guard(lock_);
    return reference != nullptr && FromHandle(reference)->type == FormType::kActor;
}

// Null means either that the actor has no spec or that its base names no form; callers cannot tell
// the two apart.
FormHandle SimWorld::GetActorBase(FormHandle actor) {
    std::lock_guard<std::mutex> guard(lock_);
    if (actor == nullptr) {
        return nullptr;
    }
    const auto found = actors_.find(FromHandle(actor)->id);
    return found == actors_.end() ? nullptr : HandleOf(found->second.base);
}

// First step of the way to a body part: the race found here leads to GetBodyPartData, and its
// result to GetBodyPart.
FormHandle SimWorld::GetRace(FormHandle actor) {
    std::lock_guard<std::mutex> guard(lock_);
    if (actor == nullptr) {
        return nullptr;
    }
    const auto found = actors_.find(FromHandle(actor)->id);
    return found == actors_.end() ? nullptr : HandleOf(found->second.race);
}

FormHandle SimWorld::GetBodyPartData(FormHandle race) {
    std::lock_guard<std::mutex> guard(lock_);
    if (race == nullptr) {
        return nullptr;
    }
    const auto found = races_.find(FromHandle(race)->id);
    return found == races_.end() ? nullptr : HandleOf(found->second);
}

std::optional<BodyPartView> SimWorld::GetBodyPart(FormHandle bodyPartData, uint32_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    // The index is checked before the array is touched; a part the spec leaves out gives the same
    // empty answer as an index past the end.
    if (bodyPartData == nullptr || index >= kBodyPartCount) {
        return std::nullopt;
    }
    const auto found = bodyParts_.find(FromHandle(bodyPartData)->id);
    if (found == bodyParts_.end() || !found->second[index]) {
        return std::nullopt;
    }
    return BodyPartView{found->second[index]->name, found->second[index]->nodeName};
}

FormHandle SimWorld::GetEquippedObject(FormHandle actor, bool leftHand) {
    std::lock_guard<std::mutex> guard(lock_);
    if (actor == nullptr) {
        return nullptr;
    }
    const auto found = actors_.find(FromHandle(actor)->id);
    if (found == actors_.end()) {
        return nullptr;
    }
    return HandleOf(leftHand ? found->second.leftHand : found->second.rightHand);
}

// Reads the spell fields only, so a hand with a weapon and no ready spell answers null here.
FormHandle SimWorld::GetReadySpell(FormHandle actor, bool leftHand) {
    std::lock_guard<std::mutex> guard(lock_);
    if (actor == nullptr) {
        return nullptr;
    }
    const auto found = actors_.find(FromHandle(actor)->id);
    if (found == actors_.end()) {
        return nullptr;
    }
    return HandleOf(leftHand ? found->second.leftSpell : found->second.rightSpell);
}

// The first actor is ignored. A null other answers false, while one without a spec answers true,
// matching the default in ActorSpec.
bool SimWorld::ExplosionGate(FormHandle /*actor*/, FormHandle other) {
    std::lock_guard<std::mutex> guard(lock_);
    if (other == nullptr) {
        return false;
    }
    const auto found = actors_.find(FromHandle(other)->id);
    return found == actors_.end() || found->second.explosionGate;
}

// Looks at the stored weapon type and not at the form's type; GetWeaponTypeOf checks both.
std::optional<WeaponView> SimWorld::GetWeapon(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr) {
        return std::nullopt;
    }
    const std::optional<uint8_t> type = FromHandle(form)->weaponType;
    if (!type) {
        return std::nullopt;
    }
    return WeaponView{*type};
}

// Each linked form is looked up on its own, so an explosion without an enchantment or sounds still
// gives a view, with those members absent.
std::optional<ExplosionView> SimWorld::GetExplosion(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr) {
        return std::nullopt;
    }
    const auto found = explosions_.find(FromHandle(form)->id);
    if (found == explosions_.end()) {
        return std::nullopt;
    }
    const ExplosionSpec& spec = found->second;
    return ExplosionView{HandleOf(spec.enchantment), spec.damage, HandleOf(spec.impactDataSet),
                         HandleOf(spec.firstSound), HandleOf(spec.secondSound)};
}

std::optional<HazardView> SimWorld::GetHazard(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr) {
        return std::nullopt;
    }
    const auto found = hazards_.find(FromHandle(form)->id);
    if (found == hazards_.end()) {
        return std::nullopt;
    }
    // A spell or impact set that names no form is absent in the view, while the hazard itself
    // still counts as found.
    return HazardView{HandleOf(found->second.spell), HandleOf(found->second.impactDataSet)};
}

}  // namespace SkyrimVR_Korvane::sim
