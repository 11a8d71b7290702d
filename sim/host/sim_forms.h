#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_views.h"

namespace SkyrimVR_Korvane::sim {

// How tests and scenarios describe a base magic effect.
struct MagicEffectSpec {
    uint32_t flags = 0;  // bit 0 hostile, bit 2 detrimental
    int32_t magicSkill = ActorValue::kNone;
    int32_t resistanceValue = ActorValue::kNone;
    int32_t primaryValue = ActorValue::kNone;
    int32_t archetype = 0;
    std::vector<FormId> keywords{};
    std::optional<std::string> fullName{};
};

// How tests and scenarios describe a magic item (a spell, an enchantment, a potion).
struct MagicItemSpec {
    int32_t castingType = 1;  // fire and forget
    int32_t spellType = 0;
    int32_t delivery = 1;  // aimed
    std::optional<std::string> fullName{};
    // The base magic effect of each effect entry, in order. An identifier that names no magic
    // effect (0, say) makes an entry without a base effect.
    std::vector<FormId> effects{};
    FormId menuDisplayObject = 0;  // 0: none
    std::vector<FormId> keywords{};
};

// A node of a reference's 3D or of the player's VR rig. World transforms are held directly:
// the simulated world places every node itself, so nothing is derived from local transforms.
struct SimNode {
    std::optional<std::string> name;
    SimNode* parent = nullptr;
    std::vector<SimNode*> children;
    NodeTransform world;
};

struct SimReference {
    Point3 position;
    float yawDegrees = 0;
    SimNode* root = nullptr;  // kept while the 3D is unloaded, so its handles stay valid
    bool loaded = false;
};

// One record type for every form: the optional parts say what the form can be viewed as.
struct SimForm {
    FormId id = 0;
    FormType type = FormType::kNone;
    std::optional<std::string> fullName{};
    std::optional<std::string> modelPath;
    std::vector<FormId> keywords{};
    std::optional<MagicItemSpec> magicItem;
    std::optional<MagicEffectSpec> magicEffect;
    // A weapon's type byte (0 hand to hand ... 7 bow, 9 crossbow; 10 to 19 alike), whichever
    // action made it; empty for a weapon form without one and for every other form.
    std::optional<uint8_t> weaponType;
    std::optional<SimReference> reference;
};

// Handles given to the plugin point at these records; the world never frees a form or a node
// while it lives, so a handle the plugin holds stays valid.
inline FormHandle ToHandle(const SimForm* form) {
    return reinterpret_cast<FormHandle>(form);
}
inline const SimForm* FromHandle(FormHandle handle) {
    return reinterpret_cast<const SimForm*>(handle);
}
inline NodeHandle ToHandle(const SimNode* node) {
    return reinterpret_cast<NodeHandle>(node);
}
inline const SimNode* FromHandle(NodeHandle handle) {
    return reinterpret_cast<const SimNode*>(handle);
}

// The rotation of a reference turned `yawDegrees` counter-clockwise (seen from above) from
// facing +y. Quarter turns are exact, so a turn of 180 reads back as exactly 180.
Rotation3 RotationFromYaw(float yawDegrees);

}  // namespace SkyrimVR_Korvane::sim
