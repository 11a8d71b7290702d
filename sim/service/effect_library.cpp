/*
 * Turns JSON into a map from effect names to descriptions: FromFile parses, FromJson checks each
 * entry by reading it, and Put stores it. Only these loading paths check entries; Find and Names
 * just look at the map.
 */
#include "sim/service/effect_library.h"

#include <fstream>
#include <stdexcept>

#include "link/effect_description.h"
#include "link/effect_json.h"

namespace SkyrimVR_Korvane::sim {

EffectLibrary EffectLibrary::FromJson(const nlohmann::json& library) {
    if (!library.is_object()) {
        throw std::runtime_error("an effect library is a JSON object of named descriptions");
    }
    EffectLibrary result;
    for (const auto& [name, description] : library.items()) {
        // The parsed result is discarded: this trial read exists to reject bad entries, and the
        // catch adds the entry's name to the error.
        try {
            (void)ReadEffectDescription(description);
        } catch (const EffectReadError& error) {
            throw std::runtime_error("effect \"" + name + "\": " + error.what());
        }
        result.Put(name, description);
    }
    return result;
}

EffectLibrary EffectLibrary::FromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open the effect library " + path);
    }
    // With exceptions turned off, a syntax error gives a discarded value, which the next check
    // turns into an error naming the path.
    const nlohmann::json library = nlohmann::json::parse(file, nullptr, false);
    if (library.is_discarded()) {
        throw std::runtime_error("the effect library " + path + " is not JSON");
    }
    return FromJson(library);
}

void EffectLibrary::Put(const std::string& name, nlohmann::json description) {
    entries_[name] = std::move(description);
}

// The pointer refers into the map, so it holds until that entry is overwritten or the library is
// destroyed.
const nlohmann::json* EffectLibrary::Find(const std::string& name) const {
    const auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<std::string> EffectLibrary::Names() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_) {
        names.push_back(entry.first);
    }
    return names;
}

}  // namespace SkyrimVR_Korvane::sim
