/*
 * Holds the simulated game's settings, folder, VR runtime and event sources, and switches on the
 * copy of the world laid out in the fake game image. Setters and getters meet in members guarded
 * by lock_, so a test can change the world while plugin threads read it. Each settings change goes
 * to two stores, the maps read here and the laid-out settings. Calls that run other code, such as
 * the memory writer or menu sinks, are made without holding lock_, because that code takes the
 * lock itself.
 */
#include "sim/host/sim_world.h"

#include "sim/host/plugin_stand_ins.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// Returned for an absent setting, so a setting that really holds -1 cannot be told from a missing
// one.
constexpr double kMissingSetting = -1.0;

// Takes no lock; the caller holds lock_ while the map is searched.
double Lookup(const std::map<std::string, double>& settings, const char* name) {
    const auto found = settings.find(name);
    return found == settings.end() ? kMissingSetting : found->second;
}

}  // namespace

// ReferenceRecord normally needs lock_ held; here no other thread can know the object yet, so no
// guard is taken.
SimWorld::SimWorld() {
    // The game's own defaults for the settings the plugin reads.
    gameSettings_["fActorSwimBreathBase"] = 10.0;
    iniSettings_["bLeftHandedMode:VRInput"] = 0.0;
    laidOutSettings_.SetGameSetting("fActorSwimBreathBase", 10.0);
    laidOutSettings_.SetIniSetting("bLeftHandedMode:VRInput", 0.0);
    // The player exists from the start; its 3D loads when a scenario places it.
    ReferenceRecord(kPlayerFormId, FormType::kActor);
}

// No guard here: the writer takes lock_ itself, and std::mutex is not recursive, so holding it
// across Write would deadlock. A second call keeps the existing writer and lays the world out
// again.
void SimWorld::EnableGameMemory() {
    if (!memoryWriter_) {
        memoryWriter_ = std::make_unique<WorldMemoryWriter>(*this, Image());
    }
    memoryWriter_->Write();
}

void SimWorld::RefreshGameMemory() {
    if (memoryWriter_) {
        memoryWriter_->Write();
    }
}

WorldMemoryWriter* SimWorld::GameMemory() {
    return memoryWriter_.get();
}

// Outside memory mode the handle passes through unchanged, and null stays null in both modes.
FormHandle SimWorld::AsGameHandsIt(FormHandle form) {
    if (!memoryWriter_ || form == nullptr) {
        return form;
    }
    return static_cast<FormHandle>(memoryWriter_->RecordOf(form));
}

// Both stores change under one lock; updating only one would make the map and the laid-out
// settings disagree.
void SimWorld::SetGameSetting(const std::string& name, double value) {
    std::lock_guard<std::mutex> guard(lock_);
    gameSettings_[name] = value;
    laidOutSettings_.SetGameSetting(name, value);
}

void SimWorld::SetIniSetting(const std::string& name, double value) {
    std::lock_guard<std::mutex> guard(lock_);
    iniSettings_[name] = value;
    laidOutSettings_.SetIniSetting(name, value);
}

// Later reads give -1 until the setting is set again.
void SimWorld::RemoveGameSetting(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    gameSettings_.erase(name);
    laidOutSettings_.RemoveGameSetting(name);
}

void SimWorld::RemoveIniSetting(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    iniSettings_.erase(name);
    laidOutSettings_.RemoveIniSetting(name);
}

void SimWorld::SetGameFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_);
    gameFolder_ = folder;
}

void SimWorld::SetVRRuntime(VRRuntimeStandIn* runtime) {
    std::lock_guard<std::mutex> guard(lock_);
    vrRuntime_ = runtime;
}

void SimWorld::SetEventSourcesPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock_);
    eventSourcesPresent_ = present;
}

double SimWorld::GetGameSetting(const char* name) {
    std::lock_guard<std::mutex> guard(lock_);
    return Lookup(gameSettings_, name);
}

double SimWorld::GetIniSetting(const char* name) {
    std::lock_guard<std::mutex> guard(lock_);
    return Lookup(iniSettings_, name);
}

std::string SimWorld::GameFolder() {
    std::lock_guard<std::mutex> guard(lock_);
    return gameFolder_;
}

const VRRuntimeEntries* SimWorld::GetVRRuntime() {
    std::lock_guard<std::mutex> guard(lock_);
    // The pointer only decides whether a runtime is found; the entry table is static and the same
    // for any attached runtime.
    return vrRuntime_ != nullptr ? &VRRuntimeStandIn::Entries() : nullptr;
}

GameEventSources* SimWorld::GetEventSources() {
    std::lock_guard<std::mutex> guard(lock_);
    // Points at the member itself, so a pointer handed out earlier sees the sources that
    // PlaceEventSources writes later.
    return eventSourcesPresent_ ? &eventSources_ : nullptr;
}

// Affects only what GetMenuOpenCloseSource returns; OpenMenu and CloseMenu still raise their
// events while the manager is absent.
void SimWorld::SetMenuManagerPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock_);
    menuManagerPresent_ = present;
}

// The menu source must not be null, since OpenMenu and CloseMenu dereference it unchecked.
void SimWorld::PlaceEventSources(const GameEventSources& sources,
                                 EventSource<MenuOpenCloseEvent>* menus) {
    std::lock_guard<std::mutex> guard(lock_);
    eventSources_ = sources;
    menuSource_ = menus;
}

// The world's lock is not held while the sinks run: they read the world back. The name lives in
// the caller's string for the whole call, as a fixed string lives in the game's pool.
void SimWorld::OpenMenu(const std::string& name) {
    RaiseEvent(*menuSource_, MenuOpenCloseEvent{name.c_str(), true});
}

void SimWorld::CloseMenu(const std::string& name) {
    RaiseEvent(*menuSource_, MenuOpenCloseEvent{name.c_str(), false});
}

EventSource<MenuOpenCloseEvent>* SimWorld::GetMenuOpenCloseSource() {
    std::lock_guard<std::mutex> guard(lock_);
    return menuManagerPresent_ ? menuSource_ : nullptr;
}

}  // namespace SkyrimVR_Korvane::sim
