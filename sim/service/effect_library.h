#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace SkyrimVR_Korvane::sim {

// The effect descriptions that the simulated player service hands out, each under the name a
// client asks for with "seek_by_uuid". Descriptions are kept in the service's own (read) form and
// handed out exactly as stored.
class EffectLibrary {
public:
    // A JSON object whose members map a name to a description in the read form. Throws
    // std::runtime_error naming the first entry that is not such a description.
    static EffectLibrary FromJson(const nlohmann::json& library);
    // Reads a library file of that form; throws std::runtime_error when it cannot.
    static EffectLibrary FromFile(const std::string& path);

    // Files `description` under `name` as it is, unchecked: tests use it for descriptions whose
    // uuid differs from the name, or that are not valid at all.
    void Put(const std::string& name, nlohmann::json description);
    // The description under `name`, or null.
    const nlohmann::json* Find(const std::string& name) const;
    // The names, in ascending byte order.
    std::vector<std::string> Names() const;
    size_t Size() const { return entries_.size(); }

private:
    std::map<std::string, nlohmann::json> entries_;
};

}  // namespace SkyrimVR_Korvane::sim
