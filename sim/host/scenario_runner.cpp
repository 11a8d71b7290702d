/*
 * Plays one scenario from start to end: the whole of it is checked against a scratch world, then a
 * player service, a simulated world and a loader are built, the plugin is started, and the
 * timeline is played one action at a time. Each action goes through Classify, which names its kind
 * and applies world actions to the scratch world, and then to PlayAction or the recorder's wait.
 * Service requests arrive on another thread, so printing and drawing share the lock in Console.
 * The waiting functions hold the run back until the plugin has taken in the service's answers.
 * Reports, when asked for, are built last.
 */
#include "sim/host/scenario_runner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "host/loader_interface.h"
#include "link/effect_playback.h"
#include "plugin/script_functions.h"
#include "runtime/diagnostic_log.h"
#include "runtime/log_text.h"
#include "runtime/platform.h"
#include "runtime/player_settings.h"
#include "sim/host/link_pass_watch.h"
#include "sim/host/plugin_log_reader.h"
#include "sim/host/plugin_stand_ins.h"
#include "sim/host/run_recorder.h"
#include "sim/host/scenario_draws.h"
#include "sim/host/sim_loader.h"
#include "sim/host/sim_world.h"
#include "sim/host/world_actions.h"
#include "sim/service/effect_library.h"
#include "sim/service/player_service.h"
#include "sim/service/scenario_report.h"
#include "sim/service/vest_drawing.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// After the timeline: effects still arriving keep the run open this long after the last one.
constexpr milliseconds kSettlePause{400};
// An upper bound for a run whose effects keep coming: with a request every 300 ms the pause of 400
// ms is not reached, and the polling ends at 3000 ms. The same value is then given afresh to the
// wait for the plugin to read the answers.
constexpr milliseconds kSettleLimit{3000};
// A plain sleep, because requests sent to an external service do not pass through the
// PlayerService object here and cannot be counted.
constexpr milliseconds kExternalServiceStartup{2500};

// The kind selects the branch in PlayAction. kWorld stands for whatever ApplyWorldAction accepted,
// so new world actions need no entry here.
enum class TimelineAction { kPlayShock, kStopShock, kWait, kSay, kWorld, kNextDraws };

// Builds messages such as "a.json: timeline[3].ms: expected a number (wrong type)". Being
// noreturn, it can end a switch case or a function that returns a value without a return after it.
[[noreturn]] void Fail(const Scenario& scenario, const std::string& place,
                       const std::string& message) {
    throw ScenarioError(scenario.path + ": " + place + ": " + message);
}

// The fallback covers a missing member and nothing else: a member that is present with the wrong
// type, null included, is still refused.
double NumberMember(const Scenario& scenario, const json& action, const char* key,
                    const std::string& place, std::optional<double> fallback = std::nullopt) {
    if (!action.contains(key)) {
        if (fallback) {
            return *fallback;
        }
        Fail(scenario, place, std::string("missing number \"") + key + "\"");
    }
    if (!action[key].is_number()) {
        Fail(scenario, place + "." + key, "expected a number (wrong type)");
    }
    return action[key].get<double>();
}

// An empty text passes; a missing member or another type does not.
std::string TextMember(const Scenario& scenario, const json& action, const char* key,
                       const std::string& place) {
    if (!action.contains(key)) {
        Fail(scenario, place, std::string("missing text \"") + key + "\"");
    }
    if (!action[key].is_string()) {
        Fail(scenario, place + "." + key, "expected a text (wrong type)");
    }
    return action[key].get<std::string>();
}

// Checks and converts in one go, so a bad value anywhere refuses the whole list. An empty array is
// valid and gives no draws.
std::vector<int32_t> DrawValues(const Scenario& scenario, const json& action,
                                const std::string& place) {
    std::vector<int32_t> values;
    if (!action.contains("values") || !action["values"].is_array()) {
        Fail(scenario, place, "missing array \"values\"");
    }
    for (const json& value : action["values"]) {
        // The range is tested on the 64-bit value, before narrowing: 2147483648 is refused instead
        // of turning into a negative draw. A value written as 1.0 is refused too, since JSON
        // parsing stores it as a floating-point number.
        if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN ||
            value.get<int64_t>() > INT32_MAX) {
            Fail(scenario, place + ".values", "expected whole numbers");
        }
        values.push_back(value.get<int32_t>());
    }
    return values;
}

// Returns the kind of an action after checking its members, which lets PlayAction read them
// without checks of its own. A world action is checked by applying it to scratchWorld, so this
// call changes that world: go through the timeline in order, once for each scratch world, or later
// actions are judged against the wrong state.
TimelineAction Classify(const Scenario& scenario, const json& action, const std::string& place,
                        SimWorld& scratchWorld) {
    if (!action.is_object() || !action.contains("action") || !action["action"].is_string()) {
        Fail(scenario, place, "expected an object with an \"action\" text");
    }
    const std::string kind = action["action"].get<std::string>();
    // The timeline's own actions and their members; a member none of them has is refused.
    static const std::map<std::string, std::set<std::string>> kTimelineMembers = {
        {"PlayShock", {"name", "angle", "vertical", "extraValue", "extraFlag"}},
        {"StopShock", {"name"}},
        {"wait", {"ms"}},
        {"say", {"text"}},
        {"nextDraws", {"values"}},
    };
    // A misspelt member is reported here instead of being ignored: {"action": "wait", "ms": 5,
    // "mss": 9} fails on "mss". Kinds missing from the table skip this check, and their members
    // are left to ApplyWorldAction.
    if (const auto own = kTimelineMembers.find(kind); own != kTimelineMembers.end()) {
        for (const auto& [member, value] : action.items()) {
            if (member != "action" && own->second.count(member) == 0) {
                Fail(scenario, place, kind + ": unknown member \"" + member + "\"");
            }
        }
    }
    if (kind == "PlayShock") {
        TextMember(scenario, action, "name", place);
        NumberMember(scenario, action, "angle", place);
        NumberMember(scenario, action, "vertical", place);
        // Called for its type check; the value is dropped. Without it a text in extraValue would
        // pass here and throw a JSON error in the middle of the run.
        NumberMember(scenario, action, "extraValue", place, 0.0);
        if (action.contains("extraFlag") && !action["extraFlag"].is_boolean()) {
            Fail(scenario, place + ".extraFlag", "expected true or false");
        }
        return TimelineAction::kPlayShock;
    }
    if (kind == "StopShock") {
        TextMember(scenario, action, "name", place);
        return TimelineAction::kStopShock;
    }
    if (kind == "wait") {
        // Fractions are accepted and cut off when played, so 1.5 waits 1 ms. The upper bound is
        // one hour.
        const double ms = NumberMember(scenario, action, "ms", place);
        if (ms < 0 || ms > 3600000) {
            Fail(scenario, place + ".ms", "expected 0 to 3600000 milliseconds");
        }
        return TimelineAction::kWait;
    }
    if (kind == "say") {
        TextMember(scenario, action, "text", place);
        return TimelineAction::kSay;
    }
    if (kind == "nextDraws") {
        // The values are thrown away here and read again by PlayAction; this call is made for its
        // errors.
        DrawValues(scenario, action, place);
        return TimelineAction::kNextDraws;
    }
    std::string error;
    // Reached by kinds that are not the timeline's own. kNotMine leaves the switch for the
    // "unknown action" message, while kMalformed reports the text that ApplyWorldAction put in
    // error.
    switch (ApplyWorldAction(action, scratchWorld, error)) {
        case WorldActionResult::kApplied:
            return TimelineAction::kWorld;
        case WorldActionResult::kMalformed:
            Fail(scenario, place, error);
        case WorldActionResult::kNotMine:
            break;
    }
    Fail(scenario, place, "unknown action \"" + kind + "\"");
}

// Everything printed during a run goes through here: the service draws from its own thread.
// Whatever is not a drawing first ends the drawer's run of identical plays, so that a run's
// closing line stands under its grid, before the next caption or world action.
class Console {
public:
    Console(std::ostream& out) : out_(out) {}
    // The lock is held while print runs, and std::mutex is not recursive: a print function that
    // calls Write, Draw or SetDrawer on the same console would deadlock.
    template <class Print>
    void Write(Print print) {
        std::lock_guard<std::mutex> guard(lock_);
        if (drawer_ != nullptr) {
            drawer_->EndRun();
        }
        print(out_);
        // Flushed after each piece, so the output up to that point is visible while the run sleeps
        // or if the process ends early.
        out_.flush();
    }
    // Called from the service's request observer. Without a drawer the request is dropped
    // silently.
    void Draw(const ReceivedRequest& request) {
        std::lock_guard<std::mutex> guard(lock_);
        if (drawer_ != nullptr) {
            drawer_->Draw(request);
        }
    }
    void SetDrawer(VestDrawer* drawer) {
        std::lock_guard<std::mutex> guard(lock_);
        drawer_ = drawer;
    }

private:
    // Guards the stream as well as the drawer pointer. The drawer writes to the same stream, so
    // its grids must be drawn under this lock or they would mix with other lines.
    std::mutex lock_;
    std::ostream& out_;
    // Not owned. It stays null when an external service is used, and then Write has no run to end.
    VestDrawer* drawer_ = nullptr;
};

// Counts from the whole list of requests the service holds, not from those since an earlier call.
size_t CountMethod(const PlayerService& service, const std::string& method) {
    size_t count = 0;
    for (const ReceivedRequest& request : service.Requests()) {
        count += request.method == method ? 1 : 0;
    }
    return count;
}

// Waits until the plugin holds every answer the service has sent it: the answers are written, a
// ping sent after them is answered (the link thread has read them), and the thread has run a whole
// pass since (it has handed them to the cache). The run waits for what the plugin did, not for a
// time a loaded machine may overrun.
bool WaitUntilThePluginHasReadTheAnswers(PlayerService& service, LinkPassWatch& link,
                                         milliseconds timeout) {
    // The order matters and && keeps it: the ping proves something only once the answers are
    // written, and the pass must begin after the pongs. Each step gets the full timeout, so 3000
    // ms here can add up to about 9000 ms.
    return service.WaitUntilSent(timeout) && service.PingAndWaitForPongs(timeout) &&
           link.WaitForAPassBegunAfterNow(timeout);
}

// Waits until the service has answered the plugin's registration and every seek request it
// causes (one for each name the plugin fetches at start), then until the plugin has read the
// answers.
bool WaitForStartupAnswers(PlayerService& service, LinkPassWatch& link, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Counts requests by method, not by effect name. The count is taken again before the deadline
    // is looked at, so a last request that arrives just before the time runs out still counts.
    while (CountMethod(service, "seek_by_uuid") < std::size(kFetchedEffectNames)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Asks for one request more than are held now, so it wakes on the next arrival of any
        // method, and the loop then decides whether that was enough. The time passed is what
        // remains of the shared deadline, not the full timeout.
        service.WaitForRequests(service.Requests().size() + 1,
                                std::chrono::duration_cast<milliseconds>(deadline - now));
    }
    return WaitUntilThePluginHasReadTheAnswers(service, link, timeout);
}

// Waits until requests stop arriving, then until the plugin holds the service's answers to them:
// what the plugin makes of the last answers (a description kept, an unreadable answer dropped)
// belongs to the run, whatever the machine's load.
void WaitForEffectsToSettle(PlayerService& service, LinkPassWatch& link) {
    const auto limit = std::chrono::steady_clock::now() + kSettleLimit;
    size_t seen = service.Requests().size();
    auto lastChange = std::chrono::steady_clock::now();
    // Polls every 50 ms and restarts the pause at each change: if the last request is seen at 1000
    // ms, the loop ends at about 1400 ms.
    while (std::chrono::steady_clock::now() < limit &&
           std::chrono::steady_clock::now() - lastChange < kSettlePause) {
        std::this_thread::sleep_for(milliseconds(50));
        const size_t now = service.Requests().size();
        if (now != seen) {
            seen = now;
            lastChange = std::chrono::steady_clock::now();
        }
    }
    // The result is ignored on purpose of the flow: a timeout here does not fail the run, and what
    // was received is still reported.
    WaitUntilThePluginHasReadTheAnswers(service, link, kSettleLimit);
}

// The plugin's diagnostic log, where the plugin in this process writes it.
std::string LogPath() {
    return DiagnosticLogPath();
}

std::string InterfaceName(uint32_t id) {
    switch (id) {
        case kInterfaceScript:
            return "2 (script registry)";
        case kInterfaceMessaging:
            return "5 (messaging)";
        case kInterfaceTrampoline:
            return "7 (trampoline pools)";
        case kInterfaceGameHost:
            return "game data";
        case kInterfaceRuntime:
            return "scenario runtime";
        case kInterfaceProcessImage:
            return "game process";
        case kInterfaceSettingsFile:
            return "settings file";
        default:
            // An id without a name here is shown as its decimal number.
            return std::to_string(id);
    }
}

// Prints what is known even when loading failed: the plugin's answer and the interfaces come
// first, then the load error ends the block, since listeners, callbacks and script functions are
// listed for a started plugin.
void ShowStartup(Console& console, SimLoader& loader, bool started) {
    console.Write([&](std::ostream& out) {
        out << "== Plugin answered: "
            << (loader.Info().name != nullptr ? loader.Info().name : "(no name)") << ", version 0x"
            << std::hex << loader.Info().version << std::dec << "\n== Interfaces it took:";
        // What the host handed over: in memory mode the plugin asks for the game data and is
        // refused, as in the real game.
        const std::vector<uint32_t> given = loader.InterfacesGiven();
        for (uint32_t id : given) {
            out << " [" << InterfaceName(id) << "]";
        }
        bool refusedOne = false;
        for (uint32_t id : loader.InterfacesQueried()) {
            // An interface that was queried but not given is listed as refused, and refusedOne
            // prints the heading once. Given 2 and 5, queried 2, 5 and 7, the line ends "; asked
            // for, not offered: [7 (trampoline pools)]".
            if (std::find(given.begin(), given.end(), id) == given.end()) {
                out << (refusedOne ? "" : "; asked for, not offered:") << " [" << InterfaceName(id)
                    << "]";
                refusedOne = true;
            }
        }
        out << "\n";
        if (!started) {
            out << "== The plugin was not loaded: " << loader.LoadError() << "\n";
            return;
        }
        out << "== Listening to:";
        for (const std::string& sender : loader.ListenedSenders()) {
            out << " " << sender;
        }
        // The two callback comparisons are added as 0 or 1, so the SkyrimVRTools figure is 0, 1 or
        // 2.
        out << "\n== HIGGS callbacks registered: " << loader.Higgs().RegistrationCount()
            << ", SkyrimVRTools callbacks: "
            << (loader.VRTools().buttonCallback() != nullptr) +
                   (loader.VRTools().pulseCallback() != nullptr)
            << "\n== Script functions:";
        for (const auto& registration : loader.Scripts().Registrations()) {
            out << " " << registration.className << "." << registration.functionName;
        }
        out << "\n";
    });
}

// fromLine is a zero-based index, so a line count taken earlier can be passed to show what was
// added since. An index at or past the end prints the heading alone. The log is read before the
// console is locked.
void ShowLog(Console& console, size_t fromLine, const char* heading) {
    const PluginLogLines log = ReadPluginLog(LogPath());
    console.Write([&](std::ostream& out) {
        out << heading << " (" << LogPath() << "):\n";
        if (!log.problem.empty()) {
            out << "   (the log cannot be read: " << log.problem << ")\n";
        }
        for (size_t number = fromLine; number < log.lines.size(); ++number) {
            out << "   " << log.lines[number] << "\n";
        }
    });
}

// Reads the whole log again at each call. Callers subtract two counts to tell how many lines a
// stage added.
size_t LogLineCount() {
    return ReadPluginLog(LogPath()).lines.size();
}

// Expects an action that Classify has accepted and the kind it returned: the typed reads below
// would throw on a missing or wrong member.
void PlayAction(const json& action, TimelineAction kind, SimLoader& loader, SimWorld& world,
                DrawScriptRuntime& draws, Console& console) {
    switch (kind) {
        case TimelineAction::kPlayShock: {
            const std::string name = action["name"].get<std::string>();
            const float angle = action["angle"].get<float>();
            const float vertical = action["vertical"].get<float>();
            const float extraValue = action.value("extraValue", 0.0f);
            const bool extraFlag = action.value("extraFlag", false);
            // The caption is printed before the script call, so that anything the call causes to
            // be drawn stands below it. It shows the three main arguments; extraValue and
            // extraFlag are passed on but not printed.
            console.Write([&](std::ostream& out) {
                out << "-- script: PlayShock(\"" << EscapeControlCharacters(name) << "\", " << angle
                    << ", " << vertical << ")\n";
            });
            // The arguments are passed by position, in the order name, angle, vertical,
            // extraValue, extraFlag. A missing function is noted in the output and the timeline
            // goes on.
            if (!loader.Scripts().Call(kPlayShockClass, "PlayShock",
                                       {name, angle, vertical, extraValue, extraFlag})) {
                console.Write([](std::ostream& out) {
                    out << "   (no such script function is registered)\n";
                });
            }
            break;
        }
        case TimelineAction::kStopShock: {
            const std::string name = action["name"].get<std::string>();
            console.Write([&](std::ostream& out) {
                out << "-- script: StopShock(\"" << EscapeControlCharacters(name) << "\")\n";
            });
            loader.Scripts().Call(kStopShockClass, "StopShock", {name});
            break;
        }
        case TimelineAction::kWait:
            // Used in runs without a recorder; with one, RunScenario gives the wait to the
            // recorder instead.
            std::this_thread::sleep_for(milliseconds(action["ms"].get<int64_t>()));
            break;
        case TimelineAction::kSay:
            console.Write([&](std::ostream& out) {
                out << "\n== " << EscapeControlCharacters(action["text"].get<std::string>())
                    << "\n";
            });
            break;
        case TimelineAction::kNextDraws: {
            std::vector<int32_t> values;
            for (const json& value : action["values"]) {
                values.push_back(value.get<int32_t>());
            }
            // Added behind scripted values not yet drawn, so two of these actions in a row queue
            // up and the second does not replace the first.
            draws.ScriptDraws(values);
            break;
        }
        case TimelineAction::kWorld: {
            // Shown first: what it makes the plugin play may reach the service (and be drawn)
            // before the action returns, as a paced pulse series does.
            console.Write([&](std::ostream& out) { out << "-- world: " << action.dump() << "\n"; });
            std::string error;
            // The result is not looked at, because Classify has just applied the same action to
            // the scratch world and would have thrown on a refusal.
            ApplyWorldAction(action, world, error);
            break;
        }
    }
}

// Writes the run's report page and its data where the options ask; false when one cannot be
// written.
bool WriteReports(const Scenario& scenario, const RunOptions& options, RunRecorder& recorder,
                  const PlayerService& service, const EffectLibrary& library, const json& settings,
                  Console& console) {
    RunRecord run = recorder.Finish(scenario.path, service.Requests(), !options.externalService);
    // The recorder is not given the settings, so they are put into the record here, before the
    // report data is built from it.
    run.settings = settings;
    const json data = BuildReportData(run, library);
    bool written = true;
    auto write = [&](const std::string& path, const std::string& text, const char* what) {
        std::string error;
        // The file is written before the result is combined with written, so a failed first report
        // does not keep the second from being tried.
        const bool ok = WriteReportFile(path, text, &error);
        written = written && ok;
        console.Write([&](std::ostream& out) {
            if (ok) {
                out << "== Wrote the " << what << " to " << path << " (" << data["effects"].size()
                    << " effects, " << text.size() << " bytes)\n";
            } else {
                out << "korvane-sim: cannot write the " << what << " to " << path << ": " << error
                    << "\n";
            }
        });
    };
    if (!options.reportPath.empty()) {
        write(options.reportPath, ReportPage(data), "report");
    }
    // The replace handler turns invalid UTF-8 into replacement characters; the default handler
    // would throw and leave no data file.
    if (!options.reportJsonPath.empty()) {
        write(options.reportJsonPath, data.dump(1, ' ', false, json::error_handler_t::replace),
              "report data");
    }
    return written;
}

}  // namespace

// World actions go first and the timeline continues on the same scratch world, because a timeline
// action may refer to something placed earlier. The first problem throws a ScenarioError.
void ValidateScenarioActions(const Scenario& scenario) {
    SimWorld scratch;
    for (size_t i = 0; i < scenario.worldActions.size(); ++i) {
        const std::string place = "world[" + std::to_string(i) + "]";
        std::string error;
        switch (ApplyWorldAction(scenario.worldActions[i], scratch, error)) {
            case WorldActionResult::kApplied:
                break;
            case WorldActionResult::kMalformed:
                Fail(scenario, place, error);
            case WorldActionResult::kNotMine:
                // Timeline actions such as "wait" or "say" end up here when they are listed under
                // "world".
                Fail(scenario, place, "not a world action");
        }
    }
    for (size_t i = 0; i < scenario.timeline.size(); ++i) {
        Classify(scenario, scenario.timeline[i], "timeline[" + std::to_string(i) + "]", scratch);
    }
}

// Returns 1 when the service cannot listen or a requested report cannot be written, and 0
// otherwise, even when the plugin did not load. A faulty scenario throws before the service or the
// plugin is started.
int RunScenario(const Scenario& scenario, const RunOptions& options) {
    ValidateScenarioActions(scenario);
    Console console(*options.out);

    EffectLibrary library;
    if (!options.libraryPath.empty()) {
        library = EffectLibrary::FromFile(options.libraryPath);
    }
    // Declared before the service, so it is destroyed after it: the request observer reaches the
    // drawer through the console.
    VestDrawer drawer(library, *options.out, options.colour);
    PlayerService service(library);
    if (!options.externalService) {
        console.SetDrawer(&drawer);
        // Set, like the drawer, before Start, so that the first requests are drawn too.
        service.SetRequestObserver([&](const ReceivedRequest& request) { console.Draw(request); });
        std::string error;
        if (!service.Start(options.servicePort, &error)) {
            console.Write([&](std::ostream& out) {
                out << "korvane-sim: the player service cannot listen on 127.0.0.1:"
                    << options.servicePort << " (" << error
                    << "); is another one running? Then use --external-service.\n";
            });
            return 1;
        }
        console.Write([&](std::ostream& out) {
            out << "== Player service listening on " << service.Url() << " with " << library.Size()
                << " effects\n";
        });
    }

    // The process id keeps runs going on at the same time out of each other's folder, which is
    // deleted after start-up.
    const std::string gameFolder = (std::filesystem::temp_directory_path() /
                                    ("korvane-sim-game-" + std::to_string(platform::ProcessId())))
                                       .string();
    // Never freed: the plugin's monitor threads read the world until the process ends, as they
    // read the game's.
    SimWorld& world = *new SimWorld();
    VRRuntimeStandIn vrRuntime(true);
    if (scenario.world.vrRuntime) {
        world.SetVRRuntime(&vrRuntime);
    }
    // The setup is applied before the world actions, so an action that touches the same state has
    // the last word.
    ApplyWorldSetup(scenario.world, world, gameFolder);
    for (const json& action : scenario.worldActions) {
        std::string error;
        ApplyWorldAction(action, world, error);
    }
    // The plugin draws through this runtime for the rest of the process: never destroyed.
    DrawScriptRuntime& draws = *new DrawScriptRuntime();
    if (scenario.drawSeed) {
        draws.Seed(*scenario.drawSeed);
    }
    draws.ScriptDraws(scenario.drawSequence);
    // The loader is handed this watch, built around draws, so that the run can wait for passes of
    // the link thread. It is left allocated for the same reason as draws.
    LinkPassWatch& link = *new LinkPassWatch(draws);
    // A copy, because the scenario is const while the runtime, the layouts and the settings file
    // belong to this run.
    LoaderSetup loaderSetup = scenario.loader;
    loaderSetup.runtime = &link;
    loaderSetup.gameLayouts = options.gameLayouts;
    // The player's settings: the command line's file, else the scenario's (its inline text laid
    // out as a file in the game folder), else the file beside the plugin, as in the game.
    std::string settingsShownAs;
    if (!options.settingsPath.empty()) {
        loaderSetup.settingsFile = settingsShownAs = options.settingsPath;
    } else if (!scenario.settingsFile.empty()) {
        loaderSetup.settingsFile = settingsShownAs = scenario.settingsFile;
    } else if (scenario.inlineSettings) {
        loaderSetup.settingsFile = platform::JoinPath({gameFolder, kSettingsFileName});
        settingsShownAs = "(inline in the scenario)";
        platform::CreateFolders(gameFolder);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the loader starts the plugin. Binary mode keeps the line endings as the scenario
        // gives them.
        std::ofstream(std::filesystem::u8path(loaderSetup.settingsFile), std::ios::binary)
            << *scenario.inlineSettings;
    }
    // Works out the path for the report when no file was chosen; loaderSetup.settingsFile stays
    // empty in that case.
    const std::string settingsRead =
        !loaderSetup.settingsFile.empty()
            ? loaderSetup.settingsFile
            : (std::filesystem::path(options.pluginPath).parent_path() / kSettingsFileName)
                  .string();
    if (settingsShownAs.empty()) {
        settingsShownAs = settingsRead;
    }
    SimLoader loader(world, loaderSetup);

    std::unique_ptr<RunRecorder> recorder;
    // Created before StartUp so that the recording covers start-up. Its time starts with the
    // service, or now when the service is external. The pointer stays null when no report is asked
    // for, and later steps test for that.
    if (!options.reportPath.empty() || !options.reportJsonPath.empty()) {
        recorder = std::make_unique<RunRecorder>(LogPath(), options.externalService
                                                                ? std::chrono::steady_clock::now()
                                                                : service.StartedAt());
    }

    console.Write([&](std::ostream& out) { out << "== Loading " << options.pluginPath << "\n"; });
    const bool started = loader.StartUp(options.pluginPath);
    // Read as the plugin read it, while an inline file is still there.
    const json settings = SettingsReportData(settingsRead, settingsShownAs);
    ShowStartup(console, loader, started);
    console.Write([&](std::ostream& out) {
        out << "== Player's settings: " << settingsShownAs
            << (settings["found"].get<bool>() ? "" : " (no such file: the design's values)")
            << "\n";
    });
    // Has to follow StartUp and the reading of the settings, since an inline settings file lies in
    // this folder.
    std::filesystem::remove_all(gameFolder);
    ShowLog(console, 0, "== Diagnostic log at start-up");
    if (recorder) {
        recorder->MarkLog();
    }
    // A plugin that declines to load is a valid outcome, so the run ends with 0 unless a report
    // fails. The service is stopped first, so the requests no longer change while the report is
    // built.
    if (!started) {
        if (recorder) {
            service.Stop();
            return WriteReports(scenario, options, *recorder, service, library, settings, console)
                       ? 0
                       : 1;
        }
        return 0;
    }
    const size_t startupLines = LogLineCount();

    if (options.externalService) {
        std::this_thread::sleep_for(kExternalServiceStartup);
    } else if (WaitForStartupAnswers(service, link, options.startupTimeout)) {
        console.Write([&](std::ostream& out) {
            out << "== The service answered the registration; the plugin then fetched "
                << CountMethod(service, "seek_by_uuid") << " effect descriptions ("
                << LogLineCount() - startupLines << " more log lines)\n";
        });
    } else {
        console.Write([](std::ostream& out) {
            out << "== The player service never saw the plugin's start-up requests; playing the "
                   "timeline anyway\n";
        });
    }
    // Taken after the start-up wait, so lines caused by the registration and the fetched
    // descriptions are not counted as the timeline's.
    const size_t timelineStart = LogLineCount();

    // Timeline actions are checked against a scratch world built like the real one, since some
    // (a projectile's shooter, say) refer to what the world actions placed.
    SimWorld scratch;
    // ValidateScenarioActions has used up a scratch world of its own by applying the whole
    // timeline to it. This one starts again from the world actions and moves forward in step with
    // the real world.
    for (const json& action : scenario.worldActions) {
        std::string error;
        ApplyWorldAction(action, scratch, error);
    }
    for (size_t i = 0; i < scenario.timeline.size(); ++i) {
        const json& action = scenario.timeline[i];
        const TimelineAction kind =
            Classify(scenario, action, "timeline[" + std::to_string(i) + "]", scratch);
        // Comes before the action is played, so the recorder knows which action is under way when
        // its effects arrive.
        if (recorder) {
            recorder->ActionBegins(i, action);
        }
        if (recorder && kind == TimelineAction::kWait) {
            recorder->WaitMarking(milliseconds(action["ms"].get<int64_t>()));
        } else {
            PlayAction(action, kind, loader, world, draws, console);
        }
    }

    if (!options.externalService) {
        // Settling comes before Stop, or effects still on their way would be missing from the
        // drawings and the report. The summary is taken after Stop, when the requests have ended.
        WaitForEffectsToSettle(service, link);
        service.Stop();
        console.Write([&](std::ostream& out) { out << "\n" << drawer.Summary(); });
    }
    console.Write([&](std::ostream& out) {
        out << "== The plugin wrote " << LogLineCount() - timelineStart
            << " more diagnostic log lines during the timeline (" << LogPath() << ")\n";
    });
    if (recorder) {
        return WriteReports(scenario, options, *recorder, service, library, settings, console) ? 0
                                                                                               : 1;
    }
    return 0;
}

}  // namespace SkyrimVR_Korvane::sim
