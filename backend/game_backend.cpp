/*
 * Answers the plug-in's questions about the running game by reading the game's own records at
 * known offsets from the executable's image base, and by calling a few of the game's functions and
 * virtual table slots. FindGameProcess gathers the image's place, its folder and the VR runtime's
 * entry points; a GameBackend built from them sets up the guarded reads, and Usable tells whether
 * the image is large enough for the offsets. A typical query checks the type of the handle it is
 * given, follows pointers through those guarded reads and returns a handle, a number or a small
 * copied view. Values the game could not hold are noted through NoteImplausible and mostly
 * answered as absent. GetEventSources and GetMenuOpenCloseSource also store a line for Findings,
 * so they have to run before the findings are reported if those lines are to appear.
 */
#include "backend/game_backend.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "backend/game_event_sources.h"
#include "backend/game_layouts.h"
#include "backend/game_memory.h"
#include "backend/game_record_layouts.h"
#include "backend/game_record_reads.h"
#include "backend/game_settings.h"
#include "host/game_addresses.h"
#include "runtime/diagnostic_log.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::backend {
namespace {

constexpr const char* kVRRuntimeModule = "openvr_api.dll";
// The game's count of actor values: the answer for a name it does not know.
constexpr uint32_t kActorValueCount = 164;
// The five body parts the plugin reads of a body part data record.
constexpr uint32_t kBodyParts = 5;
// The room of a plug-in's file name in its ModInfo (sksevr GameData.h ModInfo::name[0x104]).
constexpr size_t kModNameSize = 0x104;
// More slots than any table of the game holds: a larger count is a torn or freed record.
constexpr uint32_t kMaxTableEntries = 1u << 20;

using LookupFormById = void*(KORVANE_GAME_CALL*)(uint32_t id);
using LookupReferenceByHandleFunction = bool(KORVANE_GAME_CALL*)(uint32_t* handle, void** out);
using CreateReferenceHandle = uint32_t*(KORVANE_GAME_CALL*)(uint32_t* handle, const void* ref);
using LookupActorValueByName = uint32_t(KORVANE_GAME_CALL*)(const char* name);
using DynamicCast = void*(KORVANE_GAME_CALL*)(const void* object, int32_t vfDelta, const void* from,
                                              const void* to, int32_t isReference);
using GetActorValueFunction = float(KORVANE_GAME_CALL*)(const void* owner, uint32_t index);
using GetObjectByName = void*(KORVANE_GAME_CALL*)(const void* node, const FixedString* name);
using MagicItemNumber = int32_t(KORVANE_GAME_CALL*)(const void* item);
using IsHostileToActor = bool(KORVANE_GAME_CALL*)(const void* actor, const void* other);
using DeleteThis = void(KORVANE_GAME_CALL*)(void* self);

// An unreadable string, an empty one and one with control characters all come back as no value, so
// a caller that gets a value has at least one character of text.
std::optional<std::string> TextOf(const FixedString& text) {
    std::optional<std::string> read = GuardedText(text.data);
    if (!read || read->empty()) {
        return std::nullopt;
    }
    // The game's names and paths are text: a control character is the bytes of something else
    // (a table's routine address read as a string).
    for (const char c : *read) {
        // The cast matters for names beyond ASCII: the byte 0xC3 is 195 as an unsigned char and
        // passes, but -61 as a signed one, which would fall below 0x20 and reject the whole name.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            NoteImplausible("a game string reads control characters");
            return std::nullopt;
        }
    }
    return read;
}

// False when `entry` is one whose node's name the game's layout gives and `node` bears
// another: a misread rig table meets a neighbouring entry's node.
bool BearsRigEntryName(uint32_t entry, const void* node) {
    // An entry the table does not list passes with any node, as there is no name to hold it to.
    // For a listed entry an unreadable or empty name counts as a mismatch.
    for (const layout::RigNodeName& wanted : layout::kRigNodeNames) {
        if (wanted.entry != entry) {
            continue;
        }
        const std::optional<std::string> name = TextOf(Field<FixedString>(node, layout::kNodeName));
        return name &&
               (*name == wanted.name || (wanted.otherName != nullptr && *name == wanted.otherName));
    }
    return true;
}

// Compares without regard to ASCII case. The loop ends at the shorter name's end, so the last
// comparison decides: "Skyrim.esm" against "Skyrim.es" leaves 'm' against the terminator and is
// false, while two names that end together compare terminator with terminator and are true.
bool SameFileName(const char* lhs, const char* rhs) {
    for (; *lhs != '\0' && *rhs != '\0'; ++lhs, ++rhs) {
        // std::tolower takes the value of an unsigned char; a negative char handed to it straight
        // would be undefined behaviour.
        if (std::tolower(static_cast<unsigned char>(*lhs)) !=
            std::tolower(static_cast<unsigned char>(*rhs))) {
            return false;
        }
    }
    return *lhs == *rhs;
}

// Gives back the count the game's handle lookup put on `reference` (it fills a smart pointer,
// which would give it back when it went): kept, the count would climb with every shooter looked
// up until it ran into the handle's bits above it. False when ours was the last count, so the
// reference was deleted here, as the game's own release would.
bool ReleaseLookedUpReference(void* reference) {
    // The count sits in a part within the reference that has a virtual table of its own. The
    // delete slot is looked up in that part's table and is therefore given that part's address,
    // not the reference's.
    auto* handleObject = static_cast<char*>(reference) + layout::kReferenceHandleObject;
    std::atomic_ref<uint32_t> count(
        *reinterpret_cast<uint32_t*>(handleObject + layout::kHandleObjectCountWord));
    // fetch_sub answers the value before the subtraction, hence the second -1: a count of 1 leaves
    // 0 and leads to the deletion below. The whole word is lowered, so the count must be at least
    // 1 or the subtraction would borrow from the handle's bits above it. Call this exactly once
    // for each lookup that succeeded.
    const uint32_t left = count.fetch_sub(1) - 1;
    if ((left & layout::kHandleObjectCountMask) != 0) {
        return true;
    }
    if (const auto deleteThis = Slot<DeleteThis>(handleObject, layout::kHandleObjectDeleteSlot)) {
        deleteThis(handleObject);
    }
    return false;
}

// The record at `offset` of `form` when it is of form type `type`, else null (torn or absent).
const void* FormField(const void* form, uintptr_t offset, uint8_t type) {
    // The type test is what lets callers use the target's own offsets. Absent and wrong-typed
    // targets look the same in the answer; a caller that has to tell them apart reads the pointer
    // again, as GetProjectile does for the weapon.
    const void* target = PointerField(form, offset);
    return TypeOf(target) == type ? target : nullptr;
}

}  // namespace

// Collects what the constructor needs without reading any of the game's records, so it can run
// before the guarded reads are installed.
GameProcess FindGameProcess() {
    GameProcess process;
    process.imageBase = platform::ExecutableImageBase();
    process.imageSize = platform::ExecutableImageSize();
    process.folder = platform::ExecutableFolder();
    // Static because the returned GameProcess carries its address; a plain local would be gone by
    // the time the caller looked. Another call fills the same record again.
    static VRRuntimeEntries vrRuntime{};
    vrRuntime.GetInitToken = reinterpret_cast<uint32_t (*)()>(
        platform::LoadedModuleFunction(kVRRuntimeModule, "VR_GetInitToken"));
    vrRuntime.GetGenericInterface = reinterpret_cast<void* (*)(const char*, int32_t*)>(
        platform::LoadedModuleFunction(kVRRuntimeModule, "VR_GetGenericInterface"));
    // The pointer is set only when both entry points were found, so whoever sees a non-null
    // vrRuntime can call either without testing it.
    if (vrRuntime.GetInitToken != nullptr && vrRuntime.GetGenericInterface != nullptr) {
        process.vrRuntime = &vrRuntime;
    }
    return process;
}

// Copies the runtime's entry points into the backend. After this process_.vrRuntime serves just as
// a sign that there were any, and GetVRRuntime hands out the address of the backend's own copy,
// which lives as long as the backend.
GameBackend::GameBackend(GameProcess process) : process_(std::move(process)) {
    // Every read of the game's records from here on answers "absent" rather than fault.
    InstallGuardedReads();
    if (process_.vrRuntime != nullptr) {
        vrRuntime_ = *process_.vrRuntime;
    }
}

// Compares the image's size with the end of the highest global read: were that global at offset
// 0x1000, its 8-byte pointer would need an image of at least 0x1008 bytes. The other methods do
// not ask this themselves, so the owner of the backend has to ask before using them.
bool GameBackend::Usable() const {
    // The last of the game's data read: the INI collection's global.
    constexpr uintptr_t kImageExtent = GameOffset::kIniSettingCollection + sizeof(void*);
    return process_.imageBase != 0 && process_.imageSize >= kImageExtent;
}

double GameBackend::GetGameSetting(const char* name) {
    return ReadGameSetting(process_.imageBase, name);
}

double GameBackend::GetIniSetting(const char* name) {
    return ReadIniSetting(process_.imageBase, name);
}

std::string GameBackend::GameFolder() {
    return process_.folder;
}

const VRRuntimeEntries* GameBackend::GetVRRuntime() {
    return process_.vrRuntime != nullptr ? &vrRuntime_ : nullptr;
}

// Both getters of event sources call this before they hand out a source, so the switch to the
// game's heap has been made by the time a caller can add a sink. The flag keeps later calls from
// repeating it.
void GameBackend::UseGameHeapOnce() {
    if (!gameHeapInUse_) {
        UseGameHeap(process_.imageBase);
        gameHeapInUse_ = true;
    }
}

// Returns the address of a member that the next call fills again, or null when the sources can't
// be used. Each outcome replaces sourcesFinding_, so Findings tells of the latest call and not of
// the first.
GameEventSources* GameBackend::GetEventSources() {
    UseGameHeapOnce();
    eventSources_ = ReadScriptEventSources(process_.imageBase);
    // Each source is confirmed before a sink is added to it; one that does not read as a source
    // leaves all four out rather than have a sink written into a neighbouring record.
    const bool confirmed = IsEventSource(eventSources_.hit) && IsEventSource(eventSources_.equip) &&
                           IsEventSource(eventSources_.containerChanged) &&
                           IsEventSource(eventSources_.questStage);
    // A missing hit source is reported as the whole set not being found. With a hit source
    // present, any of the four failing its check gives the second message, so the log tells a
    // wrong address from an empty one.
    if (eventSources_.hit == nullptr) {
        sourcesFinding_ =
            "Game memory: the script event sources: not found; hits, equipment, "
            "food and drink and quest rumbles stay silent";
        return nullptr;
    }
    if (!confirmed) {
        sourcesFinding_ =
            "Game memory: the script event sources: found, but one does not read "
            "as an event source; hits, equipment, food and drink and quest "
            "rumbles stay silent";
        return nullptr;
    }
    sourcesFinding_ =
        "Game memory: the script event sources: found (hit, equip, container, "
        "quest stage)";
    return &eventSources_;
}

// Works as GetEventSources does, for a single source: null unless it reads as an event source,
// with the reason left in menuFinding_ for Findings.
EventSource<MenuOpenCloseEvent>* GameBackend::GetMenuOpenCloseSource() {
    UseGameHeapOnce();
    EventSource<MenuOpenCloseEvent>* source = ReadMenuOpenCloseSource(process_.imageBase);
    if (source == nullptr) {
        menuFinding_ =
            "Game memory: the menu manager's open/close source: not found; settings "
            "are not read again when a menu closes";
        return nullptr;
    }
    if (!IsEventSource(source)) {
        menuFinding_ =
            "Game memory: the menu manager's open/close source: found, but it does "
            "not read as an event source; settings are not read again when a menu "
            "closes";
        return nullptr;
    }
    menuFinding_ = "Game memory: the menu manager's open/close source: found";
    return source;
}

// Confirms an object's class through the compiler's run-time type information: the object's first
// word is its virtual table, and the word just before the table points to a locator that names the
// type. The locator names the complete object's class, so an object of a derived class does not
// match its base's descriptor.
bool GameBackend::IsOfType(const void* object, uintptr_t typeDescriptor) const {
    // The object's table and its type information lie in the image's read-only data.
    const auto* table = static_cast<const char*>(PointerField(object, 0));
    // Each step is checked before it is followed, because the object may turn out to be no object
    // at all. The range starts 8 bytes before the table, where the locator's address is kept.
    if (table == nullptr || !Readable(table - sizeof(void*), sizeof(void*))) {
        return false;
    }
    const void* locator = Field<const void*>(table - sizeof(void*), 0);
    if (!Readable(locator, layout::kObjectLocatorSize)) {
        return false;
    }
    // In 64-bit images the locator holds its type descriptor as a 32-bit offset from the image
    // base, not as an address. `typeDescriptor` must be such an offset too, and the signature
    // confirms that the locator is of this form.
    return Field<uint32_t>(locator, layout::kObjectLocatorSignature) ==
               layout::kObjectLocatorSignatureX64 &&
           Field<uint32_t>(locator, layout::kObjectLocatorTypeDescriptor) == typeDescriptor;
}

// Looks afresh at the data handler, the player, the process lists and the water system, and adds
// the two stored lines about event sources. A stored line is still empty, and left out, when its
// getter has not run yet.
std::vector<std::string> GameBackend::Findings() {
    std::vector<std::string> lines;
    const auto line = [&lines](std::string text) { lines.push_back(std::move(text)); };
    const void* handler = Singleton(GameOffset::kDataHandler);
    if (handler != nullptr) {
        // The cap keeps a misread count from being printed as it stands: anything above
        // kDataHandlerModsMax is shown as that limit, the same one PluginLoadIndex puts on its
        // walk.
        line("Game memory: the data handler: found, " +
             std::to_string(std::min(Field<uint32_t>(handler, layout::kDataHandlerModCount),
                                     layout::kDataHandlerModsMax)) +
             " plug-ins loaded");
    } else {
        line(
            "Game memory: the data handler: not found; forms of the optional plug-ins stay "
            "unknown");
    }
    const void* player = Player();
    if (player == nullptr) {
        line(
            "Game memory: the player character: not found; everything felt on the player stays "
            "silent");
    } else if (IsOfType(player, GameOffset::kTypePlayerCharacter)) {
        // Player() has already tested the form type, so this is a second and independent
        // confirmation. It changes just the wording of the line; the other methods use the player
        // either way.
        line(
            "Game memory: the player character: found, a PlayerCharacter by the game's type "
            "information");
    } else {
        line(
            "Game memory: the player character: found, but the game's type information does "
            "not confirm it");
    }
    if (GetProcessLists() != nullptr) {
        line("Game memory: the process lists: found");
    } else {
        line(
            "Game memory: the process lists: not found; magic visuals on the player stay "
            "silent");
    }
    const WaterManagerHandle water = GetWaterManager();
    if (water != nullptr) {
        // GetWaterObjects leaves out null entries, so the number printed can be lower than the
        // size of the game's list.
        line("Game memory: the water system: found, " +
             std::to_string(GetWaterObjects(water).size()) + " water objects of the game's type");
    } else {
        line(
            "Game memory: the water system: not found where it was looked for; swimming and "
            "drowning stay silent");
    }
    if (!sourcesFinding_.empty()) {
        lines.push_back(sourcesFinding_);
    }
    if (!menuFinding_.empty()) {
        lines.push_back(menuFinding_);
    }
    return lines;
}

void GameBackend::ReportFindings() {
    for (const std::string& text : Findings()) {
        // The text goes in as an argument and not as the format, so a percent sign in a finding is
        // printed rather than read as a conversion.
        LogMessage("%s", text.c_str());
    }
}

// A null name gets the answer the game gives for an unknown one, so callers have a single value to
// test. Passed on to PlayerActorValue unchecked, that 164 fails the range test and yields 0.
uint32_t GameBackend::GetActorValueIndex(const char* name) {
    if (name == nullptr) {
        return kActorValueCount;
    }
    return Function<LookupActorValueByName>(GameOffset::kLookupActorValueByName)(name);
}

uintptr_t GameBackend::GetImageBase() {
    return process_.imageBase;
}

// An x64 near jump holds a signed 32-bit distance and reaches about 2 GB either way, so a
// trampoline that the game's code jumps to must lie close to the image.
void* GameBackend::CreateTrampolineNearImage(size_t size) {
    return platform::AllocateExecutableNear(process_.imageBase, size);
}

// --- The game's singletons, functions and casts ---

const void* GameBackend::Singleton(uintptr_t offset) const {
    // Read whole, as every field: the game sets its singletons while monitor threads look.
    return Field<const void*>(reinterpret_cast<const void*>(process_.imageBase), offset);
}

// The gate for what is read of the player: null until the global holds something whose form type
// is an actor's. Methods that need it more than once take it into a local, so that the null test
// and the reads concern the same pointer.
const void* GameBackend::Player() const {
    const void* player = Singleton(GameOffset::kPlayerCharacter);
    return TypeOf(player) == kActorType ? player : nullptr;
}

// Asks the game's own dynamic cast, so `fromType` has to be the type the pointer is held as:
// TESForm for forms, BSTempEffect for magic visuals. Both types are offsets from the image base.
// The result may point to a part inside the object rather than to its start, so offsets of the
// target type are counted from the result.
const void* GameBackend::Cast(const void* object, uintptr_t fromType, uintptr_t toType) const {
    if (object == nullptr) {
        return nullptr;
    }
    // The last argument, 0, asks for a pointer cast: an object that is not of the target type
    // gives null, where a reference cast would throw.
    return Function<DynamicCast>(GameOffset::kDynamicCast)(
        object, 0, reinterpret_cast<const void*>(process_.imageBase + fromType),
        reinterpret_cast<const void*>(process_.imageBase + toType), 0);
}

// Follows player, process and middle-high process in turn. A missing link anywhere carries through
// as null, so callers test the end of the chain alone.
const void* GameBackend::PlayerMiddleHighProcess() const {
    return PointerField(PointerField(Player(), layout::kActorProcess), layout::kProcessMiddleHigh);
}

// Shared by the current and the maximum value, which differ just in the table slot. Valid indices
// run from 0 to 163. Failure answers 0, which a caller can't tell from a value that really is 0.
float GameBackend::PlayerActorValue(uint32_t index, uint32_t slot) const {
    const void* player = Player();
    if (player == nullptr || index >= kActorValueCount) {
        return 0.0f;
    }
    // The value owner is a part within the player with its own virtual table. Both the slot lookup
    // and the call take this address; the player's own would lead to another table.
    const void* owner = static_cast<const char*>(player) + layout::kActorValueOwner;
    const auto get = Slot<GetActorValueFunction>(owner, slot);
    if (get == nullptr) {
        return 0.0f;
    }
    const float value = get(owner, index);
    // A NaN or an infinity is turned into 0 here, so arithmetic on the result further on stays
    // finite.
    return std::isfinite(value) ? value : 0.0f;
}

// --- Data handler and forms ---

bool GameBackend::HasDataHandler() {
    return Singleton(GameOffset::kDataHandler) != nullptr;
}

// Walks the handler's array of plug-in records and compares file names without regard to case. The
// answer is the index byte stored in the matching record, not the position in the array. That byte
// may be 0, which is why "not loaded" is no value instead of a number.
std::optional<uint8_t> GameBackend::PluginLoadIndex(const char* fileName) {
    const void* handler = Singleton(GameOffset::kDataHandler);
    if (handler == nullptr || fileName == nullptr) {
        return std::nullopt;
    }
    // The pointers lie inside the handler itself, in a run of kDataHandlerModsMax places; a torn
    // count would otherwise carry the loop into the fields behind them.
    const uint32_t count = std::min(Field<uint32_t>(handler, layout::kDataHandlerModCount),
                                    layout::kDataHandlerModsMax);
    for (uint32_t i = 0; i < count; ++i) {
        const void* mod = PointerField(handler, layout::kDataHandlerMods + i * sizeof(void*));
        if (mod == nullptr) {
            continue;
        }
        // The plug-in's name is read through loads that cannot fault: the list may be misread.
        const std::optional<std::string> name =
            GuardedText(static_cast<const char*>(mod) + layout::kModInfoName, kModNameSize);
        if (name && SameFileName(name->c_str(), fileName)) {
            return Field<uint8_t>(mod, layout::kModInfoIndex);
        }
    }
    return std::nullopt;
}

FormHandle GameBackend::LookupForm(FormId id) {
    return AsForm(Function<LookupFormById>(GameOffset::kLookupFormById)(id));
}

// A null handle answers 0 quietly, while a record that reads 0 is noted first. Callers see 0 in
// both cases and should take it as "no form".
FormId GameBackend::GetFormId(FormHandle form) {
    if (form == nullptr) {
        return 0;
    }
    // 0 is no form's identifier in the game: a record handed over that reads it is misread.
    const uint32_t id = Field<uint32_t>(form, layout::kFormId);
    if (id == 0) {
        NoteImplausible("a form's identifier reads 0, which no form has");
    }
    return id;
}

FormType GameBackend::GetFormType(FormHandle form) {
    return static_cast<FormType>(TypeOf(form));
}

// Keywords are compared by address, so `keyword` must be the game's own record. Forms of kinds
// that carry no keywords fail the cast and answer false without a note.
bool GameBackend::HasKeyword(FormHandle form, FormHandle keyword) {
    if (TypeOf(keyword) != kKeywordType) {
        return false;
    }
    // The game's keyword test, read rather than called: is the keyword among the form's own.
    const void* keywords = Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeBGSKeywordForm);
    if (keywords == nullptr) {
        return false;
    }
    const uint32_t count = Field<uint32_t>(keywords, layout::kKeywordFormCount);
    const void* data = PointerField(keywords, layout::kKeywordFormKeywords);
    // The count is tested before the loop so that a torn one can't send it through millions of
    // reads. A null array, tested next, is simply a form without keywords and isn't noted.
    if (count > kMaxTableEntries) {
        NoteImplausible("a form's keyword count reads beyond any list the game holds");
        return false;
    }
    if (data == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (PointerField(data, i * sizeof(void*)) == keyword) {
            return true;
        }
    }
    return false;
}

// The name belongs to a part that some kinds of form lack, hence the cast. A form without that
// part and one with an empty name both give no value.
std::optional<std::string> GameBackend::GetFullName(FormHandle form) {
    const void* name = Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeTESFullName);
    if (name == nullptr) {
        return std::nullopt;
    }
    return TextOf(Field<FixedString>(name, layout::kFullNameText));
}

std::optional<std::string> GameBackend::GetModelPath(FormHandle form) {
    const void* model = Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeTESModel);
    if (model == nullptr) {
        return std::nullopt;
    }
    return TextOf(Field<FixedString>(model, layout::kModelPath));
}

// Reads the three numbers by calling the item's own virtual functions, then copies its list of
// effects. A list that can't be a list drops the whole view, whereas an empty one is noted and the
// view still returned.
std::optional<MagicItemView> GameBackend::GetMagicItem(FormHandle form) {
    // The type has to be settled before any slot is looked up: in the table of another kind of
    // form the same slot holds a different routine, and calling it would run that one.
    if (!IsMagicItemType(form)) {
        return std::nullopt;
    }
    const auto spellType = Slot<MagicItemNumber>(form, layout::kMagicItemSlotGetSpellType);
    const auto castingType = Slot<MagicItemNumber>(form, layout::kMagicItemSlotGetCastingType);
    const auto delivery = Slot<MagicItemNumber>(form, layout::kMagicItemSlotGetDelivery);
    if (spellType == nullptr || castingType == nullptr || delivery == nullptr) {
        return std::nullopt;
    }
    MagicItemView view;
    view.spellType = spellType(form);
    view.castingType = castingType(form);
    view.delivery = delivery(form);
    const char* effects = reinterpret_cast<const char*>(form) + layout::kMagicItemEffects;
    const uint32_t count = Field<uint32_t>(effects, layout::kArraySize);
    const void* data = PointerField(effects, layout::kArrayData);
    // Null data is accepted for an empty list; with a count above 0 it means the two fields do not
    // belong together.
    if (count > kMaxTableEntries || (count > 0 && data == nullptr)) {
        NoteImplausible("a magic item's effect list reads beyond any the game holds");
        return std::nullopt;
    }
    // Every spell, enchantment, scroll, ingredient and potion the game makes has an effect.
    if (count == 0) {
        NoteImplausible("a magic item's effect list reads empty");
    }
    for (uint32_t i = 0; i < count; ++i) {
        const void* entry = PointerField(data, i * sizeof(void*));
        const void* effect = FormField(entry, layout::kEffectBaseEffect, kMagicEffectType);
        // Each of a magic item's effects names its magic effect.
        if (effect == nullptr) {
            NoteImplausible("a magic item's effect does not read as a magic effect");
        }
        // Added even when the entry did not read as a magic effect, so the view has as many
        // effects as the game's list, in the same order, and positions in one match positions in
        // the other. Callers must expect null among them.
        view.effects.push_back(AsForm(effect));
    }
    // Forms without this part fail the cast, and the read from null then leaves menuDisplayObject
    // null.
    const void* display =
        Cast(form, GameOffset::kTypeTESForm, GameOffset::kTypeBGSMenuDisplayObject);
    view.menuDisplayObject = AsForm(PointerField(display, layout::kMenuDisplayObject));
    return view;
}

// Copies the fields first and then judges them together: one value out of range suggests that the
// record was misread, so none of them is handed on.
std::optional<MagicEffectView> GameBackend::GetMagicEffect(FormHandle form) {
    if (TypeOf(form) != kMagicEffectType) {
        return std::nullopt;
    }
    MagicEffectView view;
    view.flags = Field<uint32_t>(form, layout::kMagicEffectFlags);
    view.magicSkill = Field<int32_t>(form, layout::kMagicEffectSkill);
    view.resistanceValue = Field<int32_t>(form, layout::kMagicEffectResistance);
    view.primaryValue = Field<int32_t>(form, layout::kMagicEffectPrimaryValue);
    view.archetype = Field<int32_t>(form, layout::kMagicEffectArchetype);
    // Clearing the known bits leaves the unknown ones. Were the known bits 0x0F, flags of 0x13
    // would leave 0x10 and be refused, while 0x0B would leave 0 and pass.
    if ((view.flags & ~layout::kMagicEffectKnownFlags) != 0) {
        NoteImplausible("a magic effect's flags read bits the game has none of");
        return std::nullopt;
    }
    for (const int32_t value : {view.magicSkill, view.resistanceValue, view.primaryValue}) {
        // -1 is allowed besides the indices from 0 to kActorValueTotal - 1, so users of the view
        // must test for it before using the number as an index.
        if (value < -1 || value >= layout::kActorValueTotal) {
            NoteImplausible("a magic effect's actor value reads beyond the game's actor values");
            return std::nullopt;
        }
    }
    return view;
}

// --- Scene ---

std::optional<Point3> GameBackend::GetReferencePosition(FormHandle reference) {
    if (!IsReferenceType(reference)) {
        return std::nullopt;
    }
    const std::optional<float> x = FiniteField(reference, layout::kReferencePosition);
    const std::optional<float> y = FiniteField(reference, layout::kReferencePosition + 4);
    const std::optional<float> z = FiniteField(reference, layout::kReferencePosition + 8);
    if (!x || !y || !z) {
        return std::nullopt;
    }
    // The game keeps a reference's position and its 3D's world position together: a read of
    // either at a wrong place (an angle, a rotation's entries) puts the two apart.
    if (const void* root = GetRootNode(reference)) {
        const std::optional<float> rootX = FiniteField(root, layout::kNodeWorldPosition);
        const std::optional<float> rootY = FiniteField(root, layout::kNodeWorldPosition + 4);
        const std::optional<float> rootZ = FiniteField(root, layout::kNodeWorldPosition + 8);
        // The check applies only when the root's position could be read in full; without loaded 3D
        // the reference's own position stands alone. Each axis is compared by itself: were the
        // limit 50, x values of 1000 and 1040 would agree, and 1000 and 1060 would refuse the
        // position.
        if (rootX && rootY && rootZ &&
            (std::fabs(*x - *rootX) > layout::kPositionAgreement ||
             std::fabs(*y - *rootY) > layout::kPositionAgreement ||
             std::fabs(*z - *rootZ) > layout::kPositionAgreement)) {
            NoteImplausible("a reference's position and its 3D's world position lie apart");
            return std::nullopt;
        }
    }
    return Point3{*x, *y, *z};
}

// Null is an ordinary answer here: a reference has loaded data only while its 3D is in memory. The
// loaded data begins with plain data, so a first word that points into the image shows that
// another field was read.
NodeHandle GameBackend::GetRootNode(FormHandle reference) {
    if (!IsReferenceType(reference)) {
        return nullptr;
    }
    const void* loaded = PointerField(reference, layout::kReferenceLoadedData);
    if (loaded != nullptr && InImage(Field<uintptr_t>(loaded, layout::kLoadedDataFirstWord))) {
        // A record of the game's kind, beginning with its table: the cell beside the field.
        NoteImplausible("a reference's loaded data reads as a record with a table");
        return nullptr;
    }
    return AsNode(PointerField(loaded, layout::kLoadedData3D));
}

// Calls the root's own search by name, found in its virtual table. That function takes a game
// string and not a C string, so WithGameString supplies one and the search runs inside the
// callback.
NodeHandle GameBackend::FindNode(NodeHandle root, const char* name) {
    const auto find = Slot<GetObjectByName>(root, layout::kNiAVObjectSlotGetObjectByName);
    if (find == nullptr || name == nullptr) {
        return nullptr;
    }
    return AsNode(WithGameString(process_.imageBase, name,
                                 [&](const FixedString* text) { return find(root, text); }));
}

NodeHandle GameBackend::GetNodeParent(NodeHandle node) {
    return AsNode(PointerField(node, layout::kNodeParent));
}

std::optional<std::string> GameBackend::GetNodeName(NodeHandle node) {
    if (node == nullptr) {
        return std::nullopt;
    }
    return TextOf(Field<FixedString>(node, layout::kNodeName));
}

// Gives rotation and position together or nothing: a single entry that is not finite, or too large
// for a rotation, drops the whole transform.
std::optional<NodeTransform> GameBackend::GetWorldTransform(NodeHandle node) {
    if (node == nullptr) {
        return std::nullopt;
    }
    NodeTransform transform;
    // The nine entries are written through one pointer, row by row: entry 5 is read 20 bytes into
    // the rotation and lands in m[1][2].
    float* rotation = &transform.rotation.m[0][0];
    for (uintptr_t i = 0; i < 9; ++i) {
        const std::optional<float> value = FiniteField(node, layout::kNodeWorldRotation + 4 * i);
        if (!value) {
            return std::nullopt;
        }
        // Entries of a pure rotation lie between -1 and 1, so a clearly larger number means that
        // something else, such as a coordinate, was read in its place.
        if (std::fabs(*value) > layout::kRotationEntryLimit) {
            NoteImplausible("a node's world rotation reads no rotation");
            return std::nullopt;
        }
        rotation[i] = *value;
    }
    const std::optional<float> x = FiniteField(node, layout::kNodeWorldPosition);
    const std::optional<float> y = FiniteField(node, layout::kNodeWorldPosition + 4);
    const std::optional<float> z = FiniteField(node, layout::kNodeWorldPosition + 8);
    if (!x || !y || !z) {
        return std::nullopt;
    }
    transform.position = {*x, *y, *z};
    return transform;
}

// The player holds a run of node pointers, one for each entry, 8 bytes apart. An entry that is
// null answers null without a note; one whose node bears the wrong name is noted, since it points
// to a misread table.
NodeHandle GameBackend::GetPlayerRigNode(uint32_t entry) {
    const void* player = Player();
    if (player == nullptr || entry >= layout::kPlayerRigNodeCount) {
        return nullptr;
    }
    const void* node = PointerField(player, layout::kPlayerRigNodes + entry * sizeof(void*));
    if (node != nullptr && !BearsRigEntryName(entry, node)) {
        NoteImplausible("a node of the player's rig does not bear its entry's name");
        return nullptr;
    }
    return AsNode(node);
}

// --- Actors ---

bool GameBackend::IsActor(FormHandle reference) {
    return TypeOf(reference) == kActorType;
}

FormHandle GameBackend::GetActorBase(FormHandle actor) {
    return IsActor(actor) ? GetBaseObject(actor) : nullptr;
}

// Null has two causes: something that isn't an actor is turned away quietly, while an actor whose
// race does not read as one is noted.
FormHandle GameBackend::GetRace(FormHandle actor) {
    if (!IsActor(actor)) {
        return nullptr;
    }
    // Every actor the game makes has a race.
    const void* race = FormField(actor, layout::kActorRace, kRaceType);
    if (race == nullptr) {
        NoteImplausible("an actor's race does not read as a race");
    }
    return AsForm(race);
}

FormHandle GameBackend::GetBodyPartData(FormHandle race) {
    if (TypeOf(race) != kRaceType) {
        return nullptr;
    }
    // Every race the game makes names its body part data.
    const void* parts = FormField(race, layout::kRaceBodyPartData, kBodyPartDataType);
    if (parts == nullptr) {
        NoteImplausible("a race's body part data does not read as body part data");
    }
    return AsForm(parts);
}

// Accepts indices 0 to 4. No value means that there is no such part; a part whose names can't be
// read still gives a view, with empty strings in their place, so callers should test the strings
// before searching for a node.
std::optional<BodyPartView> GameBackend::GetBodyPart(FormHandle bodyPartData, uint32_t index) {
    if (TypeOf(bodyPartData) != kBodyPartDataType || index >= kBodyParts) {
        return std::nullopt;
    }
    const void* part =
        PointerField(bodyPartData, layout::kBodyPartDataParts + index * sizeof(void*));
    if (part == nullptr) {
        return std::nullopt;
    }
    return BodyPartView{
        TextOf(Field<FixedString>(part, layout::kBodyPartName)).value_or(""),
        TextOf(Field<FixedString>(part, layout::kBodyPartNodeName)).value_or(""),
    };
}

// The equipped objects are kept in the actor's process rather than in the actor, so an actor
// without a process shows empty hands. The left hand's pointer comes first and the right hand's 8
// bytes after it.
FormHandle GameBackend::GetEquippedObject(FormHandle actor, bool leftHand) {
    if (!IsActor(actor)) {
        return nullptr;
    }
    const void* process = PointerField(actor, layout::kActorProcess);
    return AsForm(FormOrNote(
        PointerField(process, layout::kProcessEquippedObjects + (leftHand ? 0 : sizeof(void*))),
        "a hand's object does not read as a form"));
}

// The selected spells lie in the actor itself, left before right as with the equipped objects.
// Anything that isn't a magic item answers null without a note.
FormHandle GameBackend::GetReadySpell(FormHandle actor, bool leftHand) {
    if (!IsActor(actor)) {
        return nullptr;
    }
    const void* spell =
        PointerField(actor, layout::kActorSelectedSpells + (leftHand ? 0 : sizeof(void*)));
    return IsMagicItemType(spell) ? AsForm(spell) : nullptr;
}

// The order of the tests matters: both arguments are known to be actors before the game's function
// is called with them. `actor` is the one asked whether `other` is hostile, so swapping the two
// asks a different question.
bool GameBackend::ExplosionGate(FormHandle actor, FormHandle other) {
    if (other == nullptr || !IsActor(actor)) {
        return false;
    }
    // The game's question is about another actor; any other cause (a trap, a hazard) is let
    // through, as nobody is asked about it.
    if (!IsActor(other)) {
        return true;
    }
    return Function<IsHostileToActor>(GameOffset::kActorIsHostileToActor)(actor, other);
}

std::optional<WeaponView> GameBackend::GetWeapon(FormHandle form) {
    if (TypeOf(form) != kWeaponType) {
        return std::nullopt;
    }
    const std::optional<uint8_t> type = WeaponAnimationType(form);
    // A weapon whose animation type can't be read gives no view at all, so a WeaponView in hand
    // always carries a type that was read.
    if (!type) {
        return std::nullopt;
    }
    return WeaponView{*type};
}

// The damage decides whether there is a view: a value that isn't finite drops it. The enchantment
// is checked separately and doesn't affect the rest.
std::optional<ExplosionView> GameBackend::GetExplosion(FormHandle form) {
    if (TypeOf(form) != kExplosionType) {
        return std::nullopt;
    }
    const std::optional<float> damage = FiniteField(form, layout::kExplosionDamage);
    if (!damage) {
        return std::nullopt;
    }
    const void* enchantment = FormOfTypeOrNote(
        PointerField(form, layout::kExplosionEnchantment), FormTypeCode(FormType::kEnchantment),
        "an explosion's enchantment does not read as an enchantment");
    return ExplosionView{
        AsForm(enchantment),
        *damage,
        AsForm(PointerField(form, layout::kExplosionImpactDataSet)),
        AsForm(PointerField(form, layout::kExplosionSound1)),
        AsForm(PointerField(form, layout::kExplosionSound2)),
    };
}

std::optional<HazardView> GameBackend::GetHazard(FormHandle form) {
    if (TypeOf(form) != kHazardType) {
        return std::nullopt;
    }
    const void* spell = PointerField(form, layout::kHazardSpell);
    // A hazard may have no spell, so null passes without a note. One of the wrong type is noted
    // and dropped, and the hazard's impact data set is still returned.
    if (spell != nullptr && !IsMagicItemType(spell)) {
        NoteImplausible("a hazard's spell does not read as a magic item");
        spell = nullptr;
    }
    return HazardView{AsForm(spell), AsForm(PointerField(form, layout::kHazardImpactDataSet))};
}

float GameBackend::GetPlayerActorValue(uint32_t index) {
    return PlayerActorValue(index, layout::kActorValueSlotGet);
}

// The answer comes from a bitmap with one bit for each kind of extra data: it tells whether the
// player carries the kind numbered kExtraInteraction, without looking for the data itself.
bool GameBackend::IsPlayerMounted() {
    const void* presence = PointerField(Player(), layout::kReferenceExtraPresence);
    if (presence == nullptr) {
        return false;
    }
    // The kind's number divided by 8 picks the byte and the remainder picks the bit: a kind
    // numbered 43 would be bit 3 of byte 5. The shift binds tighter than the &, so the bit is
    // moved down before it is masked.
    const uint8_t bits = Field<uint8_t>(presence, layout::kExtraInteraction / 8);
    return (bits >> (layout::kExtraInteraction % 8) & 1) != 0;
}

// Projectile types form an unbroken range of form types, so two comparisons cover all of them. The
// spell, the weapon and the impact are each optional, and a missing one leaves the rest of the
// view standing.
std::optional<ProjectileView> GameBackend::GetProjectile(FormHandle projectile) {
    const uint8_t type = TypeOf(projectile);
    if (type < kFirstProjectileType || type > kLastProjectileType) {
        return std::nullopt;
    }
    ProjectileView view;
    const void* spell = PointerField(projectile, layout::kProjectileSpell);
    view.spell = IsMagicItemType(spell) ? AsForm(spell) : nullptr;
    if (spell != nullptr && view.spell == nullptr) {
        NoteImplausible("a projectile's spell does not read as a magic item");
    }
    view.castingSource = Field<int32_t>(projectile, layout::kProjectileCastingSource);
    const void* weapon = FormField(projectile, layout::kProjectileWeapon, kWeaponType);
    // FormField answers null both for no weapon and for something that is no weapon. The second
    // read of the pointer tells them apart, so that a spell's projectile isn't noted.
    if (weapon == nullptr && PointerField(projectile, layout::kProjectileWeapon) != nullptr) {
        NoteImplausible("a projectile's weapon does not read as a weapon");
    }
    if (weapon != nullptr) {
        const std::optional<uint8_t> type = WeaponAnimationType(weapon);
        // Weapon and type go together: when the type can't be read the weapon is left null as
        // well. A weaponType of 0 therefore says something only when view.weapon is set.
        view.weapon = type ? AsForm(weapon) : nullptr;
        view.weaponType = type.value_or(0);
    }
    // The shooter stays a handle; LookupReferenceByHandle turns it into a reference when one is
    // needed.
    view.shooterHandle = HandleOrNone(Field<uint32_t>(projectile, layout::kProjectileShooter));
    // Present only once the projectile has struck something, so a caller watching one in flight
    // sees no firstImpact. When the material does not read as one, the field taken from it is null
    // too.
    if (const void* impact = PointerField(projectile, layout::kProjectileFirstImpact)) {
        ProjectileImpactView first;
        first.node = AsNode(PointerField(impact, layout::kImpactNode));
        const void* material = FormField(impact, layout::kImpactMaterial, kMaterialType);
        first.material = AsForm(material);
        first.materialRelated = AsForm(PointerField(material, layout::kMaterialImpactDataSet));
        view.firstImpact = first;
    }
    return view;
}

// Asks the game for the reference behind a handle, checks that it reads as one, and gives back the
// count the lookup took. The pointer returned holds no count of its own, so use it at once and
// keep the handle, not the pointer, for later.
FormHandle GameBackend::LookupReferenceByHandle(uint32_t handle) {
    if (HandleOrNone(handle) == 0) {
        return nullptr;
    }
    void* reference = nullptr;
    // The game's function takes the handle by address, so it is given a copy.
    uint32_t asked = handle;
    if (!Function<LookupReferenceByHandleFunction>(GameOffset::kLookupReferenceByHandle)(
            &asked, &reference) ||
        !IsReferenceType(reference)) {
        // A record that does not read as a reference is left alone: writing a count into it
        // would do more harm than the count it keeps.
        return nullptr;
    }
    // The world keeps its references counted while they exist; the handle names them, not ours.
    return ReleaseLookedUpReference(reference) ? AsForm(reference) : nullptr;
}

// The player is looked up once for both hands, so they belong to the same moment's player. Without
// a player, GetEquippedObject turns the null away and both hands are null.
PlayerHandsView GameBackend::GetPlayerHandsForImpact() {
    const void* player = Player();
    return {GetEquippedObject(AsForm(player), true), GetEquippedObject(AsForm(player), false)};
}

FormHandle GameBackend::GetBaseObject(FormHandle reference) {
    if (!IsReferenceType(reference)) {
        return nullptr;
    }
    return AsForm(FormOrNote(PointerField(reference, layout::kReferenceBaseObject),
                             "a reference's base object does not read as a form"));
}

// --- Monitors ---

float GameBackend::GetPlayerActorValueMaximum(uint32_t index) {
    // The same path as GetPlayerActorValue with the slot for the permanent value, so the same
    // limits hold: an unknown index or a missing player gives 0.
    return PlayerActorValue(index, layout::kActorValueSlotGetPermanent);
}

FormHandle GameBackend::GetPlayerCell() {
    // None between cells; anything else is a cell.
    return AsForm(FormOfTypeOrNote(PointerField(Player(), layout::kReferenceParentCell), kCellType,
                                   "the player's cell does not read as a cell"));
}

// Walks the cell's hash table slot by slot instead of following its chains, which visits each
// entry once. The capacity counts slots and not references: a table of 8 slots with 3 in use gives
// 3 handles.
std::vector<FormHandle> GameBackend::GetCellReferences(FormHandle cell) {
    std::vector<FormHandle> references;
    if (TypeOf(cell) != kCellType) {
        return references;
    }
    const char* table = reinterpret_cast<const char*>(cell) + layout::kCellReferences;
    const uint32_t capacity = Field<uint32_t>(table, layout::kScatterTableCapacity);
    const char* entries =
        static_cast<const char*>(PointerField(table, layout::kScatterTableEntries));
    if (capacity > kMaxTableEntries) {
        NoteImplausible("a cell's reference table reads beyond any the game holds");
        return references;
    }
    if (entries == nullptr) {
        return references;
    }
    for (uint32_t i = 0; i < capacity; ++i) {
        const char* entry = entries + i * layout::kScatterEntrySize;
        // A slot in use has a next pointer that isn't null, even at the end of a chain, so null
        // marks a free slot. Its first word, which would be the reference, is not to be read then.
        if (PointerField(entry, layout::kScatterEntryNext) != nullptr) {
            references.push_back(AsForm(PointerField(entry, 0)));
        }
    }
    return references;
}

bool GameBackend::InImage(uintptr_t address) const {
    // One unsigned comparison covers both ends. With a base of 0x140000000 and a size of 0x1000,
    // the address 0x140000FFF gives 0xFFF and is inside, while 0x13FFFFFFF wraps round to a huge
    // number and is outside.
    return address - process_.imageBase < process_.imageSize;
}

bool GameBackend::Readable(const void* address, size_t size) const {
    return ReadableRange(address, size, process_.imageBase, process_.imageSize);
}

// The whole extent of a water object is tested first, so once this answers true its bounds can be
// read at their offset.
bool GameBackend::IsWaterObject(const void* object) const {
    return Readable(object, layout::kWaterObjectSize) &&
           IsOfType(object, GameOffset::kTypeTESWaterObject);
}

// Returns the game's own array and sets `count`, or returns null with `count` at 0. `system` may
// be any address at all, so the record, its list and each object in the list are checked in that
// order.
const void* const* GameBackend::WaterObjectArray(const void* system, uint32_t& count) const {
    count = 0;
    if (!Readable(system, layout::kWaterSystemObjects + layout::kArrayRecordSize)) {
        return nullptr;
    }
    const char* objects = static_cast<const char*>(system) + layout::kWaterSystemObjects;
    const uint32_t size = Field<uint32_t>(objects, layout::kArraySize);
    const uint32_t capacity = Field<uint32_t>(objects, layout::kArrayCapacity);
    const auto* data = static_cast<const void* const*>(PointerField(objects, layout::kArrayData));
    // Size is held to capacity and capacity to the limit before the size is multiplied, so the
    // range asked about is at most 2^20 pointers, or 8 MB. The tests run from left to right, and
    // the readability test comes last.
    if (size > capacity || capacity > kMaxTableEntries ||
        (size > 0 && !Readable(data, size * sizeof(void*)))) {
        NoteImplausible("the water system's list of water objects does not read as a list");
        return nullptr;
    }
    for (uint32_t i = 0; i < size; ++i) {
        const void* object = PointerField(data, i * sizeof(void*));
        // A single entry of another type refuses the whole list, because it shows that the address
        // does not hold the water system. Null entries pass here, and GetWaterObjects skips them.
        if (object != nullptr && !IsWaterObject(object)) {
            return nullptr;
        }
    }
    count = size;
    return data;
}

WaterManagerHandle GameBackend::GetWaterManager() {
    // The address is the project's guess: what lies there is followed only when it reads as the
    // water system; anything else (another object, garbage) answers "no water system".
    const void* system = Singleton(GameOffset::kWaterSystem);
    uint32_t count = 0;
    if (system == nullptr || WaterObjectArray(system, count) == nullptr) {
        return nullptr;
    }
    return static_cast<WaterManagerHandle>(system);
}

// Copies the bounds of each water object out of the game's records, so the result stays valid
// whatever the game does with them afterwards. An empty answer means no water objects or a system
// that no longer passes the checks.
std::vector<WaterObjectView> GameBackend::GetWaterObjects(WaterManagerHandle manager) {
    std::vector<WaterObjectView> waters;
    uint32_t count = 0;
    // Checked again on every pass: the monitor keeps the system it was once given.
    const void* const* data = manager == nullptr ? nullptr : WaterObjectArray(manager, count);
    if (data == nullptr) {
        return waters;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const void* object = PointerField(data, i * sizeof(void*));
        if (object == nullptr) {
            continue;
        }
        const char* bounds = static_cast<const char*>(object) + layout::kWaterObjectBounds;
        uint32_t boundCount = Field<uint32_t>(bounds, layout::kArraySize);
        const auto* boxes =
            static_cast<const void* const*>(PointerField(bounds, layout::kArrayData));
        if (boundCount > kMaxTableEntries || !Readable(boxes, boundCount * sizeof(void*))) {
            NoteImplausible("a water object's list of bounds does not read as a list");
            // Setting the count to 0 drops the boxes but keeps the water object, which is still
            // added below with an empty list.
            boundCount = 0;
        }
        WaterObjectView water;
        for (uint32_t j = 0; j < boundCount; ++j) {
            const void* box = PointerField(boxes, j * sizeof(void*));
            if (box == nullptr || !Readable(box, layout::kBoundSize)) {
                continue;
            }
            float values[6];
            bool finite = true;
            // The centre goes to places 0 to 2 and the half size to places 3 to 5: k = 1 fills
            // values[1] and values[4]. The zeros put in for unreadable numbers never reach the
            // caller, as `finite` is then false and the box is left out.
            for (uintptr_t k = 0; k < 3; ++k) {
                const std::optional<float> centre = FiniteField(box, layout::kBoundCentre + 4 * k);
                const std::optional<float> half = FiniteField(box, layout::kBoundHalfSize + 4 * k);
                finite = finite && centre && half;
                values[k] = centre.value_or(0);
                values[3 + k] = half.value_or(0);
            }
            if (finite) {
                water.boxes.push_back(
                    {{values[0], values[1], values[2]}, {values[3], values[4], values[5]}});
            }
        }
        waters.push_back(std::move(water));
    }
    return waters;
}

bool GameBackend::IsPlayerUnderwater() {
    const void* player = Player();
    return player != nullptr &&
           (Field<uint32_t>(player, layout::kActorBoolFlags) & layout::kActorFlagUnderwater) != 0;
}

// Returns the player's packed state word whole, for the caller to take apart. The fields are
// checked first, and one outside its range refuses the entire word. 0 also stands for "no player".
uint32_t GameBackend::GetPlayerMovementState() {
    const void* player = Player();
    if (player == nullptr) {
        return 0;
    }
    const uint32_t state = Field<uint32_t>(player, layout::kActorState1);
    // `lowestBit` is the value of the field's lowest bit, not its position, so the division acts
    // as a right shift. With a state of 0x34000, a lowest bit of 0x4000 and a width of 4, the
    // division gives 13 and the mask 0xF keeps 13.
    const auto part = [state](uint32_t lowestBit, uint32_t width) {
        return state / lowestBit & ((1u << width) - 1);
    };
    if (part(layout::kActorStateSitSleepBit, 4) > layout::kLastSitSleepState ||
        part(layout::kActorStateFlyBit, 3) > layout::kLastFlyState ||
        part(layout::kActorStateLifeBit, 4) > layout::kLastLifeState ||
        part(layout::kActorStateAttackBit, 4) == layout::kNoAttackState) {
        NoteImplausible("the player's movement state reads states the game has none of");
        return 0;
    }
    return state;
}

// The state may itself be 0, so a missing process or controller is told by no value and not by a
// number.
std::optional<uint32_t> GameBackend::GetPlayerControllerState() {
    const void* controller = PointerField(PlayerMiddleHighProcess(), layout::kMiddleHighController);
    if (controller == nullptr) {
        return std::nullopt;
    }
    return Field<uint32_t>(controller, layout::kControllerState);
}

FormHandle GameBackend::GetPlayerFurnitureBase() {
    const void* process = PlayerMiddleHighProcess();
    if (process == nullptr) {
        return nullptr;
    }
    // The process holds a handle to the furniture, and the base object is read as soon as the
    // handle is resolved. A handle of 0, for no furniture in use, passes through both calls as
    // null.
    return GetBaseObject(
        LookupReferenceByHandle(Field<uint32_t>(process, layout::kMiddleHighFurniture)));
}

uint32_t GameBackend::GetPlayerReferenceHandle() {
    const void* player = Player();
    if (player == nullptr) {
        return 0;
    }
    uint32_t handle = 0;
    // The game writes the handle through the first argument; starting from 0 keeps "no handle" as
    // the answer if it writes nothing.
    Function<CreateReferenceHandle>(GameOffset::kCreateReferenceHandle)(&handle, player);
    return handle;
}

ProcessListsHandle GameBackend::GetProcessLists() {
    return static_cast<ProcessListsHandle>(Singleton(GameOffset::kProcessLists));
}

// Reads the count without taking the list's lock, so it may be out of date by the time it is used.
// It suits a quick look for changes; ScanActiveVisualEffects reads it again under the lock.
uint32_t GameBackend::GetActiveVisualEffectCount(ProcessListsHandle lists) {
    if (lists == nullptr) {
        return 0;
    }
    return Field<uint32_t>(reinterpret_cast<const char*>(lists) + layout::kProcessListsEffects,
                           layout::kArraySize);
}

// Calls `visit` for each entry in the list's order while the list's lock is held. Keep the visitor
// short, since the game's threads wait for that lock, and let it expect null, which is passed on
// and counted too. The result is the size of the list, or 0 when the list can't be read.
uint32_t GameBackend::ScanActiveVisualEffects(
    ProcessListsHandle lists, const std::function<void(VisualEffectHandle)>& visit) {
    if (lists == nullptr) {
        return 0;
    }
    char* record = const_cast<char*>(reinterpret_cast<const char*>(lists));
    // Taken before the count and the data pointer are read, so that the two belong together, and
    // held until the function returns. The lock lies in the game's record and is written to, which
    // is why the const was removed above.
    GameSpinLockGuard guard(record + layout::kProcessListsEffectsLock);
    const char* effects = record + layout::kProcessListsEffects;
    const uint32_t count = Field<uint32_t>(effects, layout::kArraySize);
    const auto* data = static_cast<const void* const*>(PointerField(effects, layout::kArrayData));
    if (count > kMaxTableEntries) {
        NoteImplausible("the list of active magic visuals reads beyond any the game holds");
        return 0;
    }
    if (data == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        visit(static_cast<VisualEffectHandle>(PointerField(data, i * sizeof(void*))));
    }
    return count;
}

// Magic visuals come in several classes, and each field is read only after a cast shows that the
// class has it: the targets for reference effects, the art for model reference effects. The two
// flags tell the caller which fields were filled.
std::optional<VisualEffectView> GameBackend::GetVisualEffect(VisualEffectHandle effect) {
    if (effect == nullptr) {
        return std::nullopt;
    }
    VisualEffectView view;
    view.effectId = Field<uint32_t>(effect, layout::kEffectId);
    view.isReferenceEffect =
        Cast(effect, GameOffset::kTypeBSTempEffect, GameOffset::kTypeReferenceEffect) != nullptr;
    // The second cast is tried only when the first succeeded, so a view marked as a model
    // reference effect is always marked as a reference effect as well.
    view.isModelReferenceEffect =
        view.isReferenceEffect && Cast(effect, GameOffset::kTypeBSTempEffect,
                                       GameOffset::kTypeModelReferenceEffect) != nullptr;
    if (view.isReferenceEffect) {
        view.targetHandle = HandleOrNone(Field<uint32_t>(effect, layout::kEffectTarget));
        view.aimAtTargetHandle = HandleOrNone(Field<uint32_t>(effect, layout::kEffectAimAtTarget));
    }
    if (view.isModelReferenceEffect) {
        view.artObject =
            AsForm(FormOfTypeOrNote(PointerField(effect, layout::kEffectArtObject), kArtObjectType,
                                    "a magic visual's art does not read as an art object"));
    }
    return view;
}

// Null and visuals of other classes answer false, as they have no such field to read. False
// therefore doesn't prove that a visual is still running.
bool GameBackend::IsVisualEffectFinished(VisualEffectHandle effect) {
    if (Cast(effect, GameOffset::kTypeBSTempEffect, GameOffset::kTypeReferenceEffect) == nullptr) {
        return false;
    }
    return Field<uint8_t>(effect, layout::kEffectFinished) != 0;
}

std::optional<uint32_t> GameBackend::GetArtObjectType(FormHandle art) {
    if (TypeOf(art) != kArtObjectType) {
        return std::nullopt;
    }
    const uint32_t type = Field<uint32_t>(art, layout::kArtObjectType);
    // kLastArtType is itself a valid type, so only larger numbers are refused. The field is
    // unsigned, which makes a stray -1 read as 4294967295 and fail the same test.
    if (type > layout::kLastArtType) {
        NoteImplausible("an art object's type reads beyond the game's art types");
        return std::nullopt;
    }
    return type;
}

}  // namespace SkyrimVR_Korvane::backend
