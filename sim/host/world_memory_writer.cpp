/*
 * Copies the simulated world into records shaped like the game's own, inside the arena of a fake
 * game image, so that a backend reading raw addresses and calling table slots finds what it
 * expects. Write refreshes the records, which keep their addresses from one call to the next, and
 * publishes the root pointers through which they are reached. In the other direction, the slot
 * functions and memory_functions find the writer through g_active, map a record's address back to
 * its simulated object, and ask SimWorld for the answer. Two maps carry this: bySim_ from object
 * to record, byAddress_ from address to the same entry. Where the writer's lock and the world's
 * lock are held together, the writer's is taken first.
 */
#include "sim/host/world_memory_writer.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "backend/game_layouts.h"
#include "host/game_addresses.h"
#include "sim/host/fake_game_image.h"
#include "sim/host/game_record_offsets.h"
#include "sim/host/layout_plants.h"
#include "sim/host/script_machine.h"
#include "sim/host/sim_world.h"

// Each layout constant through the test's plant: its value, moved when a test plants a
// misreading there, and its name.
#define KORVANE_AT(type, field) layout_plants::At(records::type::field, #type "::" #field)

namespace SkyrimVR_Korvane::sim {
namespace {

// Record sizes: every form gets room for the largest read (the player's rig table), with the
// TESFullName and TESModel components at the end, where the game's cast finds them here.
constexpr size_t kFormRecordSize = 0x640;
// The components fill the record's last 0x80 bytes: 0x10 for the name, 0x10 for the model, 0x20
// for the keywords and 0x40 for the menu display object, ending at 0x640. A form field written
// below them has to end before 0x5C0, or it would overwrite the name that Cast hands out.
constexpr uintptr_t kFullNameComponent = 0x5C0;
constexpr uintptr_t kModelComponent = 0x5D0;
constexpr uintptr_t kKeywordComponent = 0x5E0;
constexpr uintptr_t kMenuDisplayComponent = 0x600;
constexpr size_t kNodeRecordSize = 0x150;   // NiNode, VR
constexpr size_t kEffectRecordSize = 0xE0;  // ModelReferenceEffect
constexpr size_t kLoadedDataSize = 0x78;    // LOADED_REF_DATA
constexpr size_t kProcessSize = 0x100;      // AIProcess up to equippedObjects
constexpr size_t kMiddleHighSize = 0x258;   // MiddleHighProcessData up to charController
constexpr size_t kControllerSize = 0x210;   // bhkCharacterController up to context.currentState
constexpr size_t kPresenceSize = 0x18;      // ExtraDataList's PresenceBitfield
constexpr size_t kWaterSystemSize = 0xC8;
constexpr size_t kBoundSize = 0x40;  // BSMultiBoundAABB
constexpr size_t kProcessListsSize = 0x1F0;
constexpr size_t kDataHandlerSize = 0x1590;
constexpr size_t kModInfoSize = 0x4C8;
// Handles of references only memory has, in the game's form (index in the low 20 bits, age in the
// next 6, the in-use bit 26) and above the world's own indexes.
constexpr uint32_t kSyntheticHandles = 0x040F0001;
// Written as the form type of the furniture reference that WritePlayer makes up, which has no
// SimForm to take a type from.
constexpr uint8_t kReferenceFormType = 61;

// Table slots and game functions are called with the game's own arguments, which leave no room for
// a writer, so they find it here. The constructor sets it and the destructor clears it; while it
// is null the functions give neutral answers such as null, false or 0.
std::atomic<WorldMemoryWriter*> g_active{nullptr};

// The game's BSSpinLock (owning thread, lock count), taken as the game takes it while it changes
// the list the lock guards.
class ListLock {
public:
    // Just the lock count, four bytes after the owning thread, is taken; the owner word stays as
    // it is. The lock is therefore not re-entrant: a thread that took it twice would wait for
    // itself forever.
    explicit ListLock(char* lock) : count_(*reinterpret_cast<uint32_t*>(lock + 4)) {
        uint32_t expected = 0;
        while (!count_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            // A failed exchange stores the count it saw in expected. Without the reset the next
            // try would compare 1 with 1, succeed, and enter while another thread still holds the
            // lock.
            expected = 0;
            std::this_thread::yield();
        }
    }
    // The release store pairs with the acquire above, so the next holder sees the list as it was
    // left here.
    ~ListLock() { count_.store(0, std::memory_order_release); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    std::atomic_ref<uint32_t> count_;
};

// The game changes its records while other threads read them; each aligned field is written
// whole in one store, as the game's own writes are.
template <class T>
void Put(char* record, uintptr_t offset, T value) {
    const auto address = reinterpret_cast<uintptr_t>(record) + offset;
    // Types too large for a lock-free store, and addresses that are not aligned for one, fall
    // through to the plain copy below, which another thread may see half done.
    if constexpr (std::atomic_ref<T>::is_always_lock_free) {
        if (address % std::atomic_ref<T>::required_alignment == 0) {
            // Relaxed order makes the single field whole but promises nothing about its order
            // among other fields. Publish supplies the ordering for a record that is reached
            // through a root pointer for the first time.
            std::atomic_ref<T>(*reinterpret_cast<T*>(address))
                .store(value, std::memory_order_relaxed);
            return;
        }
    }
    std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

// A field written at a named place: a planted bad value replaces what the world holds there, and
// a field a plant moved leaves at its own place what the game holds beside the field, so the
// backend's read there meets a neighbour, not the arena's zero.
template <class O, class T>
void Put(char* record, layout_plants::Field<O> field, T value) {
    // The value of a moved field already includes the move, so the field's own place is value
    // minus moved. A field at 0x40 moved by 8 arrives with value 0x48: the neighbour goes to 0x40
    // and the world's value to 0x48.
    if (field.moved != 0) {
        // Tells NeighbourBits whether the field holds an address. FixedString counts as one
        // because it wraps a single pointer.
        constexpr bool kAddress = std::is_pointer_v<T> || std::is_same_v<T, backend::FixedString>;
        if constexpr (sizeof(T) <= sizeof(uint64_t)) {
            // The plant names the field moved: the component or the member inside it.
            const char* moved = layout_plants::Active()->field.c_str();
            if (const auto bits = layout_plants::NeighbourBits(moved, sizeof(T), kAddress)) {
                T neighbour;
                std::memcpy(&neighbour, &*bits, sizeof neighbour);
                Put(record, static_cast<uintptr_t>(static_cast<int64_t>(field.value) - field.moved),
                    neighbour);
            }
        }
    }
    // The planted value replaces the world's just before the final store. Pointers and integers
    // are converted from the bits, while a float takes them unchanged, so the bits 0x3F800000
    // arrive as 1.0. Types wider than eight bytes keep the world's value, as the bits could not
    // fill them.
    if (const auto bits = layout_plants::BadBitsFor(field.name, field.member)) {
        if constexpr (std::is_pointer_v<T>) {
            value = reinterpret_cast<T>(static_cast<uintptr_t>(*bits));
        } else if constexpr (std::is_integral_v<T>) {
            value = static_cast<T>(*bits);
        } else if constexpr (sizeof(T) <= sizeof(uint64_t)) {
            std::memcpy(&value, &*bits, sizeof value);
        }
    }
    Put(record, static_cast<uintptr_t>(field.value), value);
}

// Offset may be a plain number or a planted Field. The three floats go out as separate stores, so
// a reader on another thread can meet a new x beside an old y.
template <class Offset>
void PutPoint(char* record, Offset offset, Point3 point) {
    Put(record, offset, point.x);
    Put(record, offset + 4, point.y);
    Put(record, offset + 8, point.z);
}

// An absent text becomes a string with a null pointer. An empty text is still a text and goes
// through ConstructFixedString like the others.
template <class Offset>
void PutText(char* record, Offset offset, const std::optional<std::string>& text) {
    backend::FixedString string{nullptr};
    if (text) {
        game_functions::ConstructFixedString(&string, text->c_str());
    }
    Put(record, offset, string);
}

// Tables of the game's layout the backend calls by slot; every other slot is null.
KORVANE_GAME_CALL float GetActorValueSlot(const void* owner, uint32_t index) {
    // The owner is the ActorValueOwner inside the actor, not the start of its record; ActorValue
    // steps back to the record itself.
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? 0.0f : writer->ActorValue(owner, index, false);
}

// Differs from the slot above in the last argument alone, which makes ActorValue answer with the
// player's maximum in place of the current value.
KORVANE_GAME_CALL float GetPermanentActorValueSlot(const void* owner, uint32_t index) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? 0.0f : writer->ActorValue(owner, index, true);
}

// The three magic item slots share MagicItemNumber and pass their own slot index to say which
// number is wanted. The index goes through the same plant as the table built in the constructor,
// so the two agree when a test moves a slot.
KORVANE_GAME_CALL int32_t GetSpellTypeSlot(const void* item) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? 0
                             : writer->MagicItemNumber(item, KORVANE_AT(MagicItem, GetSpellType));
}

KORVANE_GAME_CALL int32_t GetCastingTypeSlot(const void* item) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? 0
                             : writer->MagicItemNumber(item, KORVANE_AT(MagicItem, GetCastingType));
}

KORVANE_GAME_CALL int32_t GetDeliverySlot(const void* item) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? 0
                             : writer->MagicItemNumber(item, KORVANE_AT(MagicItem, GetDelivery));
}

// The node records here are laid out as NiNode, so the cast to a node is the object itself.
KORVANE_GAME_CALL const void* AsNodeSlot(const void* node) {
    return node;
}

// The string object is checked for null here, and the text inside it by FindNodeByName.
KORVANE_GAME_CALL void* GetObjectByNameSlot(const void* node, const backend::FixedString* name) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr || name == nullptr ? nullptr
                                                : writer->FindNodeByName(node, name->data);
}

KORVANE_GAME_CALL bool ArmorPlayableSlot(const void* armor) {
    WorldMemoryWriter* writer = g_active.load();
    return writer != nullptr && writer->ArmorQuery(armor);
}

// The result says whether the variable was answered; out is left untouched when it is false. The
// holder is the address of the animation graph base inside the actor record.
KORVANE_GAME_CALL bool GetGraphVariableBoolSlot(const void* holder,
                                                const backend::FixedString* name, bool* out) {
    WorldMemoryWriter* writer = g_active.load();
    return writer != nullptr && name != nullptr && out != nullptr &&
           writer->AnimationVariableBool(holder, name->data, out);
}

}  // namespace

namespace memory_functions {

// Gives null both for an id the world does not know and for a form that has no record yet.
void* LookupFormById(uint32_t id) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? nullptr : writer->LookupForm(id);
}

// With no writer or a null argument out stays as it was. Otherwise LookupReference writes it, null
// for an unknown handle, and a success adds a count that the caller has to release.
bool LookupReferenceByHandle(uint32_t* handle, void** out) {
    WorldMemoryWriter* writer = g_active.load();
    return writer != nullptr && handle != nullptr && out != nullptr &&
           writer->LookupReference(*handle, out);
}

// Also installed as the DeleteThis slot of the handle object table, so it is reached through a
// record's table and gets the address of the embedded handle object.
void DeleteReference(void* handleObject) {
    if (WorldMemoryWriter* writer = g_active.load()) {
        writer->DeleteReference(handleObject);
    }
}

// The handle is both written and returned, and 0 stands for no reference. The caller must pass a
// valid handle pointer, as it is written without a check.
uint32_t* CreateReferenceHandle(uint32_t* handle, const void* reference) {
    WorldMemoryWriter* writer = g_active.load();
    *handle = writer == nullptr ? 0 : writer->HandleOf(reference);
    return handle;
}

// The answer without a writer, 164, lies one above the 163 that the setPlayerActorValue action
// accepts as its highest index.
uint32_t LookupActorValueByName(const char* name) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? 164 : writer->ActorValueIndex(name);
}

// The hostility question is answered by the world's explosion gate, and is false when no writer is
// active.
bool IsHostileToActor(const void* actor, const void* other) {
    WorldMemoryWriter* writer = g_active.load();
    return writer != nullptr && writer->ExplosionGate(actor, other);
}

// The target type alone decides; the source type and offset are ignored. So is the reference flag,
// which means a failed cast gives null in that case too.
void* DynamicCast(const void* object, int32_t /*vfDelta*/, const void* /*from*/, const void* to,
                  int32_t /*isReference*/) {
    WorldMemoryWriter* writer = g_active.load();
    return writer == nullptr ? nullptr : writer->Cast(object, reinterpret_cast<uintptr_t>(to));
}

}  // namespace memory_functions

// Builds the function tables that records point to. Each is sized by its highest slot index plus
// one, so a slot added above that index needs a larger table. Slots not filled in stay null
// because the arena starts zeroed. The arena's bounds come first, since the tables are allocated
// from it.
WorldMemoryWriter::WorldMemoryWriter(SimWorld& world, FakeGameImage& image)
    : world_(world), image_(image) {
    arenaNext_ = image_.Address(kArenaBegin);
    arenaEnd_ = image_.Address(FakeGameImage::kSize);
    auto** nodeTable = reinterpret_cast<const void**>(
        Allocate(sizeof(void*) * (KORVANE_AT(NiSlot, GetObjectByName) + 1)));
    nodeTable[KORVANE_AT(NiSlot, AsNode)] = reinterpret_cast<const void*>(&AsNodeSlot);
    nodeTable[KORVANE_AT(NiSlot, GetObjectByName)] =
        reinterpret_cast<const void*>(&GetObjectByNameSlot);
    nodeTable_ = nodeTable;
    // Three entries cover the indexes 0 to 2, so both ActorValueOwner slots have to lie in that
    // range.
    auto** valueTable = reinterpret_cast<const void**>(Allocate(sizeof(void*) * 3));
    valueTable[KORVANE_AT(ActorValueOwnerSlot, GetActorValue)] =
        reinterpret_cast<const void*>(&GetActorValueSlot);
    valueTable[KORVANE_AT(ActorValueOwnerSlot, GetPermanentActorValue)] =
        reinterpret_cast<const void*>(&GetPermanentActorValueSlot);
    actorValueTable_ = valueTable;
    // Sized by GetDelivery, which relies on the other two slots having lower indexes.
    auto** magicTable = reinterpret_cast<const void**>(
        Allocate(sizeof(void*) * (KORVANE_AT(MagicItem, GetDelivery) + 1)));
    magicTable[KORVANE_AT(MagicItem, GetSpellType)] =
        reinterpret_cast<const void*>(&GetSpellTypeSlot);
    magicTable[KORVANE_AT(MagicItem, GetCastingType)] =
        reinterpret_cast<const void*>(&GetCastingTypeSlot);
    magicTable[KORVANE_AT(MagicItem, GetDelivery)] =
        reinterpret_cast<const void*>(&GetDeliverySlot);
    magicItemTable_ = magicTable;
    auto** armorTable = reinterpret_cast<const void**>(
        Allocate(sizeof(void*) * (KORVANE_AT(TESFormSlot, GetPlayable) + 1)));
    armorTable[KORVANE_AT(TESFormSlot, GetPlayable)] =
        reinterpret_cast<const void*>(&ArmorPlayableSlot);
    armorTable_ = armorTable;
    auto** holderTable = reinterpret_cast<const void**>(Allocate(
        sizeof(void*) * (KORVANE_AT(IAnimationGraphManagerHolderSlot, GetGraphVariableImpl3) + 1)));
    holderTable[KORVANE_AT(IAnimationGraphManagerHolderSlot, GetGraphVariableImpl3)] =
        reinterpret_cast<const void*>(&GetGraphVariableBoolSlot);
    graphHolderTable_ = holderTable;
    auto** handleObjectTable = reinterpret_cast<const void**>(
        Allocate(sizeof(void*) * (KORVANE_AT(BSHandleRefObject, DeleteThis) + 1)));
    handleObjectTable[KORVANE_AT(BSHandleRefObject, DeleteThis)] =
        reinterpret_cast<const void*>(&memory_functions::DeleteReference);
    handleObjectTable_ = handleObjectTable;
    // Made active after the tables are complete, so a slot function called from now on finds a
    // finished writer.
    g_active.store(this);
}

// Clears the active writer only if it is still this one. When a newer writer has taken over, the
// exchange fails and the newer one stays active.
WorldMemoryWriter::~WorldMemoryWriter() {
    WorldMemoryWriter* expected = this;
    g_active.compare_exchange_strong(expected, nullptr);
}

// Hands out arena space front to back and takes none back, so an address given out stays valid as
// long as the image does. Callers rely on the memory being zero: fields they do not write read as
// null or 0.
char* WorldMemoryWriter::Allocate(size_t size) {
    // A field planted up to 0x100 away from its place still lands in its own record's room.
    if (layout_plants::Active() != nullptr) {
        size += 0x110;
    }
    // Rounds up to the next multiple of 16, so that fields at their natural offsets are aligned
    // for the atomic stores of Put. A next address of 0x1009 becomes 0x1010, and 0x1010 stays as
    // it is.
    const uintptr_t at = (arenaNext_ + 15) & ~uintptr_t{15};
    // The check comes before arenaNext_ moves, so a request that does not fit changes nothing in
    // the arena.
    if (at + size > arenaEnd_) {
        throw std::length_error("the fake game image's record arena is full");
    }
    arenaNext_ = at + size;
    return reinterpret_cast<char*>(at);  // the image's pages start zeroed
}

// The same key gives the same block on each Write, which keeps pointers that a reader holds valid.
// The size counts at the first call alone, so callers sharing a key, as WritePlayer and
// WritePlayerHands do with "process", must ask for the same size.
char* WorldMemoryWriter::Block(const std::string& key, size_t size) {
    char*& block = blocks_[key];
    if (block == nullptr) {
        block = Allocate(size);
    }
    return block;
}

// Reuses the array while it is large enough and otherwise takes a new one with room to grow: a
// count of 3 gives 8 entries, and a later count of 9 gives 18. Old contents are not carried over,
// so the caller has to write its entries again and store the new address. The outgrown array stays
// in place for a thread still reading it. A count of 0 still gives an array, not null.
void** WorldMemoryWriter::PointerArray(const std::string& key, size_t count) {
    auto& [array, capacity] = arrays_[key];
    if (array == nullptr || capacity < count) {
        capacity = std::max<size_t>(count, 4) * 2;
        array = reinterpret_cast<void**>(Allocate(sizeof(void*) * capacity));
    }
    return array;
}

// Makes the record at the first request, empty except for its address. One form can thus point to
// another that WriteForms has not reached yet, and the fields follow when that form's turn comes.
char* WorldMemoryWriter::FormRecord(FormHandle form) {
    Record& record = bySim_[form];
    if (record.address == nullptr) {
        record.kind = Kind::kForm;
        record.address = Allocate(kFormRecordSize);
        record.simObject = form;
        // The address map points into bySim_, so bySim_ must be a container that leaves its
        // entries where they are as it grows.
        byAddress_[record.address] = &record;
    }
    return record.address;
}

// Works like FormRecord, but also writes the node table at once, so a node known merely as a
// parent or as a search result can already answer slot calls.
char* WorldMemoryWriter::NodeRecord(const SimNode* node) {
    Record& record = bySim_[node];
    if (record.address == nullptr) {
        record.kind = Kind::kNode;
        record.address = Allocate(kNodeRecordSize);
        record.simObject = node;
        byAddress_[record.address] = &record;
        Put(record.address, 0, nodeTable_);
    }
    return record.address;
}

// The game builds nearly every entry of the rig; the world holds only those the plugin reads.
// In their places memory holds a node of the entry's own, so that a misread entry meets one as
// it would in the game. The entries the plugin reads stay empty when the world empties them, as
// do the three the game leaves empty (sksevr GameReferences.h kNode_Unk1 to kNode_Unk3).
char* WorldMemoryWriter::OtherRigNode(uint32_t entry) {
    // These entries belong to the world. OtherRigNode is asked for one of them when the world has
    // no node there, and the null has to reach the player's table; a made-up node would hide that
    // the scenario emptied the entry.
    constexpr uint32_t kEntriesOfTheWorld[] = {RigNode::kLeftArm,   RigNode::kRightArm,
                                               RigNode::kHmd,       RigNode::kLeftHand,
                                               RigNode::kRightHand, RigNode::kEntry55};
    constexpr uint32_t kEntriesLeftEmpty[] = {23, 36, 44};
    for (const uint32_t kept : kEntriesOfTheWorld) {
        if (entry == kept) {
            return nullptr;
        }
    }
    for (const uint32_t empty : kEntriesLeftEmpty) {
        if (entry == empty) {
            return nullptr;
        }
    }
    const std::string key = "rig node " + std::to_string(entry);
    // Asked before Block, which would itself create the key. An existing block keeps the table and
    // name from its first time. These nodes are not entered in byAddress_, so a search by name
    // starting from one finds nothing.
    const bool made = blocks_.count(key) != 0;
    char* node = Block(key, kNodeRecordSize);
    if (!made) {
        Put(node, 0, nodeTable_);
        PutText(node, KORVANE_AT(NiAVObjectVR, name), key);
    }
    return node;
}

// Null stays null, so an absent form is written as a null pointer. Any other form gets a record if
// it had none, which makes this an allocating call.
char* WorldMemoryWriter::FormAddress(FormHandle form) {
    return form == nullptr ? nullptr : FormRecord(form);
}

// Keyed by the SimNode behind the handle, as WriteNodes does, so both reach the same record.
char* WorldMemoryWriter::NodeAddress(NodeHandle node) {
    return node == nullptr ? nullptr : NodeRecord(FromHandle(node));
}

// Unlike FormAddress this makes no record: a form that has not been written or pointed to yet
// gives null.
const void* WorldMemoryWriter::RecordOf(FormHandle form) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = bySim_.find(form);
    return found == bySim_.end() ? nullptr : found->second.address;
}

const void* WorldMemoryWriter::RecordOf(NodeHandle node) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = bySim_.find(FromHandle(node));
    return found == bySim_.end() ? nullptr : found->second.address;
}

// The sequentially consistent store comes after the record's relaxed field stores, so a thread
// that loads the pointer with acquire order sees the fields written before it.
void WorldMemoryWriter::Publish(uintptr_t offset, const void* object) {
    std::atomic_ref<const void*>(*reinterpret_cast<const void**>(image_.Address(offset)))
        .store(object);
}

// Holds the writer's lock for the whole pass, so lookups and casts by other threads wait until the
// pass is done. Direct reads of the memory do not wait, which is why the fields are stored whole
// and the effect list has its own lock.
void WorldMemoryWriter::Write() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    WriteNodes();
    WriteForms();
    WritePlayer();
    WriteCells();
    WriteWater();
    WriteProcessLists();
    WriteDataHandler();
    WriteEquipment();
    // Last, over anything written to the player's process before: its one pair of hands.
    WritePlayerHands();
}

void WorldMemoryWriter::WriteNodes() {
    // The pointers are copied under the world's lock and used after it is released. This relies on
    // the world keeping its nodes alive for the length of a Write.
    std::vector<SimNode*> nodes;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        for (const auto& node : world_.nodes_) {
            nodes.push_back(node.get());
        }
    }
    for (const SimNode* node : nodes) {
        char* record = NodeRecord(node);
        PutText(record, KORVANE_AT(NiAVObjectVR, name), node->name);
        // The parent may come later in the list; NodeRecord then makes its record now, and the
        // loop fills in the same record when it gets there.
        Put(record, KORVANE_AT(NiAVObjectVR, parent),
            node->parent == nullptr ? nullptr : static_cast<const void*>(NodeRecord(node->parent)));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // The matrix is stored row by row in four-byte floats: row 1, column 2 lies at 4 *
                // (3 + 2) = 20 bytes.
                Put(record, KORVANE_AT(NiAVObjectVR, worldRotate) + 4 * (3 * row + column),
                    node->world.rotation.m[row][column]);
            }
        }
        Put(record, KORVANE_AT(NiAVObjectVR, worldTranslate), node->world.position.x);
        Put(record, KORVANE_AT(NiAVObjectVR, worldTranslate) + 4, node->world.position.y);
        Put(record, KORVANE_AT(NiAVObjectVR, worldTranslate) + 8, node->world.position.z);
    }
}

void WorldMemoryWriter::WriteForms() {
    // Form pointers are collected first and the world's lock let go, because WriteCombatRecord
    // takes that lock again for keywords. Holding it across the loop would make the thread wait
    // for itself.
    std::vector<SimForm*> forms;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        for (const auto& [id, form] : world_.forms_) {
            forms.push_back(form.get());
        }
    }
    for (SimForm* form : forms) {
        const FormHandle handle = ToHandle(form);
        char* record = FormRecord(handle);
        Record& entry = bySim_[handle];
        Put(record, KORVANE_AT(TESForm, formID), form->id);
        Put(record, KORVANE_AT(TESForm, formType), static_cast<uint8_t>(form->type));
        // Kept beside the record for Cast, which answers null for a form without a name or model.
        // The text field alone could not say this, since the component has its place in each
        // form's record either way.
        entry.hasFullName = form->fullName.has_value();
        PutText(record, kFullNameComponent + KORVANE_AT(TESFullName, fullName), form->fullName);
        entry.hasModel = form->modelPath.has_value();
        PutText(record, kModelComponent + KORVANE_AT(TESModel, model), form->modelPath);
        if (form->reference) {
            Put(record, KORVANE_AT(TESObjectREFR, objectReference),
                static_cast<const void*>(FormAddress(world_.GetBaseObject(handle))));
            Put(record, KORVANE_AT(TESObjectREFR, location), form->reference->position.x);
            Put(record, KORVANE_AT(TESObjectREFR, location) + 4, form->reference->position.y);
            Put(record, KORVANE_AT(TESObjectREFR, location) + 8, form->reference->position.z);
            // Loaded data needs both the loaded flag and a root node. If either is missing the
            // pointer is written as null, so a reference that loses its 3D loses it in memory too,
            // while its block is kept for the next time it loads.
            char* loaded = nullptr;
            if (form->reference->loaded && form->reference->root != nullptr) {
                loaded = Block("loaded:" + std::to_string(form->id), kLoadedDataSize);
                Put(loaded, KORVANE_AT(LOADED_REF_DATA, data3D),
                    static_cast<const void*>(NodeRecord(form->reference->root)));
            }
            Put(record, KORVANE_AT(TESObjectREFR, loadedData), static_cast<const void*>(loaded));
        }
        if (form->id == kPlayerFormId) {
            // The player's table, preceded by its type information as the game's compiler lays
            // it out: the backend confirms the record is the game's PlayerCharacter.
            Put(record, 0, TypedTable(GameOffset::kTypePlayerCharacter));
        }
        if (form->type == FormType::kActor) {
            Put(record, KORVANE_AT(Actor, race),
                static_cast<const void*>(FormAddress(world_.GetRace(handle))));
            // Placed at the ActorValueOwner inside the actor. A call through this table passes
            // that inner address, from which ActorValue subtracts the offset again.
            Put(record, KORVANE_AT(Actor, actorValueOwner), actorValueTable_);
        }
        if (form->type == kArtObjectFormType) {
            // Art types that the world does not hold are written as 0.
            Put(record, KORVANE_AT(BGSArtObject, artType),
                world_.GetArtObjectType(handle).value_or(0));
        }
        WriteCombatRecord(*form, record, entry);
    }
}

// --- Combat, magic and projectiles ---

void WorldMemoryWriter::WriteCombatRecord(const SimForm& form, char* record, Record& entry) {
    const FormHandle handle = ToHandle(&form);
    const std::string id = std::to_string(form.id);
    // Every form answers the game's cast to its keyword component: its keywords, maybe none.
    void** keywords = PointerArray("keywords:" + id, form.keywords.size());
    // A keyword whose handle is null leaves a null entry, and numKeywords still counts it, so the
    // backend meets the gap at its place in the list.
    for (size_t i = 0; i < form.keywords.size(); ++i) {
        FormHandle keyword = nullptr;
        {
            std::lock_guard<std::mutex> worldGuard(world_.lock_);
            keyword = world_.HandleOf(form.keywords[i]);
        }
        Put(reinterpret_cast<char*>(&keywords[i]), 0, static_cast<void*>(FormAddress(keyword)));
    }
    Put(record, kKeywordComponent + KORVANE_AT(BGSKeywordForm, keywords),
        static_cast<const void*>(keywords));
    Put(record, kKeywordComponent + KORVANE_AT(BGSKeywordForm, numKeywords),
        static_cast<uint32_t>(form.keywords.size()));

    if (const std::optional<MagicItemView> item = world_.GetMagicItem(handle)) {
        // The table at the start of the record lets the backend call the spell type, casting type
        // and delivery slots, which come back through MagicItemNumber.
        Put(record, 0, magicItemTable_);
        void** effects = PointerArray("effects:" + id, item->effects.size());
        for (size_t i = 0; i < item->effects.size(); ++i) {
            // Each effect entry has its own block, keyed by form id and position, and the array
            // holds pointers to them. Item 256 with two effects uses "effect:256:0" and
            // "effect:256:1".
            char* effect =
                Block("effect:" + id + ":" + std::to_string(i), KORVANE_AT(Effect, kSize));
            Put(effect, KORVANE_AT(Effect, baseEffect),
                static_cast<const void*>(FormAddress(item->effects[i])));
            Put(reinterpret_cast<char*>(&effects[i]), 0, static_cast<void*>(effect));
        }
        Put(record, KORVANE_AT(MagicItem, effects) + KORVANE_AT(BSTArray, data),
            static_cast<const void*>(effects));
        // Reports the room the array really has and not the count: three effects give a size of 3
        // and a capacity of 8 when the array is first made. The entry in arrays_ exists because
        // PointerArray was called above with the same key.
        Put(record, KORVANE_AT(MagicItem, effects) + KORVANE_AT(BSTArray, capacity),
            static_cast<uint32_t>(arrays_["effects:" + id].second));
        Put(record, KORVANE_AT(MagicItem, effects) + KORVANE_AT(BSTArray, size),
            static_cast<uint32_t>(item->effects.size()));
        // Set for each magic item, even one without a display object: Cast then gives the
        // component, and the null is found inside it.
        entry.hasMenuDisplay = true;
        Put(record, kMenuDisplayComponent + KORVANE_AT(BGSMenuDisplayObject, menuDispObject),
            static_cast<const void*>(FormAddress(item->menuDisplayObject)));
    }
    if (const std::optional<MagicEffectView> effect = world_.GetMagicEffect(handle)) {
        Put(record, KORVANE_AT(EffectSetting, flags), effect->flags);
        Put(record, KORVANE_AT(EffectSetting, associatedSkill), effect->magicSkill);
        Put(record, KORVANE_AT(EffectSetting, resistVariable), effect->resistanceValue);
        Put(record, KORVANE_AT(EffectSetting, archetype), effect->archetype);
        Put(record, KORVANE_AT(EffectSetting, primaryAV), effect->primaryValue);
    }
    if (form.type == kFormTypeRace) {
        Put(record, KORVANE_AT(TESRace, bodyPartData),
            static_cast<const void*>(FormAddress(world_.GetBodyPartData(handle))));
    }
    if (form.type == kFormTypeBodyPartData) {
        // The part table has a fixed number of places, and a part the world does not have is
        // written as null, so the backend can test each place without a count.
        for (uint32_t i = 0; i < kBodyPartCount; ++i) {
            const std::optional<BodyPartView> part = world_.GetBodyPart(handle, i);
            char* block = nullptr;
            if (part) {
                block = Block("body part:" + id + ":" + std::to_string(i),
                              KORVANE_AT(BGSBodyPart, kSize));
                PutText(block, KORVANE_AT(BGSBodyPart, nodeName), part->nodeName);
                PutText(block, KORVANE_AT(BGSBodyPart, partName), part->name);
            }
            Put(record, KORVANE_AT(BGSBodyPartData, parts) + i * sizeof(void*),
                static_cast<const void*>(block));
        }
    }
    if (form.weaponType) {
        Put(record, KORVANE_AT(TESObjectWEAP, animationType), *form.weaponType);
    }
    if (const std::optional<ExplosionView> explosion = world_.GetExplosion(handle)) {
        Put(record, KORVANE_AT(BGSExplosion, formEnchanting),
            static_cast<const void*>(FormAddress(explosion->enchantment)));
        Put(record, KORVANE_AT(BGSExplosion, damage), explosion->damage);
        Put(record, KORVANE_AT(BGSExplosion, impactDataSet),
            static_cast<const void*>(FormAddress(explosion->impactDataSet)));
        Put(record, KORVANE_AT(BGSExplosion, sound1),
            static_cast<const void*>(FormAddress(explosion->firstSound)));
        Put(record, KORVANE_AT(BGSExplosion, sound2),
            static_cast<const void*>(FormAddress(explosion->secondSound)));
    }
    if (const std::optional<HazardView> hazard = world_.GetHazard(handle)) {
        Put(record, KORVANE_AT(BGSHazard, spell),
            static_cast<const void*>(FormAddress(hazard->spell)));
        Put(record, KORVANE_AT(BGSHazard, impactDataSet),
            static_cast<const void*>(FormAddress(hazard->impactDataSet)));
    }
    // The player is left out because its process also carries the middle-high data written by
    // WritePlayer. Its hands come from WritePlayerHands and its spells from WriteEquipment.
    if (form.type == FormType::kActor && form.id != kPlayerFormId) {
        char* process = Block("process:" + id, kProcessSize);
        WriteHands(process, world_.GetEquippedObject(handle, true),
                   world_.GetEquippedObject(handle, false));
        Put(record, KORVANE_AT(Actor, currentProcess), static_cast<const void*>(process));
        // The left-hand spell comes first and the right-hand one a pointer further on, the same
        // order as in WriteHands.
        Put(record, KORVANE_AT(Actor, selectedSpells),
            static_cast<const void*>(FormAddress(world_.GetReadySpell(handle, true))));
        Put(record, KORVANE_AT(Actor, selectedSpells) + sizeof(void*),
            static_cast<const void*>(FormAddress(world_.GetReadySpell(handle, false))));
    }
    if (const std::optional<ProjectileView> projectile = world_.GetProjectile(handle)) {
        Put(record, KORVANE_AT(Projectile, spell),
            static_cast<const void*>(FormAddress(projectile->spell)));
        Put(record, KORVANE_AT(Projectile, castingSource), projectile->castingSource);
        Put(record, KORVANE_AT(Projectile, weaponSource),
            static_cast<const void*>(FormAddress(projectile->weapon)));
        Put(record, KORVANE_AT(Projectile, shooter), projectile->shooterHandle);
        // Stays null until the world reports a first impact, which is how a projectile in flight
        // differs from one that has hit.
        char* impact = nullptr;
        if (projectile->firstImpact) {
            impact = Block("impact:" + id, KORVANE_AT(ImpactData, kSize));
            char* material = FormAddress(projectile->firstImpact->material);
            Put(impact, KORVANE_AT(ImpactData, material), static_cast<const void*>(material));
            Put(impact, KORVANE_AT(ImpactData, damageRootNode),
                static_cast<const void*>(NodeAddress(projectile->firstImpact->node)));
            // The world gives the material's data set together with the impact, but the game keeps
            // it on the material, so it is written into the material's own record. Without a
            // material there is no place for it.
            if (material != nullptr) {
                Put(material, KORVANE_AT(BGSMaterialType, havokImpactDataSet),
                    static_cast<const void*>(
                        FormAddress(projectile->firstImpact->materialRelated)));
            }
        }
        Put(record, KORVANE_AT(Projectile, impacts), static_cast<const void*>(impact));
    }
}

// Settles which object each of the player's hands holds and writes the pair into the player's
// process. Without a player nothing is written.
void WorldMemoryWriter::WritePlayerHands() {
    FormHandle player = nullptr;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        player = world_.HandleOf(kPlayerFormId);
    }
    if (player == nullptr) {
        return;
    }
    // The game keeps one pair of hands. The simulated world answers the player's hands through
    // three queries (hits ask any actor's, impact localisation and spellcasting the player's),
    // and a scenario sets one of them: the first that holds something is the hand.
    const PlayerHandsView impact = world_.GetPlayerHandsForImpact();
    FormHandle hands[2] = {nullptr, nullptr};
    for (const bool left : {true, false}) {
        // Each hand is decided by itself, in the order given above. If the first query has nothing
        // for the left hand and impact.left is a bow, the bow is the left hand whatever the third
        // query says. A hand that none of them fills stays null.
        const FormHandle candidates[] = {world_.GetEquippedObject(player, left),
                                         left ? impact.left : impact.right,
                                         world_.GetPlayerEquippedObject(left)};
        for (const FormHandle candidate : candidates) {
            if (candidate != nullptr) {
                hands[left ? 0 : 1] = candidate;
                break;
            }
        }
    }
    // The same key as in WritePlayer, so this is the process the player's record already points
    // to.
    WriteHands(Block("process", kProcessSize), hands[0], hands[1]);
}

// The left hand takes the first pointer and the right hand the next one. A null form clears its
// place, which is how unequipping reaches memory.
void WorldMemoryWriter::WriteHands(char* process, FormHandle left, FormHandle right) {
    Put(process, KORVANE_AT(AIProcess, equippedObjects),
        static_cast<const void*>(FormAddress(left)));
    Put(process, KORVANE_AT(AIProcess, equippedObjects) + sizeof(void*),
        static_cast<const void*>(FormAddress(right)));
}

// Answers the three magic item slots. An address that is no form record, or a form that is no
// magic item, gives 0; a slot other than the first two named below is taken as delivery.
int32_t WorldMemoryWriter::MagicItemNumber(const void* item, uint32_t slot) {
    FormHandle form = nullptr;
    {
        // The writer's lock covers the address map alone and is released before the world is
        // asked.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto found = byAddress_.find(item);
        if (found == byAddress_.end() || found->second->kind != Kind::kForm) {
            return 0;
        }
        form = ToHandle(static_cast<const SimForm*>(found->second->simObject));
    }
    const std::optional<MagicItemView> view = world_.GetMagicItem(form);
    if (!view) {
        return 0;
    }
    return slot == KORVANE_AT(MagicItem, GetSpellType)     ? view->spellType
           : slot == KORVANE_AT(MagicItem, GetCastingType) ? view->castingType
                                                           : view->delivery;
}

// A record that is not known as a form is passed on as a null form, so the world's gate decides
// what an unknown actor means.
bool WorldMemoryWriter::ExplosionGate(const void* actor, const void* other) {
    FormHandle forms[2] = {nullptr, nullptr};
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const void* records[2] = {actor, other};
        for (int i = 0; i < 2; ++i) {
            const auto found = byAddress_.find(records[i]);
            if (found != byAddress_.end() && found->second->kind == Kind::kForm) {
                forms[i] = ToHandle(static_cast<const SimForm*>(found->second->simObject));
            }
        }
    }
    return world_.ExplosionGate(forms[0], forms[1]);
}

// Fills in what is kept for the player alone: cell, state words, rig, riding, controller and
// furniture. It runs after WriteForms, which has already written the general fields of the same
// record, and publishes the player pointer at its end.
void WorldMemoryWriter::WritePlayer() {
    FormHandle player = nullptr;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        player = world_.HandleOf(kPlayerFormId);
    }
    // Publishing null takes away a pointer left from an earlier Write, so the backend sees that
    // there is no player.
    if (player == nullptr) {
        Publish(GameOffset::kPlayerCharacter, nullptr);
        return;
    }
    char* record = FormRecord(player);
    Put(record, KORVANE_AT(TESObjectREFR, parentCell),
        static_cast<const void*>(FormAddress(world_.GetPlayerCell())));
    // The word is written whole: the underwater flag or 0, with no other flags kept.
    Put(record, KORVANE_AT(Actor, boolFlags),
        world_.IsPlayerUnderwater() ? KORVANE_AT(Actor, kUnderwater) : 0u);
    Put(record, KORVANE_AT(Actor, actorState1), world_.GetPlayerMovementState());
    for (uint32_t entry = 0; entry < KORVANE_AT(PlayerCharacterVR, kNodeCount); ++entry) {
        // Rig entries come from the world where it has a node; OtherRigNode decides whether the
        // rest get a stand-alone node or stay null.
        const NodeHandle node = world_.GetPlayerRigNode(entry);
        Put(record, KORVANE_AT(PlayerCharacterVR, nodes) + entry * sizeof(void*),
            static_cast<const void*>(node != nullptr ? NodeAddress(node) : OtherRigNode(entry)));
    }
    // Riding: the presence bit of the interaction extra data.
    char* presence = Block("presence", kPresenceSize);
    // The presence field is a bit array with one bit for each extra data type. A type numbered 20
    // would be bit 4 of byte 2, since 20 / 8 is 2 and 20 % 8 is 4.
    const uint8_t bit = static_cast<uint8_t>(1u << (KORVANE_AT(ExtraDataType, kInteraction) % 8));
    // The present byte is read first so that setting or clearing the riding bit leaves its seven
    // neighbours alone.
    const uint8_t bits =
        static_cast<uint8_t>(presence[KORVANE_AT(ExtraDataType, kInteraction) / 8]);
    Put(presence, KORVANE_AT(ExtraDataType, kInteraction) / 8,
        static_cast<uint8_t>(world_.IsPlayerMounted() ? (bits | bit) : (bits & ~bit)));
    Put(record, KORVANE_AT(TESObjectREFR, extraListPresence), static_cast<const void*>(presence));
    // The process, its middle-high data, the character controller and the occupied furniture.
    char* process = Block("process", kProcessSize);
    char* middleHigh = Block("middleHigh", kMiddleHighSize);
    Put(process, KORVANE_AT(AIProcess, middleHigh), static_cast<const void*>(middleHigh));
    Put(record, KORVANE_AT(Actor, currentProcess), static_cast<const void*>(process));
    const std::optional<uint32_t> state = world_.GetPlayerControllerState();
    // With no state in the world the controller pointer is written as null. An earlier controller
    // block stays allocated and is used again when a state returns.
    char* controller = nullptr;
    if (state) {
        controller = Block("controller", kControllerSize);
        Put(controller, KORVANE_AT(bhkCharacterController, contextCurrentState), *state);
    }
    Put(middleHigh, KORVANE_AT(MiddleHighProcessData, charController),
        static_cast<const void*>(controller));
    uint32_t furnitureHandle = 0;
    if (const FormHandle furniture = world_.GetPlayerFurnitureBase()) {
        // The game names the furniture by a handle of its reference: one is made here.
        char* reference =
            Block("furniture:" + std::to_string(world_.GetFormId(furniture)), kFormRecordSize);
        Put(reference, KORVANE_AT(TESForm, formType), kReferenceFormType);
        Put(reference, KORVANE_AT(TESObjectREFR, objectReference),
            static_cast<const void*>(FormAddress(furniture)));
        // A reference that already has a handle keeps it over later Writes. Without the search
        // each pass would make a new handle for the same furniture.
        for (const auto& [handle, known] : extraHandles_) {
            if (known == reference) {
                furnitureHandle = handle;
            }
        }
        if (furnitureHandle == 0) {
            // Numbered by how many there are so far: the first is 0x040F0001, the next 0x040F0002.
            // Entries must not be removed from extraHandles_, or a number could be given out
            // twice.
            furnitureHandle = kSyntheticHandles + static_cast<uint32_t>(extraHandles_.size());
            extraHandles_[furnitureHandle] = reference;
        }
    }
    // Written on each pass, so a player who leaves the furniture gets 0, the value for no handle.
    Put(middleHigh, KORVANE_AT(MiddleHighProcessData, occupiedFurniture), furnitureHandle);
    Publish(GameOffset::kPlayerCharacter, record);
}

// Gives each cell a table of its references in the form of the game's scatter table. The entries
// are filled from the front in the world's order and not by hash, which suits a reader that walks
// the whole table.
void WorldMemoryWriter::WriteCells() {
    std::vector<std::pair<FormHandle, std::vector<FormHandle>>> cells;
    std::vector<FormHandle> cellHandles;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        for (const auto& [id, form] : world_.forms_) {
            if (form->type == kCellFormType) {
                cellHandles.push_back(ToHandle(form.get()));
            }
        }
    }
    static const char sentinel = 0;  // BSTScatterTable's end of chain: any non-null address
    for (const FormHandle cell : cellHandles) {
        const std::vector<FormHandle> references = world_.GetCellReferences(cell);
        char* record = FormRecord(cell);
        // A cell begins with its table, as every record of the game's classes does.
        Put(record, 0, TypedTable(KORVANE_AT(TESObjectCELL, kTypeDescriptor)));
        const auto table = KORVANE_AT(TESObjectCELL, references);
        uint32_t capacity = 8;
        // Capacity starts at 8 and doubles until the references fit, so it stays a power of two: 9
        // references give 16.
        while (capacity < references.size()) {
            capacity *= 2;
        }
        // An entry is two pointers, the reference and the next link, so the array needs twice the
        // capacity: 32 pointers for a capacity of 16.
        void** entries = PointerArray("cell:" + std::to_string(world_.GetFormId(cell)),
                                      2 * static_cast<size_t>(capacity));
        for (size_t i = 0; i < references.size(); ++i) {
            // The link is set even when the reference is null, so an empty slot added by a
            // scenario appears as an occupied entry that holds no reference.
            Put(reinterpret_cast<char*>(&entries[2 * i]), 0,
                static_cast<void*>(FormAddress(references[i])));
            Put(reinterpret_cast<char*>(&entries[2 * i + 1]), 0,
                static_cast<void*>(const_cast<char*>(&sentinel)));
        }
        Put(record, table + KORVANE_AT(BSTScatterTable, entries),
            static_cast<const void*>(entries));
        Put(record, table + KORVANE_AT(BSTScatterTable, capacity), capacity);
    }
}

// Gives a table whose preceding pointer leads to type information, the layout Microsoft's compiler
// uses for run-time type checks. One table is made for each type descriptor and shared by the
// records of that type. Its one function slot stays null, so it serves to identify a record and
// not to make calls.
const void* WorldMemoryWriter::TypedTable(uintptr_t typeDescriptor) {
    for (const auto& [type, table] : typedTables_) {
        if (type == typeDescriptor) {
            return table;
        }
    }
    char* locator = Allocate(KORVANE_AT(CompleteObjectLocator, kSize));
    Put(locator, KORVANE_AT(CompleteObjectLocator, signature),
        KORVANE_AT(CompleteObjectLocator, kSignatureX64));
    // In the x64 form the locator stores the descriptor as a 32-bit offset from the image base, so
    // the GameOffset value is written as it is, with no base added.
    Put(locator, KORVANE_AT(CompleteObjectLocator, typeDescriptor),
        static_cast<uint32_t>(typeDescriptor));
    auto** table = reinterpret_cast<const void**>(Allocate(2 * sizeof(void*)));
    table[0] = locator;
    typedTables_.emplace_back(typeDescriptor, table + 1);
    // Points past the locator, so that reading one pointer before the returned address finds it,
    // as with a compiled class.
    return table + 1;
}

// Lays out the water manager, its objects and their boxes in three levels of pointers. When the
// world has no manager a null is published, which differs from a manager whose list is empty.
void WorldMemoryWriter::WriteWater() {
    if (world_.GetWaterManager() == nullptr) {
        Publish(GameOffset::kWaterSystem, nullptr);
        return;
    }
    char* system = Block("water", kWaterSystemSize);
    const std::vector<WaterObjectView> waters = world_.GetWaterObjects(world_.GetWaterManager());
    void** objects = PointerArray("water objects", waters.size());
    // The water objects' table, preceded by its type information as the game's compiler lays it
    // out: the backend checks that each object is of the game's water-object type.
    if (waterObjectTable_ == nullptr) {
        waterObjectTable_ =
            static_cast<const void* const*>(TypedTable(GameOffset::kTypeTESWaterObject));
    }
    for (size_t i = 0; i < waters.size(); ++i) {
        // Blocks are keyed by position in the list, not by identity: after the water is cleared,
        // the next object added takes over block 0 and its address. Clearing brings the size down
        // to 0 and leaves the blocks in place.
        char* object =
            Block("water object " + std::to_string(i), KORVANE_AT(TESWaterObject, kSize));
        Put(object, 0, static_cast<const void*>(waterObjectTable_));
        const std::vector<WaterBox>& boxes = waters[i].boxes;
        // The array for the boxes has its own key for each water object, and the capacity below is
        // looked up with that same key, so the two strings have to change together.
        void** bounds = PointerArray("water bounds " + std::to_string(i), boxes.size());
        for (size_t j = 0; j < boxes.size(); ++j) {
            char* bound =
                Block("water bound " + std::to_string(i) + " " + std::to_string(j), kBoundSize);
            PutPoint(bound, KORVANE_AT(BSMultiBoundAABB, center), boxes[j].centre);
            PutPoint(bound, KORVANE_AT(BSMultiBoundAABB, size), boxes[j].halfSize);
            Put(reinterpret_cast<char*>(&bounds[j]), 0, static_cast<void*>(bound));
        }
        Put(object, KORVANE_AT(TESWaterObject, multiBounds) + KORVANE_AT(BSTArray, data),
            static_cast<const void*>(bounds));
        Put(object, KORVANE_AT(TESWaterObject, multiBounds) + KORVANE_AT(BSTArray, capacity),
            static_cast<uint32_t>(arrays_["water bounds " + std::to_string(i)].second));
        Put(object, KORVANE_AT(TESWaterObject, multiBounds) + KORVANE_AT(BSTArray, size),
            static_cast<uint32_t>(boxes.size()));
        Put(reinterpret_cast<char*>(&objects[i]), 0, static_cast<void*>(object));
    }
    Put(system, KORVANE_AT(TESWaterSystem, waterObjects) + KORVANE_AT(BSTArray, data),
        static_cast<const void*>(objects));
    Put(system, KORVANE_AT(TESWaterSystem, waterObjects) + KORVANE_AT(BSTArray, capacity),
        static_cast<uint32_t>(arrays_["water objects"].second));
    Put(system, KORVANE_AT(TESWaterSystem, waterObjects) + KORVANE_AT(BSTArray, size),
        static_cast<uint32_t>(waters.size()));
    // Published after the objects, bounds and array header are written.
    Publish(GameOffset::kWaterSystem, system);
}

// Writes the visual effects and the list of active ones. The records cover each effect the world
// has made, the list just those still active, so an effect taken off the list still gets its
// finished flag for a backend that kept its address.
void WorldMemoryWriter::WriteProcessLists() {
    if (world_.GetProcessLists() == nullptr) {
        Publish(GameOffset::kProcessLists, nullptr);
        return;
    }
    char* lists = Block("process lists", kProcessListsSize);
    std::vector<const SimWorld::SimVisualEffect*> active;
    std::vector<const SimWorld::SimVisualEffect*> all;
    {
        // Both lists are copied under one hold of the lock, so the active effects belong to the
        // same moment as the full list.
        std::lock_guard<std::mutex> listGuard(world_.effectListLock_);
        active.assign(world_.activeEffects_.begin(), world_.activeEffects_.end());
        for (const auto& effect : world_.effects_) {
            all.push_back(effect.get());
        }
    }
    for (const SimWorld::SimVisualEffect* effect : all) {
        Record& entry = bySim_[effect];
        // Remembers whether the record is new, because the handles below are asked for at that
        // moment alone and then stay for the life of the effect.
        const bool fresh = entry.address == nullptr;
        if (fresh) {
            entry.address = Allocate(kEffectRecordSize);
            entry.simObject = effect;
            byAddress_[entry.address] = &entry;
        }
        const SimWorld::VisualEffectSpec& spec = effect->spec;
        // The kind decides which casts succeed. kForm makes both effect casts fail,
        // kReferenceEffect passes the base cast alone, and kModelReferenceEffect passes both.
        entry.kind = !spec.referenceEffect       ? Kind::kForm
                     : spec.modelReferenceEffect ? Kind::kModelReferenceEffect
                                                 : Kind::kReferenceEffect;
        char* record = entry.address;
        Put(record, KORVANE_AT(ModelReferenceEffect, effectID), spec.effectId);
        if (fresh) {
            // Handles are made in the order the game's effect would be read: target, then aim.
            Put(record, KORVANE_AT(ModelReferenceEffect, target),
                spec.target == 0 ? 0u : world_.ReferenceHandleOf(spec.target));
            Put(record, KORVANE_AT(ModelReferenceEffect, aimAtTarget),
                spec.aimAtTarget == 0 ? 0u : world_.ReferenceHandleOf(spec.aimAtTarget));
        }
        // Copied again on each pass, since the world can finish an effect after its record was
        // made.
        Put(record, KORVANE_AT(ModelReferenceEffect, finished),
            static_cast<uint8_t>(effect->finished.load() ? 1 : 0));
        FormHandle art = nullptr;
        if (spec.artObject != 0) {
            std::lock_guard<std::mutex> worldGuard(world_.lock_);
            art = world_.HandleOf(spec.artObject);
        }
        Put(record, KORVANE_AT(ModelReferenceEffect, artObject),
            static_cast<const void*>(FormAddress(art)));
    }
    // The array is obtained before the list lock is taken, so the lock covers just the stores that
    // change the list.
    void** data = PointerArray("active effects", active.size());
    {
        // Entries, data pointer, capacity and size change together under the game's lock. A reader
        // that takes the same lock cannot meet a new size with an old array.
        ListLock listLock(lists + KORVANE_AT(ProcessLists, magicEffectsLock));
        for (size_t i = 0; i < active.size(); ++i) {
            // Relies on the loop above having made a record for each active effect, which holds as
            // long as the active ones are also in the world's full list.
            Put(reinterpret_cast<char*>(&data[i]), 0,
                static_cast<void*>(bySim_[active[i]].address));
        }
        Put(lists, KORVANE_AT(ProcessLists, magicEffects) + KORVANE_AT(BSTArray, data),
            static_cast<const void*>(data));
        Put(lists, KORVANE_AT(ProcessLists, magicEffects) + KORVANE_AT(BSTArray, capacity),
            static_cast<uint32_t>(arrays_["active effects"].second));
        Put(lists, KORVANE_AT(ProcessLists, magicEffects) + KORVANE_AT(BSTArray, size),
            static_cast<uint32_t>(active.size()));
    }
    Publish(GameOffset::kProcessLists, lists);
}

// Writes the list of loaded plugins. A world without a data handler publishes null.
void WorldMemoryWriter::WriteDataHandler() {
    if (!world_.HasDataHandler()) {
        Publish(GameOffset::kDataHandler, nullptr);
        return;
    }
    char* handler = Block("data handler", kDataHandlerSize);
    std::map<std::string, uint8_t> plugins;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        // The map is copied so that the world's lock is not held while the records are written.
        plugins = world_.plugins_;
    }
    uint32_t count = 0;
    // The map yields names in sorted order, so a plugin's place in the list says nothing about its
    // load index; the index is written into its record.
    for (const auto& [name, index] : plugins) {
        if (count == KORVANE_AT(DataHandler, kModsMax)) {
            break;
        }
        char* mod = Block("mod " + name, kModInfoSize);
        // Copies at most 0x103 (259) characters. The byte after them stays zero from the arena and
        // ends a longer name. The block's key contains the name, so a block is not given a
        // different, shorter one later.
        std::strncpy(mod + KORVANE_AT(ModInfo, name), name.c_str(), 0x103);
        Put(mod, KORVANE_AT(ModInfo, modIndex), index);
        Put(handler, KORVANE_AT(DataHandler, loadedMods) + count * sizeof(void*),
            static_cast<const void*>(mod));
        ++count;
    }
    // Equals the number of pointers written above, also when the list was cut off at its maximum.
    Put(handler, KORVANE_AT(DataHandler, loadedModCount), count);
    Publish(GameOffset::kDataHandler, handler);
}

// --- Equipment, the player's hands, blocking, biped slots and animation graph ---

void WorldMemoryWriter::WriteEquipment() {
    std::vector<FormHandle> forms;
    FormHandle player = nullptr;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        for (const auto& [id, form] : world_.forms_) {
            forms.push_back(ToHandle(form.get()));
        }
        player = world_.HandleOf(kPlayerFormId);
    }
    for (const FormHandle form : forms) {
        char* record = FormRecord(form);
        if (world_.GetFormType(form) == FormType::kArmor) {
            Put(record, 0, armorTable_);  // the armour's own query is asked of any armour form
        }
        if (const std::optional<uint32_t> slots = world_.GetArmorSlotMask(form)) {
            Put(record, KORVANE_AT(TESObjectARMO, bipedObjectSlots), *slots);
        }
        if (const std::optional<uint32_t> flags = world_.GetPotionFlags(form)) {
            Put(record, KORVANE_AT(AlchemyItem, flags), *flags);
        }
    }
    if (player == nullptr) {
        return;
    }
    char* record = FormRecord(player);
    // The selected spells, the game's left hand first: the world keeps them for spellcasting and
    // (as any actor's ready spells) for hits apart. The hands' objects are the process's
    // (WritePlayerHands).
    for (const bool left : {true, false}) {
        // The selected spell wins, and the ready spell is used when there is none, so a scenario
        // that set either one finds it in the single field the game has.
        FormHandle spell = world_.GetPlayerSelectedSpell(left);
        if (spell == nullptr) {
            spell = world_.GetReadySpell(player, left);
        }
        Put(record, KORVANE_AT(Actor, selectedSpells) + (left ? 0 : sizeof(void*)),
            static_cast<const void*>(FormAddress(spell)));
    }
    // The word is written whole, so the blocking flag is the one bit it can carry.
    Put(record, KORVANE_AT(ActorEquipment, actorState2),
        world_.GetPlayerBlockWanted() ? KORVANE_AT(ActorEquipment, kWantBlocking) : 0u);
    // Sits inside the actor like the actor value table; AnimationVariableBool steps back from this
    // place to the record.
    Put(record, KORVANE_AT(ActorEquipment, animationGraphHolder), graphHolderTable_);
    // One block holds the header and the slots one after another. Slot 2, for example, starts at
    // the objects offset plus twice the object size.
    char* biped =
        Block("biped", KORVANE_AT(BipedAnim, objects) +
                           KORVANE_AT(BipedAnim, kTotal) * KORVANE_AT(BipedAnim, kObjectSize));
    for (uint32_t slot = 0; slot < KORVANE_AT(BipedAnim, kTotal); ++slot) {
        // An empty view takes the place of a slot the world does not answer, so its item and node
        // are written as null and clothing that was taken off disappears from memory.
        const BipedSlotView view = world_.GetPlayerBipedSlot(slot).value_or(BipedSlotView{});
        char* object =
            biped + KORVANE_AT(BipedAnim, objects) + slot * KORVANE_AT(BipedAnim, kObjectSize);
        Put(object, KORVANE_AT(BipedAnim, item), static_cast<const void*>(FormAddress(view.item)));
        Put(object, KORVANE_AT(BipedAnim, partClone),
            static_cast<const void*>(NodeAddress(view.object)));
    }
    Put(record, KORVANE_AT(ActorEquipment, biped), static_cast<const void*>(biped));
}

// The result has three cases: true and false settle the cast, while an empty one says that the
// type is not among these and lets Cast go on to the effect types. Returning false by default
// would end the cast too early.
std::optional<bool> WorldMemoryWriter::EquipmentCast(FormHandle form, uintptr_t toType) {
    switch (toType) {
        case GameOffset::kTypeTESObjectARMO:
            return world_.GetArmorSlotMask(form).has_value();
        case GameOffset::kTypeTESAmmo:
            return world_.IsAmmoObject(form);
        case GameOffset::kTypeAlchemyItem:
            return world_.GetPotionFlags(form).has_value();
        case GameOffset::kTypeTESObjectWEAP:
            return world_.GetWeaponTypeOf(form).has_value();
        case GameOffset::kTypeTESObjectACTI:
            return world_.IsActivatorObject(form);
        default:
            return std::nullopt;
    }
}

// Asks the world about the form behind the address; an address without a form record counts as not
// playable.
bool WorldMemoryWriter::ArmorQuery(const void* armor) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = byAddress_.find(armor);
    if (found == byAddress_.end() || found->second->kind != Kind::kForm) {
        return false;
    }
    return world_.PassesArmorQuery(ToHandle(static_cast<const SimForm*>(found->second->simObject)));
}

// Steps back from the embedded graph holder to the actor's record before the lookup. The
// subtraction must use the same offset as the one at which WriteEquipment writes the holder's
// table, or no record would be found.
bool WorldMemoryWriter::AnimationVariableBool(const void* holder, const char* name, bool* out) {
    const char* record =
        static_cast<const char*>(holder) - KORVANE_AT(ActorEquipment, animationGraphHolder);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto found = byAddress_.find(record);
        if (found == byAddress_.end() || found->second->kind != Kind::kForm ||
            static_cast<const SimForm*>(found->second->simObject)->id != kPlayerFormId) {
            return false;  // the world keeps animation variables for the player only
        }
    }
    *out = world_.GetPlayerAnimationVariableBool(name);
    return true;
}

// Gives the address at which an actor's event sink lies, making the record if there is none. An
// unknown owner gets a shared blank record that is not in byAddress_, so the address can be passed
// around although it leads to no form.
const void* WorldMemoryWriter::AnimationEventSinkOf(FormId owner) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    FormHandle form = nullptr;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        form = world_.HandleOf(owner);
    }
    char* record = form != nullptr ? FormRecord(form) : Block("no reference", kFormRecordSize);
    return record + KORVANE_AT(ActorEquipment, animationEventSink);
}

// --- The game's functions ---

void* WorldMemoryWriter::LookupForm(uint32_t id) {
    // The world is asked before the writer's lock is taken. A null result needs no test of its
    // own, since records are made for non-null forms and the search finds nothing.
    const FormHandle form = world_.LookupForm(id);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = bySim_.find(form);
    return found == bySim_.end() ? nullptr : found->second.address;
}

namespace {

// Reaches the count inside the handle object, which is embedded in the reference. Atomic access is
// needed because releases by the code under test may come from other threads.
std::atomic_ref<uint32_t> CountWordOf(const void* reference) {
    auto* word = reinterpret_cast<uint32_t*>(
        const_cast<char*>(static_cast<const char*>(reference)) +
        KORVANE_AT(TESObjectREFR, handleRefObject) + KORVANE_AT(BSHandleRefObject, refCount));
    return std::atomic_ref<uint32_t>(*word);
}

}  // namespace

// Resolves made-up furniture handles before asking the world, which does not know them. On success
// the caller owns one count, as with the game's own lookup.
bool WorldMemoryWriter::LookupReference(uint32_t handle, void** out) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (const auto extra = extraHandles_.find(handle); extra != extraHandles_.end()) {
        *out = const_cast<void*>(extra->second);
    } else {
        const FormHandle reference = world_.LookupReferenceByHandle(handle);
        const auto found = bySim_.find(reference);
        *out = found == bySim_.end() ? nullptr : found->second.address;
    }
    if (*out == nullptr) {
        return false;
    }
    // Laid out at its first lookup: the table, the world's own count and the handle's bit.
    char* handleObject = static_cast<char*>(*out) + KORVANE_AT(TESObjectREFR, handleRefObject);
    // A null table means that no lookup has touched this reference yet. The check keeps later
    // lookups from resetting a count that callers already hold.
    if (std::atomic_ref<const void*>(*reinterpret_cast<const void**>(handleObject)).load() ==
        nullptr) {
        Put(handleObject, 0, static_cast<const void*>(handleObjectTable_));
        // Flag and count share one word. It starts with the world's own count of 1, and the line
        // below adds the caller's, so the first lookup leaves a count of 2. Once each caller has
        // released its own, 1 remains and DeleteThis has not been called.
        CountWordOf(*out).store(KORVANE_AT(BSHandleRefObject, kHandleValid) | 1);
    }
    CountWordOf(*out).fetch_add(1);
    return true;
}

// Returns the raw word, flag bit included, so a comparison has to allow for kHandleValid. It is 0
// for a reference that has not been looked up. The argument must be a real record address, as it
// is read without a check.
uint32_t WorldMemoryWriter::ReferenceCountWord(const void* reference) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return CountWordOf(reference).load();
}

size_t WorldMemoryWriter::DeletedReferences() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return deletedReferences_;
}

void WorldMemoryWriter::DeleteReference(void* /*handleObject*/) {
    // The world's references live as long as the run: a reference whose last count went is
    // only counted, so a test sees that the plugin's release called the game's DeleteThis.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ++deletedReferences_;
}

// The reverse of LookupReference: made-up references are searched first, then the world's forms.
// An unknown address, or a form that is not a reference, gives 0.
uint32_t WorldMemoryWriter::HandleOf(const void* reference) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& [handle, known] : extraHandles_) {
        if (known == reference) {
            return handle;
        }
    }
    const auto found = byAddress_.find(reference);
    if (found == byAddress_.end() || found->second->kind != Kind::kForm) {
        return 0;
    }
    const auto* form = static_cast<const SimForm*>(found->second->simObject);
    FormId id = 0;
    {
        std::lock_guard<std::mutex> worldGuard(world_.lock_);
        // The id doubles as the answer to whether this is a reference, with 0 for no. It is read
        // under the world's lock, and the handle is asked for once that lock is released.
        id = form->reference ? form->id : 0;
    }
    return id == 0 ? 0 : world_.ReferenceHandleOf(id);
}

uint32_t WorldMemoryWriter::ActorValueIndex(const char* name) {
    return world_.GetActorValueIndex(name);
}

// Steps back from the embedded owner to the actor's record, then answers from the world after the
// writer's lock is released. "Permanent" maps to the player's maximum: with health set to 15 of
// 100, the permanent value is 100 and the current one 15.
float WorldMemoryWriter::ActorValue(const void* owner, uint32_t index, bool permanent) {
    const char* record = static_cast<const char*>(owner) - KORVANE_AT(Actor, actorValueOwner);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto found = byAddress_.find(record);
        if (found == byAddress_.end() || found->second->kind != Kind::kForm ||
            static_cast<const SimForm*>(found->second->simObject)->id != kPlayerFormId) {
            return 0.0f;  // the world keeps actor values for the player only
        }
    }
    return permanent ? world_.GetPlayerActorValueMaximum(index) : world_.GetPlayerActorValue(index);
}

// Answers the game's dynamic cast from the kind and flags of the record. Name, model, keyword and
// display casts give an address inside the record, the others the record itself, and a type not
// handled here gives null.
void* WorldMemoryWriter::Cast(const void* object, uintptr_t toType) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = byAddress_.find(object);
    if (found == byAddress_.end()) {
        return nullptr;
    }
    const Record& record = *found->second;
    // The caller passes an absolute address inside the image, while the GameOffset constants count
    // from the image base, so the base is taken off before comparing.
    const uintptr_t type = toType - image_.Base();
    if (type == GameOffset::kTypeTESFullName && record.kind == Kind::kForm) {
        // The component's address is returned, so the caller reads TESFullName fields from it and
        // not from the start of the form.
        return record.hasFullName ? record.address + kFullNameComponent : nullptr;
    }
    if (type == GameOffset::kTypeTESModel && record.kind == Kind::kForm) {
        return record.hasModel ? record.address + kModelComponent : nullptr;
    }
    if (type == GameOffset::kTypeBGSKeywordForm && record.kind == Kind::kForm) {
        return record.address + kKeywordComponent;
    }
    if (type == GameOffset::kTypeBGSMenuDisplayObject && record.kind == Kind::kForm) {
        return record.hasMenuDisplay ? record.address + kMenuDisplayComponent : nullptr;
    }
    if (record.kind == Kind::kForm) {
        const std::optional<bool> equipment =
            EquipmentCast(ToHandle(static_cast<const SimForm*>(record.simObject)), type);
        // An answer of false ends here with null; an empty one falls through to the effect types
        // below.
        if (equipment) {
            return *equipment ? record.address : nullptr;
        }
    }
    // A model reference effect is a reference effect too, so this cast accepts both kinds, while
    // the next one accepts just the derived kind.
    if (type == GameOffset::kTypeReferenceEffect &&
        (record.kind == Kind::kReferenceEffect || record.kind == Kind::kModelReferenceEffect)) {
        return record.address;
    }
    if (type == GameOffset::kTypeModelReferenceEffect &&
        record.kind == Kind::kModelReferenceEffect) {
        return record.address;
    }
    return nullptr;
}

// Searches the simulated tree depth first, beginning with the given node itself, and returns the
// record of the first match. A null name or an address that is not a known node gives null.
void* WorldMemoryWriter::FindNodeByName(const void* node, const char* name) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = byAddress_.find(node);
    if (found == byAddress_.end() || found->second->kind != Kind::kNode || name == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> worldGuard(world_.lock_);  // the tree may grow meanwhile
    std::vector<const SimNode*> pending = {static_cast<const SimNode*>(found->second->simObject)};
    while (!pending.empty()) {
        const SimNode* current = pending.back();
        pending.pop_back();
        if (current->name && *current->name == name) {
            // A node added since the last Write has no record yet. It gets one here with its
            // table, and its name and position follow with the next Write.
            return NodeRecord(current);
        }
        // Children are pushed last to first so that the first child is popped next: with children
        // A and B, B is pushed, then A, and A's whole branch is searched before B. Among nodes of
        // equal name this decides which one is found.
        for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
            pending.push_back(*child);
        }
    }
    return nullptr;
}

}  // namespace SkyrimVR_Korvane::sim
