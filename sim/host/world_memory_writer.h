#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_views.h"
#include "host/monitor_records.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::sim {

class FakeGameImage;
class SimWorld;
struct SimForm;
struct SimNode;

// The simulated world laid out as Skyrim VR 1.4.15 lays out its own, for the plugin's built-in
// backend (memory mode, `--game-layouts`): form and reference records, actors with their
// actor-value tables, node trees, the player's rig table, cells and their reference sets, the
// water system, the process lists with the active visual effects and their spin lock, and the
// data handler's plug-ins, in an arena inside the fake game image; the singletons at their
// addresses point at them. The game functions the backend calls (form lookup, handles, the
// dynamic cast, actor-value names) are stubs at their addresses that answer from these records.
//
// Write() lays out the world as it stands. Records keep their address for the whole run (a
// form's record is made once per identifier and rewritten in place), so handles the plugin holds
// stay valid, as in the game. Call it after every change of the world, on the thread that
// changes it; the plugin's threads may read meanwhile.
class WorldMemoryWriter {
public:
    // Where in the image the records begin, above the last of the game's data the plugin reads:
    // everything laid out lies between it and the image's end.
    static constexpr uintptr_t kArenaBegin = 0x3200000;

    WorldMemoryWriter(SimWorld& world, FakeGameImage& image);
    ~WorldMemoryWriter();
    WorldMemoryWriter(const WorldMemoryWriter&) = delete;
    WorldMemoryWriter& operator=(const WorldMemoryWriter&) = delete;

    void Write();

    // The record laid out for a world's form or node (null when there is none).
    const void* RecordOf(FormHandle form) const;
    const void* RecordOf(NodeHandle node) const;

    // What the game's functions answer; the stubs at their addresses call these.
    void* LookupForm(uint32_t id);
    // Hands the reference out with one more count on it, as the game's lookup fills a smart
    // pointer; the caller gives it back.
    bool LookupReference(uint32_t handle, void** out);
    // A reference record's count word (the world's own count and the handle's bit, as laid out
    // at its first lookup, plus any the plugin kept), and how many references lost their last
    // count through their DeleteThis slot.
    uint32_t ReferenceCountWord(const void* reference) const;
    size_t DeletedReferences() const;
    void DeleteReference(void* handleObject);
    uint32_t HandleOf(const void* reference);
    uint32_t ActorValueIndex(const char* name);
    float ActorValue(const void* owner, uint32_t index, bool permanent);
    void* Cast(const void* object, uintptr_t toTypeOffset);
    void* FindNodeByName(const void* node, const char* name);
    // A magic item's spell type, casting type or delivery, by the slot asked.
    int32_t MagicItemNumber(const void* item, uint32_t slot);
    // The player's explosion gate about `other`.
    bool ExplosionGate(const void* actor, const void* other);
    // The armour's own query (its table's slot) and the player's boolean animation variables
    // (its graph holder's slot): the world's answers.
    bool ArmorQuery(const void* armor);
    bool AnimationVariableBool(const void* holder, const char* name, bool* out);
    // The object the game runs the animation slots' receivers on for `owner`: the event-sink base
    // of its record (a record that is no reference when the world has no such form).
    const void* AnimationEventSinkOf(FormId owner);

private:
    enum class Kind { kForm, kNode, kReferenceEffect, kModelReferenceEffect };
    struct Record {
        Kind kind = Kind::kForm;
        char* address = nullptr;
        bool hasFullName = false;
        bool hasModel = false;
        bool hasMenuDisplay = false;
        const void* simObject = nullptr;  // the SimForm, SimNode or visual effect it mirrors
    };

    char* Allocate(size_t size);
    char* FormRecord(FormHandle form);
    char* NodeRecord(const SimNode* node);
    char* Block(const std::string& key, size_t size);
    char* FormAddress(FormHandle form);
    char* NodeAddress(NodeHandle node);
    char* OtherRigNode(uint32_t entry);
    // An array of `count` pointers that lasts: reused while it is large enough.
    void** PointerArray(const std::string& key, size_t count);
    void WriteForms();
    void WriteCombatRecord(const SimForm& form, char* record, Record& entry);
    void WritePlayerHands();
    void WriteHands(char* process, FormHandle left, FormHandle right);
    void WriteNodes();
    void WritePlayer();
    void WriteCells();
    void WriteWater();
    // A table of no slots preceded by the game's type information naming `typeDescriptor`, made
    // once per type.
    const void* TypedTable(uintptr_t typeDescriptor);
    void WriteProcessLists();
    void WriteDataHandler();
    void WriteEquipment();
    // The game's cast of a form to an equipment or activator type: empty for another type.
    std::optional<bool> EquipmentCast(FormHandle form, uintptr_t toType);
    void Publish(uintptr_t offset, const void* object);

    SimWorld& world_;
    FakeGameImage& image_;
    mutable std::recursive_mutex lock_;
    uintptr_t arenaNext_ = 0;
    uintptr_t arenaEnd_ = 0;
    std::map<const void*, Record> bySim_;             // SimForm / SimNode / effect -> record
    std::map<const void*, const Record*> byAddress_;  // record address -> record
    std::map<std::string, char*> blocks_;
    std::map<std::string, std::pair<void**, size_t>> arrays_;
    std::map<uint32_t, const void*> extraHandles_;  // handles of references only memory has
    const void* const* nodeTable_ = nullptr;
    const void* const* actorValueTable_ = nullptr;
    const void* const* armorTable_ = nullptr;
    const void* const* graphHolderTable_ = nullptr;
    const void* const* waterObjectTable_ = nullptr;
    std::vector<std::pair<uintptr_t, const void*>> typedTables_;
    const void* const* magicItemTable_ = nullptr;
    const void* const* handleObjectTable_ = nullptr;
    size_t deletedReferences_ = 0;
};

// The game functions the fake image's stubs jump to, in the game's calling convention. They
// answer from the writer that is active (the one of the running world); null or zero without.
namespace memory_functions {
KORVANE_GAME_CALL void* LookupFormById(uint32_t id);
KORVANE_GAME_CALL bool LookupReferenceByHandle(uint32_t* handle, void** out);
KORVANE_GAME_CALL void DeleteReference(void* handleObject);
KORVANE_GAME_CALL uint32_t* CreateReferenceHandle(uint32_t* handle, const void* reference);
KORVANE_GAME_CALL uint32_t LookupActorValueByName(const char* name);
KORVANE_GAME_CALL bool IsHostileToActor(const void* actor, const void* other);
KORVANE_GAME_CALL void* DynamicCast(const void* object, int32_t vfDelta, const void* from,
                                    const void* to, int32_t isReference);
}  // namespace memory_functions

}  // namespace SkyrimVR_Korvane::sim
