#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/projectile_records.h"

namespace SkyrimVR_Korvane::sim {

// How tests and scenarios describe a projectile that strikes something.
struct ProjectileSpec {
    FormType type = kFormTypeArrowProjectile;
    FormId spell = 0;  // 0: carries no spell
    int32_t castingSource = 0;
    FormId weapon = 0;  // 0: fired by no weapon; a weapon form is made when missing
    // The firing weapon's type byte (7 bow, 9 crossbow), written to the weapon's record; empty:
    // the weapon keeps its own, and one made here is a bow.
    std::optional<uint8_t> weaponType;
    FormId shooter = 0;  // the reference that fired it; 0: none (shooter handle 0)
    std::optional<uint32_t> shooterHandle;  // overrides the shooter's own handle
    FormId target = kPlayerFormId;          // the reference struck
    Point3 impact;                          // where it struck
    Point3 second;                          // the next three floats of the impact record
    bool hasImpactRecord = true;
    // The node struck, by name: a node of the target's 3D, else a node of that name outside it.
    std::optional<std::string> node;
    FormId material = 0;         // 0: no material
    FormId materialRelated = 0;  // the form the material record names; 0: none
    uint32_t value = 0;          // the integer argument the site passes on
};

}  // namespace SkyrimVR_Korvane::sim
