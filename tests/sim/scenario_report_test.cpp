// The report's data: which log lines belong to which request, how each effect was played, what
// the vest was asked to do, and the JSON and page that carry it safely.

#include "sim/service/scenario_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "link/base64.h"
#include "runtime/player_settings.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// Builds run records by hand, turns them into report JSON with BuildReportData, and checks the
// JSON and the page made from it. Request and PlayLines share one text: the request carries it and
// the log repeats it, which is what lets the tests expect certain log lines to belong to a certain
// request. Indices tie the result together: an effect lists its log lines, a log line names its
// effect and request, and -1 stands for none. The later tests feed the same kind of data through
// ScriptSafeJson and ReportPage, and settings through SettingsReportData.
const std::string kHyphens(49, '-');
// The event text is appended straight after the colon, so a play of Punch is logged as "event
// :Punch" behind the time and a tab.
const std::string kStamp = "[2026-12-15 10:00:00.000]\tevent :";

ReceivedRequest Request(int64_t at, const std::string& method, const std::string& body, int id) {
    ReceivedRequest request;
    // Arrival time in milliseconds; the tests expect it again as "at" on the log lines the request
    // claims.
    request.milliseconds = at;
    request.method = method;
    request.reqId = std::to_string(id);
    request.body = body;
    // The body is Base64 inside the logged text but plain in request.body. dump() without an
    // indent gives a single line, so the text fits one log entry.
    request.text =
        json{{"Body", EncodeBase64(body)}, {"Method", method}, {"ReqId", request.reqId}}.dump();
    return request;
}

// A description as the plugin sends it: one shake track on `motors`.
std::string Sent(const std::string& name, const std::vector<int>& motors) {
    // The sent form uses numbers where the library uses words: action_type 0 comes out of the
    // report as "shake" and intensity_mode 1 as "fade".
    json track = {{"action_type", 0}, {"intensity_mode", 1},   {"start_time", 0},
                  {"end_time", 120},  {"start_intensity", 90}, {"end_intensity", 30},
                  {"index", motors},  {"interval", 0},         {"once", false},
                  {"stopName", ""}};
    json description = {{"keep", false}, {"name", name}, {"uuid", name}};
    // Without motors the trackList member is left out altogether rather than sent as an empty
    // array; the report calls such a description "empty".
    if (!motors.empty()) {
        description["trackList"] = json::array({track});
    }
    return description.dump();
}

EffectLibrary Library() {
    EffectLibrary library;
    // The only entry, so a request by another name is unknown. This is the library's form:
    // "tracks" instead of "trackList", and texts for flags and types. In nlohmann's braces a list
    // made only of pairs that start with a text becomes an object and other lists become arrays,
    // hence the extra braces around the single track.
    library.Put("Punch", {{"keep", "False"},
                          {"name", "Punch"},
                          {"uuid", "Punch"},
                          {"tracks",
                           {{{"once", "False"},
                             {"stop_name", ""},
                             {"action_type", "Electrical"},
                             {"intensity_mode", "FadeInAndOut"},
                             {"interval", 0},
                             {"start_time", 10},
                             {"end_time", 300},
                             {"start_intensity", 20},
                             {"end_intensity", 80},
                             {"index", {0, 100}}}}}});
    return library;
}

// The log a play writes before its request, as the plugin writes it.
Lines PlayLines(const std::string& event, const ReceivedRequest& request, bool hyphens = true) {
    Lines lines;
    // Repeated plays are logged without the line of hyphens, so finding a play's first line cannot
    // depend on it.
    if (hyphens) {
        lines.push_back(kHyphens);
    }
    lines.push_back(kStamp + event);
    lines.push_back("request");
    // Must be the request's text unchanged, since it is the one line here that tells two plays of
    // the same effect apart.
    lines.push_back(request.text);
    return lines;
}

TEST(ScenarioReportData, HowEachEffectWasPlayedComesFromItsEventLine) {
    // The rows use designated initializers, which must follow the order of these fields.
    struct Case {
        const char* label;
        std::string event;  // empty: no event line in the log
        std::string method;
        std::string body;
        json played;
    };
    // An event line with an angle means directed, and the method then decides the fallback: false
    // for a sent description, true for a play by name. In the row whose name itself contains
    // numbers the last pair counts, giving 45 and -0.2 instead of 1 and 2. Without an event line
    // the method alone decides, and no angle or fallback is reported.
    const std::vector<Case> cases = {
        {.label = "directed",
         .event = "Punch , angle :90.000000 , vertial :0.050000",
         .method = "play_effect_by_content",
         .body = Sent("Punch", {104}),
         .played = {{"how", "directed"}, {"angle", 90.0}, {"vertical", 0.05}, {"fallback", false}}},
        {.label = "directed but sent by name",
         .event = "Punch , angle :90.000000 , vertial :0.050000",
         .method = "play_effect_by_uuid",
         .body = "611670;Punch",
         .played = {{"how", "directed"}, {"angle", 90.0}, {"vertical", 0.05}, {"fallback", true}}},
        {.label = "by name",
         .event = "Punch",
         .method = "play_effect_by_uuid",
         .body = "611670;Punch",
         .played = {{"how", "byName"}}},
        {.label = "repeated",
         .event = "Punch , time :900 , count :3",
         .method = "play_effect_by_uuid",
         .body = "611670;Punch",
         .played = {{"how", "repeated"}, {"interval", 900.0}, {"count", 3.0}}},
        {.label = "a name that looks like the numbers",
         .event = "a , angle :1 , vertial :2 , angle :45.000000 , vertial :-0.200000",
         .method = "play_effect_by_content",
         .body = Sent("x", {1}),
         .played = {{"how", "directed"}, {"angle", 45.0}, {"vertical", -0.2}, {"fallback", false}}},
        {.label = "no event line, turned copy",
         .event = "",
         .method = "play_effect_by_content",
         .body = Sent("Punch", {5}),
         .played = {{"how", "directed"}}},
        {.label = "no event line, by name",
         .event = "",
         .method = "play_effect_by_uuid",
         .body = "611670;Punch",
         .played = {{"how", "byName"}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        RunRecord run;
        run.requests = {Request(500, row.method, row.body, 7)};
        run.logLines = {"is connected"};
        if (!row.event.empty()) {
            // Every row's played value has "how"; reading a missing key from a const json object
            // is undefined.
            const Lines play =
                PlayLines(row.event, run.requests[0], row.played["how"] != "repeated");
            run.logLines.insert(run.logLines.end(), play.begin(), play.end());
        } else {
            run.logLines.insert(run.logLines.end(), {"request", run.requests[0].text});
        }
        const json data = BuildReportData(run, Library());
        // Stops the test here if the array is empty, because the next line indexes it.
        ASSERT_EQ(data["effects"].size(), 1u);
        const json& effect = data["effects"][0];
        EXPECT_EQ(effect["played"], row.played);
        // Every line after "is connected" is this request's, at its arrival time.
        json expected = json::array();
        // A directed play has four lines after the first, so the effect lists 1, 2, 3 and 4; a
        // repeated one has no hyphens and lists 1, 2 and 3.
        for (size_t i = 1; i < run.logLines.size(); ++i) {
            expected.push_back(i);
            EXPECT_EQ(data["log"][i]["effect"], 0);
            EXPECT_EQ(data["log"][i]["at"], 500);
        }
        EXPECT_EQ(effect["log"], expected);
        EXPECT_EQ(data["log"][0]["effect"], -1);
    }
}

TEST(ScenarioReportData, UnknownNamesAndEmptyDescriptionsAreToldApart) {
    RunRecord run;
    // One request for each outcome: in the library, not in it, a description without tracks, a
    // body that is no JSON, and a description with tracks.
    run.requests = {Request(10, "play_effect_by_uuid", "611670;Punch", 1),
                    Request(20, "play_effect_by_uuid", "611670;NoSuchEffect", 2),
                    Request(30, "play_effect_by_content", Sent("", {}), 3),
                    Request(40, "play_effect_by_content", "not json", 4),
                    Request(50, "play_effect_by_content", Sent("Turned", {104, 250}), 5)};
    // Paired with the requests by position. The third and fourth bodies give no usable name, so
    // their event lines are the only source of one.
    const Lines events = {"Punch", "NoSuchEffect",
                          "NeverFetched , angle :0.000000 , vertial :0.000000",
                          "Broken , angle :0.000000 , vertial :0.000000",
                          "Turned , angle :90.000000 , vertial :0.000000"};
    for (size_t i = 0; i < run.requests.size(); ++i) {
        const Lines play = PlayLines(events[i], run.requests[i]);
        run.logLines.insert(run.logLines.end(), play.begin(), play.end());
    }
    const json effects = BuildReportData(run, Library())["effects"];
    ASSERT_EQ(effects.size(), 5u);

    EXPECT_EQ(effects[0]["status"], "known");
    EXPECT_EQ(effects[0]["name"], "Punch");
    // Library words are turned into the report's own: FadeInAndOut becomes fadeInAndOut, the
    // intensities 20 and 80 become from and to, and index becomes motors.
    EXPECT_EQ(effects[0]["tracks"], json::parse(R"([{"type":"electrical","mode":"fadeInAndOut",
        "start":10,"end":300,"from":20,"to":80,"motors":[0,100]}])"));

    // An unknown name is still shown, only without tracks.
    EXPECT_EQ(effects[1]["status"], "unknown");
    EXPECT_EQ(effects[1]["name"], "NoSuchEffect");
    EXPECT_TRUE(effects[1]["tracks"].empty());

    // The plugin sent an empty description: the name it meant comes from its event line.
    EXPECT_EQ(effects[2]["status"], "empty");
    EXPECT_EQ(effects[2]["name"], "NeverFetched");

    EXPECT_EQ(effects[3]["status"], "unreadable");
    EXPECT_EQ(effects[3]["name"], "Broken");

    // Turned is not in the library; it counts as known because the request brought its own tracks.
    EXPECT_EQ(effects[4]["status"], "known");
    EXPECT_EQ(effects[4]["tracks"][0]["type"], "shake");
    EXPECT_EQ(effects[4]["tracks"][0]["mode"], "fade");
    EXPECT_EQ(effects[4]["tracks"][0]["motors"], json({104, 250}));
}

TEST(ScenarioReportData, LinesOfOtherThreadsBetweenAnEventAndItsRequestStayUnclaimed) {
    RunRecord run;
    run.requests = {Request(100, "play_effect_by_uuid", "611670;Punch", 1),
                    Request(200, "seek_by_uuid", "611670;Punch", 2),
                    Request(300, "register_app", "611670;Skyrim VR", 3)};
    run.logLines = {kHyphens,
                    kStamp + "Punch",
                    "dropped a message from the player service that could not be read",
                    "request",
                    run.requests[0].text,
                    "SendSeekEffectByUUid",
                    "Punch",
                    "request",
                    run.requests[1].text,
                    "request",
                    run.requests[2].text,
                    "written after the last mark"};
    run.logMarks = {{150, 3}, {250, 11}};
    run.endMilliseconds = 400;
    const json data = BuildReportData(run, Library());

    EXPECT_EQ(data["effects"][0]["log"], json({0, 1, 3, 4}));
    const json& log = data["log"];
    EXPECT_EQ(log[2]["effect"], -1);
    EXPECT_EQ(log[2]["request"], -1);
    // First seen at the mark of 150 ms, but written before the request that arrived at 100.
    EXPECT_EQ(log[2]["at"], 100);
    // The claim reaches back over the two lines before the marker, and all four carry the seek's
    // arrival time instead of a mark's.
    for (int i : {5, 6, 7, 8}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i]["request"], 1);
        EXPECT_EQ(log[i]["at"], 200);
    }
    EXPECT_EQ(log[9]["request"], 2);
    EXPECT_EQ(log[11]["request"], -1);
    EXPECT_EQ(log[11]["at"], 400);

    // Requests that play nothing are listed here in order of arrival. "request" is the position in
    // run.requests, so the registration is 2 although it is the second entry.
    ASSERT_EQ(data["otherRequests"].size(), 2u);
    EXPECT_EQ(data["otherRequests"][0]["method"], "seek_by_uuid");
    // The detail keeps only the part of the body after the semicolon.
    EXPECT_EQ(data["otherRequests"][0]["detail"], "Punch");
    EXPECT_EQ(data["otherRequests"][1]["request"], 2);
}

TEST(ScenarioReportData, AnEffectIsCausedByTheLastScriptCallBeforeIt) {
    RunRecord run;
    // Each action holds its time, its index and its JSON. The cause is such an index: the effect
    // at 3 has only a say before it and gets -1, the one at 7 skips the wait at 6 and gets 1, and
    // the one at 300 gets the openMenu at 256.
    run.actions = {
        {0, 0, {{"action", "say"}, {"text", "Here it comes"}}},
        {5, 1, {{"action", "PlayShock"}, {"name", "Punch"}, {"angle", 90}, {"vertical", 0.05}}},
        {6, 2, {{"action", "wait"}, {"ms", 250}}},
        {256, 3, {{"action", "openMenu"}, {"menu", "Journal Menu"}}}};
    run.requests = {Request(3, "play_effect_by_uuid", "611670;Punch", 1),
                    Request(7, "play_effect_by_uuid", "611670;Punch", 2),
                    Request(300, "play_effect_by_uuid", "611670;Punch", 3)};
    const json data = BuildReportData(run, Library());
    EXPECT_EQ(data["effects"][0]["cause"], -1);
    EXPECT_EQ(data["effects"][1]["cause"], 1);
    EXPECT_EQ(data["effects"][2]["cause"], 3);
    EXPECT_EQ(data["timeline"][0],
              json({{"at", 0}, {"index", 0}, {"kind", "say"}, {"text", "Here it comes"}}));
    // A script call reads as code, with its arguments in the order name, angle, vertical and its
    // numbers without padding zeros.
    EXPECT_EQ(data["timeline"][1]["text"], "PlayShock(\"Punch\", 90, 0.05)");
    EXPECT_EQ(data["timeline"][2]["kind"], "wait");
    EXPECT_EQ(data["timeline"][3]["kind"], "world");
    // A world action shows its name followed by its remaining members as compact JSON.
    EXPECT_EQ(data["timeline"][3]["text"], "openMenu {\"menu\":\"Journal Menu\"}");
}

TEST(ScenarioReportData, ScriptSafeJsonCannotEndTheScriptElement) {
    // The last value ends in a lone lead byte of a two-byte character. nlohmann's dump() throws on
    // that by default, so the writer has to choose replacement, which yields U+FFFD.
    const json data = {{"caption", "</script><!--<script>alert(1)</script>"},
                       {"name", "<img src=x onerror=alert(1)>"},
                       {"amp", "a & b"},
                       {"bad", std::string("caf\xC3", 4)}};
    const std::string safe = ScriptSafeJson(data);
    // The three characters may not appear even inside texts, yet parsing must give the same texts
    // back, so they have to be written as JSON escapes and not as HTML entities.
    EXPECT_EQ(safe.find('<'), std::string::npos);
    EXPECT_EQ(safe.find('>'), std::string::npos);
    EXPECT_EQ(safe.find('&'), std::string::npos);
    const json back = json::parse(safe);
    EXPECT_EQ(back["caption"], data["caption"]);
    EXPECT_EQ(back["name"], data["name"]);
    EXPECT_EQ(back["amp"], data["amp"]);
    // Invalid UTF-8 is replaced, not refused.
    EXPECT_EQ(back["bad"], "caf\xEF\xBF\xBD");
}

// The settings a run used: every value the plugin took from the file, and the lines it named.
TEST(ScenarioReportData, SettingsShowWhatThePluginReadFromTheFile) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The random number keeps test processes that run at the same time from sharing one file.
    const std::string file =
        folder + "/korvane-report-settings-" + std::to_string(std::random_device{}()) + ".ini";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is read.
    std::ofstream(file) << "[Features]\nHeartbeat = false\n[Intensity]\nBlows = 0.5\nFoo = 1\n";
    // The second argument is only the name to show; the problem text below still carries the real
    // path.
    const json settings = SettingsReportData(file, "mine.ini");
    std::filesystem::remove(file);
    EXPECT_EQ(settings["file"], "mine.ini");
    EXPECT_EQ(settings["found"], true);
    EXPECT_EQ(settings["features"].size(), kFeltFeatureCount);
    EXPECT_EQ(settings["features"]["Heartbeat"], false);
    // Blows is set under Intensity only, so the feature of that name keeps its default, just as
    // Overall does at 1.0.
    EXPECT_EQ(settings["features"]["Blows"], true);
    EXPECT_EQ(settings["intensity"]["Blows"], 0.5);
    EXPECT_EQ(settings["intensity"]["Overall"], 1.0);
    EXPECT_EQ(settings["link"]["Reconnect"], false);
    EXPECT_EQ(settings["problems"],
              json::array({"Settings file \"" + file +
                           "\" line 5: unknown key Foo in [Intensity]; ignored."}));

    // The file was removed above, so the same path now stands for a missing one, and Heartbeat
    // goes back to its default of true.
    const json missing = SettingsReportData(file, file);
    EXPECT_EQ(missing["found"], false);
    EXPECT_EQ(missing["features"]["Heartbeat"], true);
    RunRecord run;
    run.settings = settings;
    EXPECT_EQ(BuildReportData(run, {})["settings"], settings);
}

TEST(ScenarioReportPage, CarriesItsDataOnceAndFetchesNothing) {
    RunRecord run;
    // The description holds the page's own placeholders. Filling them in must not touch the
    // inserted data, or the embedded JSON would no longer match.
    run.description = "@DATA@ @NONCE@";
    const json data = BuildReportData(run, Library());
    const std::string page = ReportPage(data);
    const std::string embedded = ScriptSafeJson(data);
    const size_t at = page.find(embedded);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(page.find(embedded, at + 1), std::string::npos);
    // The first @DATA@ in the page has to be the description's, which shows that the template's
    // own was filled.
    EXPECT_EQ(page.find("@DATA@"), page.find("@DATA@ @NONCE@"));  // only inside the data
    // The script's nonce is in the policy and on the script.
    const size_t policy = page.find("script-src 'nonce-");
    ASSERT_NE(policy, std::string::npos);
    // 18 is the length of the text searched for above, so the nonce runs from there to the closing
    // quote.
    const std::string nonce =
        page.substr(policy + 18, page.find('\'', policy + 18) - (policy + 18));
    EXPECT_GE(nonce.size(), 16u);
    // A browser runs an inline script under this policy only if both nonces are equal.
    EXPECT_NE(page.find("<script nonce=\"" + nonce + "\">"), std::string::npos);
    EXPECT_NE(ReportPage(data), page) << "a fresh nonce per page";
    // Nothing outside the file: the one URI is the SVG namespace, which is never fetched.
    for (size_t http = page.find("http"); http != std::string::npos;
         http = page.find("http", http + 1)) {
        EXPECT_TRUE(page.compare(http, 26, "http://www.w3.org/2000/svg") == 0 ||
                    page.compare(http, 10, "http-equiv") == 0)
            << page.substr(http, 40);
    }
    EXPECT_EQ(page.find(" src="), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
