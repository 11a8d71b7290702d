#include "backend/game_backend.h"

#include "backend/game_event_sources.h"
#include "backend/game_settings.h"
#include "host/game_addresses.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::game {
namespace {

constexpr const char* kVRRuntimeModule = "openvr_api.dll";
// The game's count of actor values: the answer for a name it does not know.
constexpr uint32_t kActorValueCount = 164;

}  // namespace

GameProcess FindGameProcess() {
    GameProcess process;
    process.imageBase = platform::ExecutableImageBase();
    process.imageSize = platform::ExecutableImageSize();
    process.folder = platform::ExecutableFolder();
    static VRRuntimeEntries vrRuntime{};
    vrRuntime.GetInitToken = reinterpret_cast<uint32_t (*)()>(
        platform::LoadedModuleFunction(kVRRuntimeModule, "VR_GetInitToken"));
    vrRuntime.GetGenericInterface = reinterpret_cast<void* (*)(const char*, int32_t*)>(
        platform::LoadedModuleFunction(kVRRuntimeModule, "VR_GetGenericInterface"));
    if (vrRuntime.GetInitToken != nullptr && vrRuntime.GetGenericInterface != nullptr) {
        process.vrRuntime = &vrRuntime;
    }
    return process;
}

GameBackend::GameBackend(GameProcess process) : process_(std::move(process)) {
    if (process_.vrRuntime != nullptr) {
        vrRuntime_ = *process_.vrRuntime;
    }
}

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

void GameBackend::UseGameHeapOnce() {
    if (!gameHeapInUse_) {
        UseGameHeap(process_.imageBase);
        gameHeapInUse_ = true;
    }
}

GameEventSources* GameBackend::GetEventSources() {
    UseGameHeapOnce();
    eventSources_ = ReadScriptEventSources(process_.imageBase);
    return eventSources_.hit != nullptr ? &eventSources_ : nullptr;
}

EventSource<MenuOpenCloseEvent>* GameBackend::GetMenuOpenCloseSource() {
    UseGameHeapOnce();
    return ReadMenuOpenCloseSource(process_.imageBase);
}

uint32_t GameBackend::GetActorValueIndex(const char* /*name*/) {
    return kActorValueCount;
}

uintptr_t GameBackend::GetImageBase() {
    return process_.imageBase;
}

void* GameBackend::CreateTrampolineNearImage(size_t size) {
    return platform::AllocateExecutableNear(process_.imageBase, size);
}

// What the game's memory is not read for yet: absent.

bool GameBackend::HasDataHandler() {
    return {};
}

std::optional<uint8_t> GameBackend::PluginLoadIndex(const char* /*fileName*/) {
    return {};
}

FormHandle GameBackend::LookupForm(FormId /*id*/) {
    return {};
}

FormId GameBackend::GetFormId(FormHandle /*form*/) {
    return {};
}

FormType GameBackend::GetFormType(FormHandle /*form*/) {
    return {};
}

bool GameBackend::HasKeyword(FormHandle /*form*/, FormHandle /*keyword*/) {
    return {};
}

std::optional<std::string> GameBackend::GetFullName(FormHandle /*form*/) {
    return {};
}

std::optional<std::string> GameBackend::GetModelPath(FormHandle /*form*/) {
    return {};
}

std::optional<MagicItemView> GameBackend::GetMagicItem(FormHandle /*form*/) {
    return {};
}

std::optional<MagicEffectView> GameBackend::GetMagicEffect(FormHandle /*form*/) {
    return {};
}

std::optional<Point3> GameBackend::GetReferencePosition(FormHandle /*reference*/) {
    return {};
}

NodeHandle GameBackend::GetRootNode(FormHandle /*reference*/) {
    return {};
}

NodeHandle GameBackend::FindNode(NodeHandle /*root*/, const char* /*name*/) {
    return {};
}

NodeHandle GameBackend::GetNodeParent(NodeHandle /*node*/) {
    return {};
}

std::optional<std::string> GameBackend::GetNodeName(NodeHandle /*node*/) {
    return {};
}

std::optional<NodeTransform> GameBackend::GetWorldTransform(NodeHandle /*node*/) {
    return {};
}

NodeHandle GameBackend::GetPlayerRigNode(uint32_t /*entry*/) {
    return {};
}

bool GameBackend::IsActor(FormHandle /*reference*/) {
    return {};
}

FormHandle GameBackend::GetActorBase(FormHandle /*actor*/) {
    return {};
}

FormHandle GameBackend::GetRace(FormHandle /*actor*/) {
    return {};
}

FormHandle GameBackend::GetBodyPartData(FormHandle /*race*/) {
    return {};
}

std::optional<BodyPartView> GameBackend::GetBodyPart(FormHandle /*bodyPartData*/,
                                                     uint32_t /*index*/) {
    return {};
}

FormHandle GameBackend::GetEquippedObject(FormHandle /*actor*/, bool /*leftHand*/) {
    return {};
}

FormHandle GameBackend::GetReadySpell(FormHandle /*actor*/, bool /*leftHand*/) {
    return {};
}

bool GameBackend::ExplosionGate(FormHandle /*actor*/, FormHandle /*other*/) {
    return {};
}

std::optional<WeaponView> GameBackend::GetWeapon(FormHandle /*form*/) {
    return {};
}

std::optional<ExplosionView> GameBackend::GetExplosion(FormHandle /*form*/) {
    return {};
}

std::optional<HazardView> GameBackend::GetHazard(FormHandle /*form*/) {
    return {};
}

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

float GameBackend::GetPlayerActorValue(uint32_t /*index*/) {
    return {};
}

bool GameBackend::GetPlayerBlockWanted() {
    return {};
}

bool GameBackend::GetPlayerAnimationVariableBool(const char* /*name*/) {
    return {};
}

bool GameBackend::IsPlayerMounted() {
    return {};
}

std::optional<ProjectileView> GameBackend::GetProjectile(FormHandle /*projectile*/) {
    return {};
}

FormHandle GameBackend::LookupReferenceByHandle(uint32_t /*handle*/) {
    return {};
}

std::optional<BipedSlotView> GameBackend::GetPlayerBipedSlot(uint32_t /*slot*/) {
    return {};
}

PlayerHandsView GameBackend::GetPlayerHandsForImpact() {
    return {};
}

bool GameBackend::PassesArmorQuery(FormHandle /*armor*/) {
    return {};
}

FormHandle GameBackend::GetAnimationEventOwner(const void* /*object*/) {
    return {};
}

FormHandle GameBackend::GetBaseObject(FormHandle /*reference*/) {
    return {};
}

bool GameBackend::IsActivatorObject(FormHandle /*form*/) {
    return {};
}

float GameBackend::GetPlayerActorValueMaximum(uint32_t /*index*/) {
    return {};
}

FormHandle GameBackend::GetPlayerCell() {
    return {};
}

std::vector<FormHandle> GameBackend::GetCellReferences(FormHandle /*cell*/) {
    return {};
}

WaterManagerHandle GameBackend::GetWaterManager() {
    return {};
}

std::vector<WaterObjectView> GameBackend::GetWaterObjects(WaterManagerHandle /*manager*/) {
    return {};
}

bool GameBackend::IsPlayerUnderwater() {
    return {};
}

uint32_t GameBackend::GetPlayerMovementState() {
    return {};
}

std::optional<uint32_t> GameBackend::GetPlayerControllerState() {
    return {};
}

FormHandle GameBackend::GetPlayerFurnitureBase() {
    return {};
}

uint32_t GameBackend::GetPlayerReferenceHandle() {
    return {};
}

ProcessListsHandle GameBackend::GetProcessLists() {
    return {};
}

uint32_t GameBackend::GetActiveVisualEffectCount(ProcessListsHandle /*lists*/) {
    return {};
}

uint32_t GameBackend::ScanActiveVisualEffects(
    ProcessListsHandle /*lists*/, const std::function<void(VisualEffectHandle)>& /*visit*/) {
    return 0;
}

std::optional<VisualEffectView> GameBackend::GetVisualEffect(VisualEffectHandle /*effect*/) {
    return {};
}

bool GameBackend::IsVisualEffectFinished(VisualEffectHandle /*effect*/) {
    return {};
}

std::optional<uint32_t> GameBackend::GetArtObjectType(FormHandle /*art*/) {
    return {};
}

}  // namespace SkyrimVR_Korvane::game
