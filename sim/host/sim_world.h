#pragma once

#include <map>
#include <mutex>
#include <string>

#include "plugin/game_events.h"
#include "plugin/game_host.h"

namespace SkyrimVR_Korvane::sim {

// The simulated game: the data side of the host that the plugin reads. Scenarios and tests build
// it with the setters; the plugin reads it through GameHost from the host's threads and from its
// own monitor threads, so every member is guarded.
class SimWorld final : public GameHost {
public:
    SimWorld();

    void SetGameSetting(const std::string& name, double value);
    void SetIniSetting(const std::string& name, double value);
    void RemoveGameSetting(const std::string& name);
    void RemoveIniSetting(const std::string& name);
    void SetGameFolder(const std::string& folder);
    void SetVRRuntime(VRRuntime* runtime);
    void SetEventSourcesPresent(bool present);

    GameEventSources& EventSources() { return eventSources_; }

    double GetGameSetting(const char* name) override;
    double GetIniSetting(const char* name) override;
    std::string GameFolder() override;
    VRRuntime* GetVRRuntime() override;
    GameEventSources* GetEventSources() override;

private:
    mutable std::mutex lock_;
    std::map<std::string, double> gameSettings_;
    std::map<std::string, double> iniSettings_;
    std::string gameFolder_;
    VRRuntime* vrRuntime_ = nullptr;
    bool eventSourcesPresent_ = true;
    GameEventSources eventSources_;
};

}  // namespace SkyrimVR_Korvane::sim
