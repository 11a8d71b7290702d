// Misreadings and bad values planted into the simulated game's memory, each played against the
// scenario that reads the field, in memory mode: whatever the backend meets, the process neither
// crashes nor hangs, and a plant that changes what plays is named in the plugin's log by one of
// the backend's "Game memory: " lines. Each run is a child process of its own (on a loopback of
// its own), so one row's fault cannot hide the others; the rows of a scenario run side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/simulated_host_run.h"

namespace SkyrimVR_Korvane {
namespace {

using testing::IsBackendLine;
using testing::WithoutRequestNumbers;
using Lines = std::vector<std::string>;

// The short scenarios that read each group of fields. The monitors' plays are paced by their own
// threads in real time, so that scenario is compared by its distinct plays and lines.
struct ScenarioFile {
    const char* file;
    bool threadsInterleave;
    int secondsAtMost;  // beyond it a run counts as hung
};
const std::map<std::string, ScenarioFile> kScenarios = {
    {"combat", {"combat.json", false, 120}},
    {"projectiles", {"projectiles.json", false, 90}},
    {"equipment", {"equipment_and_actions.json", false, 150}},
    {"monitors", {"monitors.json", true, 180}},
    {"lefthanded", {"left_handed.json", false, 60}},
};

// Every record offset the backend reads (planted 8 and 0x100 away) and the scenario that reads it.
struct Field {
    const char* name;
    const char* scenario;
};
const Field kRecordOffsets[] = {
    {"TESForm::formID", "combat"},
    {"TESForm::formType", "combat"},
    {"TESFullName::fullName", "equipment"},
    {"TESModel::model", "projectiles"},
    {"BGSKeywordForm::keywords", "combat"},
    {"BGSKeywordForm::numKeywords", "combat"},
    {"BGSMenuDisplayObject::menuDispObject", "equipment"},
    {"MagicItem::effects", "combat"},
    {"Effect::baseEffect", "combat"},
    {"EffectSetting::flags", "combat"},
    {"EffectSetting::associatedSkill", "combat"},
    {"EffectSetting::resistVariable", "combat"},
    {"EffectSetting::archetype", "combat"},
    {"EffectSetting::primaryAV", "combat"},
    {"TESRace::bodyPartData", "combat"},
    {"BGSBodyPartData::parts", "combat"},
    {"BGSBodyPart::nodeName", "combat"},
    {"BGSBodyPart::partName", "combat"},
    {"TESObjectWEAP::animationType", "combat"},
    {"BGSExplosion::formEnchanting", "combat"},
    {"BGSExplosion::sound1", "combat"},
    {"BGSExplosion::sound2", "combat"},
    {"BGSExplosion::impactDataSet", "combat"},
    {"BGSExplosion::damage", "combat"},
    {"BGSHazard::spell", "combat"},
    {"BGSHazard::impactDataSet", "combat"},
    {"Projectile::impacts", "projectiles"},
    {"Projectile::shooter", "projectiles"},
    {"Projectile::spell", "projectiles"},
    {"Projectile::castingSource", "projectiles"},
    {"Projectile::weaponSource", "projectiles"},
    {"ImpactData::material", "projectiles"},
    {"ImpactData::damageRootNode", "projectiles"},
    {"BGSMaterialType::havokImpactDataSet", "projectiles"},
    {"TESObjectREFR::objectReference", "monitors"},
    {"TESObjectREFR::location", "monitors"},
    {"TESObjectREFR::parentCell", "monitors"},
    {"TESObjectREFR::loadedData", "monitors"},
    {"TESObjectREFR::extraListPresence", "monitors"},
    {"TESObjectREFR::handleRefObject", "monitors"},
    {"BSHandleRefObject::refCount", "monitors"},
    {"LOADED_REF_DATA::data3D", "monitors"},
    {"Actor::actorValueOwner", "monitors"},
    {"Actor::actorState1", "monitors"},
    {"Actor::currentProcess", "combat"},
    {"Actor::selectedSpells", "equipment"},
    {"Actor::race", "combat"},
    {"Actor::boolFlags", "monitors"},
    {"PlayerCharacterVR::nodes", "monitors"},
    {"AIProcess::middleHigh", "monitors"},
    {"AIProcess::equippedObjects", "combat"},
    {"MiddleHighProcessData::occupiedFurniture", "monitors"},
    {"MiddleHighProcessData::charController", "monitors"},
    {"bhkCharacterController::contextCurrentState", "monitors"},
    {"NiAVObjectVR::name", "combat"},
    {"NiAVObjectVR::parent", "combat"},
    {"NiAVObjectVR::worldRotate", "combat"},
    {"NiAVObjectVR::worldTranslate", "combat"},
    {"TESObjectCELL::references", "monitors"},
    {"BSTScatterTable::capacity", "monitors"},
    {"BSTScatterTable::entries", "monitors"},
    {"BSTArray::data", "combat"},
    {"BSTArray::capacity", "monitors"},
    {"BSTArray::size", "combat"},
    {"TESWaterSystem::waterObjects", "monitors"},
    {"TESWaterObject::multiBounds", "monitors"},
    {"CompleteObjectLocator::signature", "monitors"},
    {"CompleteObjectLocator::typeDescriptor", "monitors"},
    {"BSMultiBoundAABB::center", "monitors"},
    {"BSMultiBoundAABB::size", "monitors"},
    {"ProcessLists::magicEffects", "monitors"},
    {"ProcessLists::magicEffectsLock", "monitors"},
    {"ModelReferenceEffect::effectID", "monitors"},
    {"ModelReferenceEffect::target", "monitors"},
    {"ModelReferenceEffect::aimAtTarget", "monitors"},
    {"ModelReferenceEffect::finished", "monitors"},
    {"ModelReferenceEffect::artObject", "monitors"},
    {"BGSArtObject::artType", "monitors"},
    {"DataHandler::loadedModCount", "lefthanded"},
    {"DataHandler::loadedMods", "lefthanded"},
    {"ModInfo::name", "lefthanded"},
    {"ModInfo::modIndex", "lefthanded"},
    {"TESObjectARMO::bipedObjectSlots", "equipment"},
    {"AlchemyItem::flags", "equipment"},
    {"ActorEquipment::actorState2", "equipment"},
    {"ActorEquipment::biped", "equipment"},
    {"ActorEquipment::animationEventSink", "equipment"},
    {"ActorEquipment::animationGraphHolder", "equipment"},
    {"BipedAnim::objects", "equipment"},
    {"BipedAnim::item", "equipment"},
    {"BipedAnim::partClone", "equipment"},
};

// Every table slot the backend calls (planted one before and one after).
const Field kTableSlots[] = {
    {"MagicItem::GetSpellType", "combat"},
    {"MagicItem::GetCastingType", "combat"},
    {"MagicItem::GetDelivery", "combat"},
    {"BSHandleRefObject::DeleteThis", "monitors"},
    {"ActorValueOwnerSlot::GetActorValue", "monitors"},
    {"ActorValueOwnerSlot::GetPermanentActorValue", "monitors"},
    {"NiSlot::AsNode", "combat"},
    {"NiSlot::GetObjectByName", "combat"},
    {"TESFormSlot::GetPlayable", "equipment"},
    {"IAnimationGraphManagerHolderSlot::GetGraphVariableImpl3", "equipment"},
};

// Every pointer the backend follows and every count it trusts, each given every bad value of its
// kind, as a freed or reused record would hold.
const Field kPointers[] = {
    {"TESObjectREFR::objectReference", "monitors"},
    {"TESObjectREFR::parentCell", "monitors"},
    {"TESObjectREFR::loadedData", "monitors"},
    {"TESObjectREFR::extraListPresence", "monitors"},
    {"LOADED_REF_DATA::data3D", "monitors"},
    {"Actor::actorValueOwner", "monitors"},
    {"Actor::currentProcess", "combat"},
    {"Actor::race", "combat"},
    {"Actor::selectedSpells", "equipment"},
    {"BGSKeywordForm::keywords", "combat"},
    {"MagicItem::effects.BSTArray::data", "combat"},
    {"Effect::baseEffect", "combat"},
    {"TESRace::bodyPartData", "combat"},
    {"BGSBodyPartData::parts", "combat"},
    {"BGSExplosion::formEnchanting", "combat"},
    {"BGSExplosion::impactDataSet", "combat"},
    {"BGSExplosion::sound1", "combat"},
    {"BGSHazard::spell", "combat"},
    {"BGSHazard::impactDataSet", "combat"},
    {"Projectile::impacts", "projectiles"},
    {"Projectile::spell", "projectiles"},
    {"Projectile::weaponSource", "projectiles"},
    {"ImpactData::material", "projectiles"},
    {"ImpactData::damageRootNode", "projectiles"},
    {"BGSMaterialType::havokImpactDataSet", "projectiles"},
    {"NiAVObjectVR::parent", "combat"},
    {"PlayerCharacterVR::nodes", "monitors"},
    {"AIProcess::middleHigh", "monitors"},
    {"AIProcess::equippedObjects", "combat"},
    {"MiddleHighProcessData::charController", "monitors"},
    {"TESObjectCELL::references.BSTScatterTable::entries", "monitors"},
    {"TESWaterSystem::waterObjects.BSTArray::data", "monitors"},
    {"TESWaterObject::multiBounds.BSTArray::data", "monitors"},
    {"ProcessLists::magicEffects.BSTArray::data", "monitors"},
    {"ModelReferenceEffect::artObject", "monitors"},
    {"DataHandler::loadedMods", "lefthanded"},
    {"ActorEquipment::biped", "equipment"},
    {"ActorEquipment::animationGraphHolder", "equipment"},
    {"BipedAnim::item", "equipment"},
};
const Field kCounts[] = {
    {"BGSKeywordForm::numKeywords", "combat"},
    {"MagicItem::effects.BSTArray::size", "combat"},
    {"TESObjectCELL::references.BSTScatterTable::capacity", "monitors"},
    {"TESWaterSystem::waterObjects.BSTArray::size", "monitors"},
    {"TESWaterObject::multiBounds.BSTArray::size", "monitors"},
    {"ProcessLists::magicEffects.BSTArray::size", "monitors"},
    {"DataHandler::loadedModCount", "lefthanded"},
};

// Plants that change what plays but that no cheap check can tell from a true reading, each with
// why, in the game: once the field has moved, the place the backend reads holds what the game has
// beside the field (memory mode writes that neighbour there), and that neighbour is a value the
// field holds too. Both plants of each field (8 and 0x100 away) are meant; they are counted and
// printed, never dropped from the table.
const std::map<std::string, std::string> kFieldsTheBackendCannotName = {
    {"EffectSetting::resistVariable",
     "beside it lies the high half of the effect's associated form pointer, zero for the many "
     "effects without one: actor value 0, which an effect may name"},
    {"BGSBodyPart::nodeName",
     "a body part's names lie side by side (its node, its targets, its hit reaction, its gore "
     "bone), most of them names of the skeleton's nodes: the misread meets another node's name, "
     "which leads to a node of that name"},
    {"BGSBodyPart::partName",
     "a body part's names lie side by side (its node, its targets, its hit reaction, its gore "
     "bone), each one of the game's strings, and a part's name is its record's author's, in no "
     "list of the game's: the misread meets another name, which only fails to be the head's"},
    {"NiAVObjectVR::worldTranslate",
     "just before the position lies the world rotation, floats in [-1, 1], so a misread position "
     "lies near the world's origin: a reference's 3D is held against the reference's position, "
     "which names it away from the origin, but the nodes hits are measured by (the rig's arms "
     "and hands) are pinned to no record's position, and combat's scene stands at the origin"},
    {"TESObjectREFR::extraListPresence",
     "beside the presence bits' pointer lies the list's first extra data: its bytes read as "
     "presence bits, and every pattern of them is a set of extra data the game has"},
    {"Actor::boolFlags",
     "before the flags lies the high half of the race pointer, a small number: each of the 32 "
     "bits is a flag the game has"},
    {"BSMultiBoundAABB::center",
     "before the centre lie the bound's other floats: any float is a box's centre"},
    {"BSMultiBoundAABB::size",
     "before the half-size lies the centre, floats the world has, of a box's size too"},
    {"ModelReferenceEffect::effectID",
     "an effect's identifier is a running number, every value legal, and beside it lie other "
     "numbers of the effect's"},
};

struct Row {
    std::string plant;  // korvane-sim's --plant argument
    std::string scenario;
};

std::vector<Row> RowsFor(const std::string& scenario) {
    std::vector<Row> rows;
    for (const Field& field : kRecordOffsets) {
        if (field.scenario == scenario) {
            rows.push_back({std::string(field.name) + "+0x8", scenario});
            rows.push_back({std::string(field.name) + "+0x100", scenario});
        }
    }
    for (const Field& field : kTableSlots) {
        if (field.scenario == scenario) {
            rows.push_back({std::string(field.name) + "+1", scenario});
            rows.push_back({std::string(field.name) + "-1", scenario});
        }
    }
    for (const Field& field : kPointers) {
        if (field.scenario == scenario) {
            for (const char* value : {"garbage", "unmapped", "small", "noncanonical"}) {
                rows.push_back({std::string(field.name) + "=" + value, scenario});
            }
        }
    }
    for (const Field& field : kCounts) {
        if (field.scenario == scenario) {
            for (const char* value : {"garbage", "huge"}) {
                rows.push_back({std::string(field.name) + "=" + value, scenario});
            }
        }
    }
    return rows;
}

enum class Outcome { kPlayed, kCrashed, kHung, kNoReport };

struct PlantedRun {
    Outcome outcome = Outcome::kNoReport;
    std::string detail;
    Lines requests;
    Lines design;   // the design's own log lines
    Lines backend;  // the backend's "Game memory: " lines
};

// One run of korvane-sim in a process of its own, on a loopback of its own, killed when it
// overruns its scenario's time.
PlantedRun PlayOnce(const ScenarioFile& scenario, const std::string& plant) {
    const std::string home = testing::MakeTemporaryFolder("korvane-plants");
    const std::string report = home + "/report.json";
    std::vector<std::string> arguments{
        "run", std::string(KORVANE_SOURCE_DIR) + "/sim/scenarios/" + scenario.file,
        "--game-layouts", "--report-json", report};
    if (!plant.empty()) {
        arguments.insert(arguments.end(), {"--plant", plant});
    }
    const int code =
        testing::RunSimulatedHost(home, arguments,
                                  {"timeout", "-s", "KILL", std::to_string(scenario.secondsAtMost),
                                   std::string(KORVANE_SOURCE_DIR) + "/scripts/own_loopback"});
    PlantedRun run;
    if (code == 124 || code == 128 + 9) {
        run.outcome = Outcome::kHung;
        return run;
    }
    if (code >= 128) {
        run.outcome = Outcome::kCrashed;
        run.detail = "signal " + std::to_string(code - 128);
        return run;
    }
    const nlohmann::json data = nlohmann::json::parse(testing::ReadFile(report), nullptr, false);
    if (code != 0 || data.is_discarded()) {
        run.detail = "exit " + std::to_string(code) + ": " + testing::ReadFile(home + "/shown.txt");
        return run;
    }
    run.outcome = Outcome::kPlayed;
    run.requests = testing::ReportedRequests(data);
    for (const auto& line : data["log"]) {
        std::string text = testing::WithoutTimeStamp(line["text"].get<std::string>());
        (IsBackendLine(text) ? run.backend : run.design).push_back(std::move(text));
    }
    return run;
}

bool SamePlays(const ScenarioFile& scenario, const PlantedRun& a, const PlantedRun& b) {
    if (!scenario.threadsInterleave) {
        return a.requests == b.requests && a.design == b.design;
    }
    auto distinct = [](const Lines& lines) {
        std::set<std::string> set;
        for (const std::string& line : lines) {
            set.insert(WithoutRequestNumbers(line));
        }
        return set;
    };
    return distinct(a.requests) == distinct(b.requests) && distinct(a.design) == distinct(b.design);
}

// A backend line the unplanted run does not write: what the backend noticed.
bool NamesSomethingNew(const PlantedRun& planted, const PlantedRun& unplanted) {
    return std::any_of(
        planted.backend.begin(), planted.backend.end(), [&](const std::string& line) {
            return std::find(unplanted.backend.begin(), unplanted.backend.end(), line) ==
                   unplanted.backend.end();
        });
}

// How many rows of one scenario play at once: each run mostly waits on its scenario's clock.
constexpr size_t kRunsAtOnce = 12;
// Times a row that would fail is played again before it counts (see the test).
constexpr int kReplays = 2;

class LayoutPlants : public ::testing::TestWithParam<std::string> {};

TEST_P(LayoutPlants, NoPlantCrashesOrHangsAndEveryChangeIsNamed) {
    const ScenarioFile& scenario = kScenarios.at(GetParam());
    const PlantedRun unplanted = PlayOnce(scenario, "");
    ASSERT_EQ(unplanted.outcome, Outcome::kPlayed) << unplanted.detail;
    ASSERT_FALSE(unplanted.requests.empty());

    const std::vector<Row> rows = RowsFor(GetParam());
    std::vector<PlantedRun> runs(rows.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t worker = 0; worker < std::min(kRunsAtOnce, rows.size()); ++worker) {
        workers.emplace_back([&] {
            for (size_t row = next++; row < rows.size(); row = next++) {
                runs[row] = PlayOnce(scenario, rows[row].plant);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }

    // Only a moved field is excused: a bad value is always named.
    const auto excuseFor = [](const std::string& plant) {
        const size_t sign = plant.find_first_of("+-=");
        return plant[sign] == '=' ? kFieldsTheBackendCannotName.end()
                                  : kFieldsTheBackendCannotName.find(plant.substr(0, sign));
    };
    const auto wouldFail = [&](const std::string& plant, const PlantedRun& run,
                               const PlantedRun& reference) {
        if (run.outcome == Outcome::kHung || run.outcome == Outcome::kNoReport) {
            return true;
        }
        return run.outcome == Outcome::kPlayed && !SamePlays(scenario, run, reference) &&
               !NamesSomethingNew(run, reference) &&
               excuseFor(plant) == kFieldsTheBackendCannotName.end();
    };

    size_t crashed = 0, hung = 0, changed = 0, named = 0, unnamedKnown = 0;
    for (size_t row = 0; row < rows.size(); ++row) {
        const std::string& plant = rows[row].plant;
        PlantedRun run = runs[row];
        PlantedRun reference = unplanted;
        // On a loaded machine the plugin's threads interleave differently from run to run and a
        // run may overrun its time: a row that would fail is played again beside a fresh
        // unplanted run, and only what persists counts. A misreading parts every replay alike.
        for (int replay = 0; replay < kReplays && wouldFail(plant, run, reference); ++replay) {
            run = PlayOnce(scenario, plant);
            reference = PlayOnce(scenario, "");
        }
        EXPECT_NE(run.outcome, Outcome::kCrashed) << plant << ": " << run.detail;
        EXPECT_NE(run.outcome, Outcome::kHung) << plant;
        EXPECT_NE(run.outcome, Outcome::kNoReport) << plant << ": " << run.detail;
        crashed += run.outcome == Outcome::kCrashed;
        hung += run.outcome == Outcome::kHung;
        if (run.outcome != Outcome::kPlayed || SamePlays(scenario, run, reference)) {
            continue;
        }
        ++changed;
        const bool isNamed = NamesSomethingNew(run, reference);
        named += isNamed;
        const auto excuse = excuseFor(plant);
        if (excuse != kFieldsTheBackendCannotName.end()) {
            if (!isNamed) {
                ++unnamedKnown;
                std::cout << "[plants] unnamed, listed: " << plant << ": " << excuse->second
                          << "\n";
            }
            continue;
        }
        EXPECT_TRUE(isNamed) << plant << " changes what " << scenario.file
                             << " plays with no \"Game memory: \" line naming it";
    }
    std::cout << "[plants] " << scenario.file << ": " << rows.size() << " plants, " << crashed
              << " crash, " << hung << " hang, " << changed << " change what plays, " << named
              << " of those named in the log, " << unnamedKnown
              << " listed as beyond the backend's notice\n";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LayoutPlants,
                         ::testing::Values("combat", "projectiles", "equipment", "monitors",
                                           "lefthanded"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace SkyrimVR_Korvane
