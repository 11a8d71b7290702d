// The simulated game's scene: references with positions and loaded 3D, their node trees, and
// the player's VR rig node table.

#include <cmath>
#include <string_view>

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Offsets are measured from the reference's position, not from the parent node. A row's parent
// must stand in an earlier row, because PlaceHumanoid looks parents up by name as it goes.
struct StandardNode {
    const char* name;
    const char* parent;  // empty: the root
    Point3 offset;       // in the reference's own frame: +x right, +y forward, z up
};

// A standing humanoid about 128 units tall with its hands at its sides.
constexpr StandardNode kHumanoidNodes[] = {
    {"NPC Spine2 [Spn2]", "", {0, 0, 100}},
    {"NPC Head [Head]", "NPC Spine2 [Spn2]", {0, 0, 120}},
    {"NPC L Forearm [LLar]", "NPC Spine2 [Spn2]", {-22, 5, 95}},
    {"NPC L Hand [LHnd]", "NPC L Forearm [LLar]", {-25, 10, 85}},
    {"NPC R Forearm [RLar]", "NPC Spine2 [Spn2]", {22, 5, 95}},
    {"NPC R Hand [RHnd]", "NPC R Forearm [RLar]", {25, 10, 85}},
};

// Has no parent field: rig nodes are kept in a table by entry number and belong to no tree.
struct StandardRigNode {
    uint32_t entry;
    const char* name;
    Point3 offset;
};

// Where a standing player's headset and controllers are, named as the game names them.
constexpr StandardRigNode kPlayerRig[] = {
    {RigNode::kLeftArm, "LeftWandNode", {-20, 0, 100}},
    {RigNode::kRightArm, "RightWandNode", {20, 0, 100}},
    {RigNode::kHmd, "HmdNode", {0, 0, 120}},
    {RigNode::kLeftHand, "NPC L Hand [LHnd]", {-25, 15, 85}},
    {RigNode::kRightHand, "NPC R Hand [RHnd]", {25, 15, 85}},
};

std::string RigNodeName(uint32_t entry) {
    for (const StandardRigNode& node : kPlayerRig) {
        if (node.entry == entry) {
            return node.name;
        }
    }
    return "VR Node " + std::to_string(entry);
}

// Multiplies the offset by the rotation, row by row, and adds the origin. At yaw 90 from the
// origin, offset (20, 0, 0) lands at x 0 and y 20.
Point3 Place(Point3 origin, const Rotation3& rotation, Point3 offset) {
    const auto& m = rotation.m;
    return {origin.x + m[0][0] * offset.x + m[0][1] * offset.y + m[0][2] * offset.z,
            origin.y + m[1][0] * offset.x + m[1][1] * offset.y + m[1][2] * offset.z,
            origin.z + m[2][0] * offset.x + m[2][1] * offset.y + m[2][2] * offset.z};
}

// The start node must not be null, as it is read at once. With equal names, the first in
// depth-first order wins.
SimNode* FindInTree(SimNode* node, std::string_view name) {
    if (node->name && *node->name == name) {
        return node;
    }
    for (SimNode* child : node->children) {
        if (SimNode* found = FindInTree(child, name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

Rotation3 RotationFromYaw(float yawDegrees) {
    // fmod keeps the sign, so a negative rest is lifted into range: -90 becomes 270, and 450
    // becomes 90.
    double turn = std::fmod(static_cast<double>(yawDegrees), 360.0);
    if (turn < 0) {
        turn += 360.0;
    }
    float c = 0;
    float s = 0;
    // Quarter turns get exact zeros and ones. The cosine of a rounded right angle is tiny but not
    // zero, and would leave placed nodes slightly off their axes.
    if (turn == 0) {
        c = 1;
    } else if (turn == 90) {
        s = 1;
    } else if (turn == 180) {
        c = -1;
    } else if (turn == 270) {
        s = -1;
    } else {
        c = static_cast<float>(std::cos(turn * kPi / 180.0));
        s = static_cast<float>(std::sin(turn * kPi / 180.0));
    }
    Rotation3 rotation;
    // Only the x and y part is written; the other elements keep Rotation3's defaults. A positive
    // yaw turns the x axis toward y.
    rotation.m[0][0] = c;
    rotation.m[0][1] = -s;
    rotation.m[1][0] = s;
    rotation.m[1][1] = c;
    return rotation;
}

SimForm& SimWorld::ReferenceRecord(FormId id, FormType type) {
    const auto found = forms_.find(id);
    // An existing reference keeps its root and nodes and only its type is updated, so placing it
    // again moves it instead of building a second tree. Callers hold lock_.
    if (found != forms_.end() && found->second->reference) {
        found->second->type = type;
        return *found->second;
    }
    SimForm& form = FormRecord(id, type);
    form.reference = SimReference{};
    return form;
}

SimNode* SimWorld::NewNode(const std::string& name, SimNode* parent) {
    // nodes_ owns the node, while parent and child links are plain pointers.
    nodes_.push_back(std::make_unique<SimNode>());
    SimNode* node = nodes_.back().get();
    node->name = name;
    node->parent = parent;
    if (parent != nullptr) {
        parent->children.push_back(node);
        // Copied once, so a later turn of the parent does not reach this node. The position is
        // left for the caller to set.
        node->world.rotation = parent->world.rotation;
    }
    return node;
}

SimNode* SimWorld::NodeOf(SimForm& reference, const std::string& name,
                          const std::string& parentName) {
    SimNode* root = reference.reference->root;
    // A node found by name is returned wherever it hangs, and parentName is then ignored. The
    // reference must already have a root, since the search reads it unchecked.
    if (SimNode* existing = FindInTree(root, name)) {
        return existing;
    }
    SimNode* parent = parentName.empty() ? root : FindInTree(root, parentName);
    return parent == nullptr ? nullptr : NewNode(name, parent);
}

void SimWorld::PlaceHumanoid(SimForm& reference, Point3 position, float yawDegrees) {
    SimReference& placed = *reference.reference;
    const Rotation3 rotation = RotationFromYaw(yawDegrees);
    // The root is made once and keeps its name, even if the reference is later placed again with
    // another type.
    if (placed.root == nullptr) {
        placed.root =
            NewNode(reference.type == FormType::kActor ? "NPC Root [Root]" : "Scene Root", nullptr);
    }
    placed.position = position;
    placed.yawDegrees = yawDegrees;
    placed.loaded = true;
    placed.root->world = {position, rotation};
    if (reference.type != FormType::kActor) {
        return;
    }
    // Only the standard nodes follow a new placement; nodes added under other names keep their old
    // world transforms.
    for (const StandardNode& standard : kHumanoidNodes) {
        SimNode* node = NodeOf(reference, standard.name, standard.parent);
        node->world = {Place(position, rotation, standard.offset), rotation};
    }
}

void SimWorld::PlaceRigNode(uint32_t entry, Point3 worldPosition) {
    // A new entry starts as null, and an entry cleared by RemovePlayerRigNode is null too, so both
    // get a fresh node here. The reference lets the assignment below fill the table itself.
    SimNode*& node = rig_[entry];
    if (node == nullptr) {
        node = NewNode(RigNodeName(entry), nullptr);
    }
    node->world.position = worldPosition;
}

void SimWorld::PlacePlayer(Point3 position, float yawDegrees) {
    std::lock_guard<std::mutex> guard(lock_);
    PlaceHumanoid(ReferenceRecord(kPlayerFormId, FormType::kActor), position, yawDegrees);
    const Rotation3 rotation = RotationFromYaw(yawDegrees);
    // The rig's hands are separate nodes from the body's, though their names match: the left one
    // is placed at y 15 here and at y 10 in the body, and a search from the body's root finds only
    // the latter.
    for (const StandardRigNode& standard : kPlayerRig) {
        PlaceRigNode(standard.entry, Place(position, rotation, standard.offset));
        // PlaceRigNode sets the position only, so the rotation is set here, on the entry it has
        // just filled.
        rig_[standard.entry]->world.rotation = rotation;
    }
}

void SimWorld::PlaceReference(FormId id, Point3 position, float yawDegrees, bool actor) {
    std::lock_guard<std::mutex> guard(lock_);
    PlaceHumanoid(ReferenceRecord(id, actor ? FormType::kActor : FormType::kReference), position,
                  yawDegrees);
}

bool SimWorld::SetNode(FormId reference, const std::string& name, Point3 worldPosition,
                       const std::string& parentName) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(reference);
    if (found == forms_.end() || !found->second->reference || !found->second->reference->root) {
        return false;
    }
    SimNode* node = NodeOf(*found->second, name, parentName);
    if (node == nullptr) {
        return false;
    }
    // Moves this node alone; its children keep their world positions.
    node->world.position = worldPosition;
    return true;
}

bool SimWorld::SetRootRotation(FormId reference, const Rotation3& rotation) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(reference);
    if (found == forms_.end() || !found->second->reference || !found->second->reference->root) {
        return false;
    }
    // Turns the root alone. The nodes below it keep their own world positions and rotations.
    found->second->reference->root->world.rotation = rotation;
    return true;
}

bool SimWorld::Unload3D(FormId reference) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(reference);
    if (found == forms_.end() || !found->second->reference) {
        return false;
    }
    // The tree is kept and only GetRootNode stops giving it out; the position can still be read.
    // Placing the reference again sets the flag and reuses the same nodes.
    found->second->reference->loaded = false;
    return true;
}

void SimWorld::SetPlayerRigNode(uint32_t entry, Point3 worldPosition) {
    std::lock_guard<std::mutex> guard(lock_);
    PlaceRigNode(entry, worldPosition);
}

void SimWorld::RemovePlayerRigNode(uint32_t entry) {
    std::lock_guard<std::mutex> guard(lock_);
    // The node stays owned by nodes_, so a handle taken earlier still points at a live node.
    rig_[entry] = nullptr;
}

std::optional<Point3> SimWorld::GetReferencePosition(FormHandle reference) {
    std::lock_guard<std::mutex> guard(lock_);
    if (reference == nullptr || !FromHandle(reference)->reference) {
        return std::nullopt;
    }
    return FromHandle(reference)->reference->position;
}

NodeHandle SimWorld::GetRootNode(FormHandle reference) {
    std::lock_guard<std::mutex> guard(lock_);
    if (reference == nullptr || !FromHandle(reference)->reference) {
        return nullptr;
    }
    const SimReference& placed = *FromHandle(reference)->reference;
    return placed.loaded ? ToHandle(placed.root) : nullptr;
}

NodeHandle SimWorld::FindNode(NodeHandle root, const char* name) {
    std::lock_guard<std::mutex> guard(lock_);
    if (root == nullptr || name == nullptr) {
        return nullptr;
    }
    // The start node itself can match. The search only reads the tree, so casting const away
    // changes nothing.
    return ToHandle(FindInTree(const_cast<SimNode*>(FromHandle(root)), name));
}

NodeHandle SimWorld::GetNodeParent(NodeHandle node) {
    std::lock_guard<std::mutex> guard(lock_);
    return node == nullptr ? nullptr : ToHandle(FromHandle(node)->parent);
}

std::optional<std::string> SimWorld::GetNodeName(NodeHandle node) {
    std::lock_guard<std::mutex> guard(lock_);
    // A null handle and a node without a name both give no value.
    return node == nullptr ? std::nullopt : FromHandle(node)->name;
}

std::optional<NodeTransform> SimWorld::GetWorldTransform(NodeHandle node) {
    std::lock_guard<std::mutex> guard(lock_);
    if (node == nullptr) {
        return std::nullopt;
    }
    return FromHandle(node)->world;
}

NodeHandle SimWorld::GetPlayerRigNode(uint32_t entry) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = rig_.find(entry);
    // An entry never set is missing from the table, while a removed one is present and holds null.
    return found == rig_.end() ? nullptr : ToHandle(found->second);
}

}  // namespace SkyrimVR_Korvane::sim
