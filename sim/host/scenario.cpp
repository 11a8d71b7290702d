/*
 * Turns a scenario's JSON text into a Scenario and later applies its world settings to a SimWorld.
 * LoadScenario reads the file and hands the text to ParseScenario, which checks the nesting,
 * parses, and passes the parts of "setup" to small readers. Each reader gives a value or ends in
 * Fail, which throws a ScenarioError naming the file and the place in it. World and timeline
 * actions are kept as raw JSON. ApplyWorldSetup is the step that touches the disk and the
 * simulated world, so a scenario that is refused has changed neither.
 */
#include "sim/host/scenario.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

// Being noreturn lets readers such as ReadVersion and ReadMode end in a call to this without
// returning a value.
[[noreturn]] void Fail(const std::string& path, const std::string& place,
                       const std::string& message) {
    throw ScenarioError(path + ": " + place + ": " + message);
}

// Makes a misspelt member an error; otherwise its default would be used silently. The first
// unknown member found is the one reported.
void CheckMembers(const json& object, const std::set<std::string>& known, const std::string& path,
                  const std::string& place) {
    for (const auto& [key, value] : object.items()) {
        if (known.count(key) == 0) {
            Fail(path, place, "unknown member \"" + key + "\"");
        }
    }
}

// The fallback is for a missing member only: one that is present but null is refused like any
// other value that is not a boolean.
bool ReadBool(const json& object, const char* key, bool fallback, const std::string& path,
              const std::string& place) {
    if (!object.contains(key)) {
        return fallback;
    }
    if (!object[key].is_boolean()) {
        Fail(path, place + "." + key, "expected true or false");
    }
    return object[key].get<bool>();
}

// Takes a whole number or a string, since JSON has no hexadecimal numbers. Whatever fits neither
// form falls through to the one Fail at the end.
uint32_t ReadVersion(const json& value, const std::string& path, const std::string& place) {
    if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFull) {
        return static_cast<uint32_t>(value.get<uint64_t>());
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        try {
            size_t used = 0;
            // Base 0 lets the prefix choose the base: "0x010400F1" is read as hexadecimal and
            // gives 17039601, while a leading 0 alone means octal, so "010" gives 8.
            const unsigned long parsed = std::stoul(text, &used, 0);
            // stoul stops quietly at the first character it cannot use, so `used` must reach the
            // end: "0x1z" is refused rather than read as 1. Text without a number, or one too
            // large, throws instead and also ends in Fail.
            if (used == text.size() && parsed <= 0xFFFFFFFFul) {
                return static_cast<uint32_t>(parsed);
            }
        } catch (const std::exception&) {
        }
    }
    Fail(path, place, "expected a version number such as \"0x010400F1\"");
}

// Looks a mode up by its name in the scenario. The error message is built from the same map, so a
// name added there is accepted and listed at once.
template <class Mode>
Mode ReadMode(const json& object, const char* key, Mode fallback,
              const std::map<std::string, Mode>& names, const std::string& path,
              const std::string& place) {
    if (!object.contains(key)) {
        return fallback;
    }
    const json& value = object[key];
    if (value.is_string()) {
        const auto found = names.find(value.get<std::string>());
        if (found != names.end()) {
            return found->second;
        }
    }
    // The map is sorted, so the choices come in alphabetical order: for "higgs" they read
    // "absent", "answering", "silent".
    std::string choices;
    for (const auto& [name, mode] : names) {
        choices += (choices.empty() ? "\"" : ", \"") + name + "\"";
    }
    Fail(path, place + "." + key, "expected one of " + choices);
}

// The result tells three cases apart: a name with a number is to be set, a name with an empty
// optional is to be removed, and a name that is not listed is left as it is. ApplyWorldSetup acts
// on that difference.
std::map<std::string, std::optional<double>> ReadSettings(const json& object, const char* key,
                                                          const std::string& path,
                                                          const std::string& place) {
    std::map<std::string, std::optional<double>> settings;
    if (!object.contains(key)) {
        return settings;
    }
    const json& values = object[key];
    if (!values.is_object()) {
        Fail(path, place + "." + key, "expected an object of setting names and numbers");
    }
    for (const auto& [name, value] : values.items()) {
        if (value.is_null()) {
            settings[name] = std::nullopt;
        } else if (value.is_number()) {
            settings[name] = value.get<double>();
        } else if (value.is_boolean()) {
            // Settings are held as doubles, so true becomes 1.0 and false 0.0.
            settings[name] = value.get<bool>() ? 1.0 : 0.0;
        } else {
            Fail(path, place + "." + key + "." + name, "expected a number or null");
        }
    }
    return settings;
}

// "seed" and "sequence" are independent: either, both or neither may be given, and a missing one
// leaves its field in the scenario untouched.
void ReadRandomDraws(const json& draws, Scenario& scenario, const std::string& path) {
    const std::string place = "setup.randomDraws";
    if (!draws.is_object()) {
        Fail(path, place, "expected an object with \"seed\" and/or \"sequence\"");
    }
    CheckMembers(draws, {"seed", "sequence"}, path, place);
    if (draws.contains("seed")) {
        const json& seed = draws["seed"];
        // A negative number is parsed as a signed one and a number with a fraction as a double, so
        // the first test turns both away. The limit is checked at 64 bits before the value is
        // narrowed to 32.
        if (!seed.is_number_unsigned() || seed.get<uint64_t>() > 0xFFFFFFFFull) {
            Fail(path, place + ".seed", "expected a whole number from 0 to 4294967295");
        }
        scenario.drawSeed = seed.get<uint32_t>();
    }
    if (draws.contains("sequence")) {
        const json& sequence = draws["sequence"];
        if (!sequence.is_array()) {
            Fail(path, place + ".sequence", "expected an array of whole numbers");
        }
        for (const json& value : sequence) {
            if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN ||
                value.get<int64_t>() > INT32_MAX) {
                Fail(path, place + ".sequence", "expected an array of whole numbers");
            }
            scenario.drawSequence.push_back(value.get<int32_t>());
        }
    }
}

// A name or value that would change the shape of the settings text it is written into.
bool BreaksIniLine(const std::string& text, bool isName) {
    // A name may not hold characters that end it or start a section or comment. A value is only
    // kept to one line, so it may be empty or contain "=" or ";".
    return text.find_first_of(isName ? "\r\n=[];#" : "\r\n") != std::string::npos ||
           (isName && text.empty());
}

// The player's settings carried inline, as the file's text: one section per member, one
// `key = value` line per member of each.
std::string ReadInlineSettings(const json& settings, const std::string& path) {
    const std::string place = "setup.settings";
    std::string text;
    for (const auto& [section, keys] : settings.items()) {
        // The section's name goes between brackets in the text, so one holding "]" or a line break
        // would end the header early.
        if (!keys.is_object() || BreaksIniLine(section, true)) {
            Fail(path, place + "." + section, "expected a section: an object of keys");
        }
        text += "[" + section + "]\n";
        for (const auto& [key, value] : keys.items()) {
            const std::string at = place + "." + section + "." + key;
            std::string written;
            if (value.is_boolean()) {
                written = value.get<bool>() ? "true" : "false";
            } else if (value.is_number()) {
                // dump gives the number as JSON text, so 0.5 is written as 0.5.
                written = value.dump();
            } else if (value.is_string()) {
                written = value.get<std::string>();
            } else {
                Fail(path, at, "expected a boolean, a number or a string");
            }
            // Without this, a string such as "1\n[Other]" would open a section of its own and move
            // the keys after it there.
            if (BreaksIniLine(key, true) || BreaksIniLine(written, false)) {
                Fail(path, at, "expected a key and a value of one line each");
            }
            // {"A": {"b": true}} becomes the lines "[A]" and "b = true".
            text += key + " = " + written + "\n";
        }
    }
    return text;
}

// Sets either the settings file's path or the inline text, by the type of the member. A named file
// is not opened here, so a wrong path is not noticed at this point.
void ReadSettingsChoice(const json& settings, Scenario& scenario, const std::string& path) {
    if (settings.is_string()) {
        // A file named by the scenario, from the scenario's own folder.
        const std::filesystem::path named = std::filesystem::u8path(settings.get<std::string>());
        // "my.ini" named in runs/a.json becomes runs/my.ini, whatever the working directory is.
        scenario.settingsFile = named.is_absolute()
                                    ? named.string()
                                    : (std::filesystem::path(path).parent_path() / named).string();
    } else if (settings.is_object()) {
        scenario.inlineSettings = ReadInlineSettings(settings, path);
    } else {
        Fail(path, "setup.settings", "expected a settings file's path or an object of sections");
    }
}

// Deeper than any scenario needs; deeper still would only cost stack in whatever copies it.
constexpr size_t kMaxNesting = 64;

// The byte (counted from 1) at which `text` first nests arrays and objects deeper than
// kMaxNesting, or 0 when it never does. Brackets inside strings do not count.
size_t FirstTooDeepByte(const std::string& text) {
    // This scans text that has not been parsed and may not be valid JSON, so it tracks only
    // strings and depth and leaves other errors to the parser.
    size_t depth = 0;
    bool inString = false;
    for (size_t position = 0; position < text.size(); ++position) {
        const char c = text[position];
        if (inString) {
            if (c == '\\') {
                // Without the skip, the quote in \" would seem to end the string, and brackets
                // after it would be counted.
                ++position;  // the escaped character is part of the string
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth 64 is still allowed. For 65 opening brackets in a row, the last is at position
            // 64 and the result is 65.
            if (++depth > kMaxNesting) {
                return position + 1;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for a depth above 0 keeps a stray closing bracket from wrapping the
            // unsigned count round to a huge value.
            --depth;
        }
    }
    return 0;
}

}  // namespace

Scenario ParseScenario(const std::string& text, const std::string& path) {
    // Checked on the raw text, so that a document nested too deep is refused before any JSON value
    // is built from it.
    if (const size_t tooDeep = FirstTooDeepByte(text); tooDeep != 0) {
        Fail(path, "byte " + std::to_string(tooDeep),
             "nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        // parse_error derives from json::exception, so its handler has to come first or the byte
        // position would be lost.
        Fail(path, "byte " + std::to_string(error.byte), "not valid JSON");
    } catch (const json::exception& error) {
        // A number too large for a double (1e400) comes without its place; the library's text
        // names the number.
        std::string reason = error.what();
        // The library's messages start with an identifier in brackets. Cutting after the first "]
        // " leaves the part that is useful to the scenario's writer; a message without it is shown
        // whole.
        const size_t detail = reason.find("] ");
        Fail(path, "top level",
             "not valid JSON: " +
                 (detail == std::string::npos ? reason : reason.substr(detail + 2)));
    }
    if (!document.is_object()) {
        Fail(path, "top level", "expected an object with \"setup\" and \"timeline\"");
    }
    // "description" is accepted but not read here; ScenarioDescription reads it from the file for
    // the report.
    CheckMembers(document, {"setup", "world", "timeline", "description"}, path, "top level");

    Scenario scenario;
    scenario.path = path;
    if (document.contains("setup")) {
        const json& setup = document["setup"];
        const std::string place = "setup";
        if (!setup.is_object()) {
            Fail(path, place, "expected an object");
        }
        CheckMembers(setup,
                     {"runtimeVersion", "scriptExtenderVersion", "editor", "trampolineInterface",
                      "scriptRegistration", "higgs", "vrTools", "vrRuntime", "locationalDamage",
                      "gameSettings", "iniSettings", "randomDraws", "settings"},
                     path, place);
        // A reference into the scenario, so the readers below write straight to it. Each passes
        // the field's present value as its fallback, which keeps the defaults in LoaderSetup
        // alone.
        LoaderSetup& loader = scenario.loader;
        if (setup.contains("runtimeVersion")) {
            loader.runtimeVersion =
                ReadVersion(setup["runtimeVersion"], path, "setup.runtimeVersion");
        }
        if (setup.contains("scriptExtenderVersion")) {
            loader.scriptExtenderVersion =
                ReadVersion(setup["scriptExtenderVersion"], path, "setup.scriptExtenderVersion");
        }
        loader.editor = ReadBool(setup, "editor", loader.editor, path, place);
        loader.offersTrampolineInterface =
            ReadBool(setup, "trampolineInterface", loader.offersTrampolineInterface, path, place);
        loader.acceptsScriptRegistration =
            ReadBool(setup, "scriptRegistration", loader.acceptsScriptRegistration, path, place);
        loader.higgs = ReadMode<HiggsStandIn::Mode>(setup, "higgs", loader.higgs,
                                                    {{"answering", HiggsStandIn::Mode::kAnswering},
                                                     {"silent", HiggsStandIn::Mode::kSilent},
                                                     {"absent", HiggsStandIn::Mode::kAbsent}},
                                                    path, place);
        loader.vrTools =
            ReadMode<VRToolsStandIn::Mode>(setup, "vrTools", loader.vrTools,
                                           {{"withData", VRToolsStandIn::Mode::kWithData},
                                            {"nullData", VRToolsStandIn::Mode::kNullData},
                                            {"otherType", VRToolsStandIn::Mode::kOtherType},
                                            {"absent", VRToolsStandIn::Mode::kAbsent}},
                                           path, place);
        // Here the defaults are given in place: a "setup" that names neither member has a VR
        // runtime and no Locational Damage.
        scenario.world.vrRuntime = ReadBool(setup, "vrRuntime", true, path, place);
        scenario.world.locationalDamage = ReadBool(setup, "locationalDamage", false, path, place);
        scenario.world.gameSettings = ReadSettings(setup, "gameSettings", path, place);
        scenario.world.iniSettings = ReadSettings(setup, "iniSettings", path, place);
        if (setup.contains("randomDraws")) {
            ReadRandomDraws(setup["randomDraws"], scenario, path);
        }
        if (setup.contains("settings")) {
            ReadSettingsChoice(setup["settings"], scenario, path);
        }
    }
    if (document.contains("world")) {
        if (!document["world"].is_array()) {
            Fail(path, "world", "expected an array of world actions");
        }
        scenario.worldActions = document["world"];
    }
    if (document.contains("timeline")) {
        if (!document["timeline"].is_array()) {
            Fail(path, "timeline", "expected an array of actions");
        }
        // Only the outer array is checked; what each action holds is not looked at here. A missing
        // timeline is no error.
        scenario.timeline = document["timeline"];
    }
    return scenario;
}

Scenario LoadScenario(const std::string& path) {
    std::error_code ignored;
    // On Linux a folder can be opened like a file and fails only when read, which would be
    // reported as invalid JSON. A missing path is not a folder and goes on to the open below.
    if (std::filesystem::is_directory(path, ignored)) {
        throw ScenarioError(path + ": is a folder, not a scenario file");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ScenarioError(path + ": cannot be read");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScenario(text.str(), path);
}

void ApplyWorldSetup(const WorldSetup& setup, SimWorld& world, const std::string& gameFolder) {
    for (const auto& [name, value] : setup.gameSettings) {
        if (value) {
            world.SetGameSetting(name, *value);
        } else {
            world.RemoveGameSetting(name);
        }
    }
    for (const auto& [name, value] : setup.iniSettings) {
        if (value) {
            world.SetIniSetting(name, *value);
        } else {
            world.RemoveIniSetting(name);
        }
    }
    if (!gameFolder.empty()) {
        const std::filesystem::path plugins =
            std::filesystem::path(gameFolder) / "Data" / "SKSE" / "Plugins";
        // Makes missing parent folders too and accepts ones that exist. The stream below would not
        // create them, and its failure to open would go unnoticed.
        std::filesystem::create_directories(plugins);
        const std::filesystem::path locationalDamage = plugins / "LocationalDamageSKSEVR.dll";
        if (setup.locationalDamage) {
            std::ofstream(locationalDamage).put('\0');
            // The plug-in's file and its hook at the projectile-hit site come together.
            world.InstallLocationalDamageStandIn();
        } else {
            // A game folder used before may still hold the file; removing one that is not there is
            // no error.
            std::filesystem::remove(locationalDamage);
        }
        std::string folder = gameFolder;
        // The folder is not empty here, so back() is valid. "/tmp/game" is passed on as
        // "/tmp/game/", and a path that already ends in a slash is unchanged.
        if (folder.back() != '/') {
            folder += '/';
        }
        world.SetGameFolder(folder);
    }
}

}  // namespace SkyrimVR_Korvane::sim
