// The report page as a real browser draws it: the plugin's own link code plays effects to an
// in-process player service, the report of that run is opened in headless Chromium, and the tests
// look at what the page drew, not at its HTML text.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "sim/service/player_service.h"
#include "sim/service/scenario_report.h"
#include "tests/support/headless_browser.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/tour_report.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;
using testing::HeadlessBrowser;

const std::string kHostileName = "<img src=x onerror=alert(1)>";
// Resolves once the page has drawn all its rows.
constexpr const char* kUntilDrawn = R"JS(new Promise((done) => {
    const status = document.getElementById('report-status');
    const check = () => status.dataset.state === 'drawn' ? done('drawn') : setTimeout(check, 10);
    check();
}))JS";
const std::string kHostileCaption = "Blows </script><!-- <b onclick=alert(2)>& more</b>";

json Track(const char* type, const char* mode, std::vector<int> motors) {
    return {{"once", "False"},        {"stop_name", ""},       {"action_type", type},
            {"intensity_mode", mode}, {"interval", 0},         {"start_time", 0},
            {"end_time", 120},        {"start_intensity", 90}, {"end_intensity", 30},
            {"index", motors}};
}

EffectLibrary Library() {
    EffectLibrary library;
    // One shaking motor, front row 1 column 1: directed to 90 degrees it walks onto the back,
    // row 1, column 0, on the wearer's left.
    library.Put("Punch", {{"keep", "False"},
                          {"name", "Punch"},
                          {"uuid", "Punch"},
                          {"tracks", {Track("Shake", "Fade", {5})}}});
    library.Put("Zap", {{"keep", "False"},
                        {"name", "Zap"},
                        {"uuid", "Zap"},
                        {"tracks", {Track("Electrical", "Const", {0, 100})}}});
    return library;
}

class ReportInBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<PlayerService>(library);
        ASSERT_TRUE(service->Start(0));
        ReplacePlayerServiceUrl(service->Url());
        ConnectToPlayerService();
        ASSERT_TRUE(service->WaitForConnections(1));
        // The descriptions the plugin would have fetched at start-up.
        for (const std::string& name : library.Names()) {
            StoreCachedEffect(ReadEffectDescription(*library.Find(name)));
        }

        RunRecord run;
        run.scenarioPath = "tests/in-browser.json";
        run.description = "A run played by the test <script>alert(3)</script>";
        auto action = [&](json value) {
            run.actions.push_back({Now(), run.actions.size(), std::move(value)});
        };
        SendRegisterApp();
        action({{"action", "say"}, {"text", kHostileCaption}});
        action({{"action", "PlayShock"}, {"name", "Punch"}, {"angle", 90}, {"vertical", 0.05}});
        PlayEffectDirectional(FeltFeature::kBlows, "Punch", 90.0f, 0.05f);
        PlayEffect(FeltFeature::kBlows, "Punch");
        PlayEffect(FeltFeature::kBlows, kHostileName);
        PlayEffectDirectional(FeltFeature::kBlows, "NeverFetched", 0.0f, 0.0f);
        PlayEffectDirectional(FeltFeature::kBlows, "Zap", 270.0f, 0.05f);
        // The registration, five plays and the fetch of "NeverFetched" after its first play.
        ASSERT_TRUE(testing::WriteUntilReceived(*service, 7));
        run.requests = service->Requests();
        run.logLines = log.Lines();
        run.logMarks = {{Now(), run.logLines.size()}};
        run.endMilliseconds = Now();
        for (const ReceivedRequest& request : run.requests) {
            const bool play = request.method == "play_effect_by_uuid" ||
                              request.method == "play_effect_by_content";
            (play ? playRequests : otherRequests) += 1;
        }

        pagePath = testing::MakeTemporaryFolder("korvane-report") + "/report.html";
        std::string error;
        ASSERT_TRUE(WriteReportFile(pagePath, ReportPage(BuildReportData(run, library)), &error))
            << error;
        browser = std::make_unique<HeadlessBrowser>();
        browser->Open(testing::FileUrl(pagePath));
        ASSERT_EQ(browser->Evaluate(kUntilDrawn), "drawn");
    }

    void TearDown() override {
        if (browser) {
            EXPECT_EQ(browser->Exceptions(), std::vector<std::string>{});
            EXPECT_EQ(browser->Dialogs(), std::vector<std::string>{});
        }
    }

    int64_t Now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - service->StartedAt())
            .count();
    }

    // What the page drew for every effect, read from the rendered page: each lit motor with the
    // grid and the side of it that it is drawn on, judged by where the grid's labels are.
    json Cards() {
        return browser->Evaluate(R"JS((() => {
          const centre = (node) => { const r = node.getBoundingClientRect();
                                      return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; };
          return [...document.querySelectorAll('#rows .card')].map((card) => {
            const labels = [...card.querySelectorAll('text.grid-label')].map((t) =>
                ({ grid: t.textContent, x: centre(t).x }));
            const sides = [...card.querySelectorAll('text.side')].map((t) =>
                ({ side: t.dataset.side, x: centre(t).x }));
            const nearest = (list, x) => list.reduce((a, b) => Math.abs(a.x - x) <= Math.abs(b.x - x) ? a : b);
            const lit = [...card.querySelectorAll('rect.motor.on')].map((rect) => {
              const x = centre(rect).x;
              const grid = nearest(labels, x).grid;
              const own = sides.filter((s) => Math.abs(s.x - nearest(labels, s.x).x) < 200 &&
                                              nearest(labels, s.x).grid === grid);
              return { motor: Number(rect.getAttribute('data-motor')), kind: rect.dataset.kind,
                       grid: grid, side: nearest(own, x).side, fill: getComputedStyle(rect).fill,
                       visible: rect.getBoundingClientRect().width > 0 };
            });
            const badge = card.querySelector('.badge');
            return { name: card.querySelector('.name').textContent,
                     badge: badge ? badge.textContent : '',
                     how: card.querySelector('.how').textContent, lit: lit };
          });
        })())JS");
    }

    testing::LogCapture log;
    EffectLibrary library = Library();
    std::unique_ptr<PlayerService> service;
    size_t playRequests = 0;
    size_t otherRequests = 0;
    std::string pagePath;
    std::unique_ptr<HeadlessBrowser> browser;
};

TEST_F(ReportInBrowserTest, DrawsOneEffectPerPlayRequestAndListsEveryOtherRequest) {
    ASSERT_EQ(playRequests, 5u);
    EXPECT_EQ(Cards().size(), playRequests);
    EXPECT_EQ(browser->Evaluate("document.querySelectorAll('#rows .card svg.vest').length"),
              playRequests);
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll('.row.requests .main')]
                                       .reduce((n, m) => n + Number(m.dataset.requests), 0))JS"),
              otherRequests);
    // One band per motor in the overview, and a drawn shape for each motor some effect drove.
    EXPECT_EQ(browser->Evaluate("document.querySelectorAll('#strips .strip-label').length"), 40);
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll(
                  '#strips .strip-shake, #strips .strip-electrical')].map(p =>
                  Number(p.getAttribute('data-motor'))).sort((a, b) => a - b))JS"),
              json({5, 100, 104}));
}

TEST_F(ReportInBrowserTest, DirectedBlowLightsExactlyTheExpectedMotorsOnTheWearersLeft) {
    const json cards = Cards();
    ASSERT_EQ(cards.size(), 5u);
    const json& directed = cards[0];
    EXPECT_EQ(directed["name"], "Punch");
    EXPECT_NE(directed["how"].get<std::string>().find("directed: angle 90"), std::string::npos);
    ASSERT_EQ(directed["lit"].size(), 1u) << directed.dump();
    EXPECT_EQ(directed["lit"][0]["motor"], 104);
    EXPECT_EQ(directed["lit"][0]["grid"], "BACK");
    EXPECT_EQ(directed["lit"][0]["side"], "left");
    EXPECT_EQ(directed["lit"][0]["kind"], "shake");
    EXPECT_TRUE(directed["lit"][0]["visible"]);

    // Played by name: the stored pattern, front row 1 column 1, nearer the wearer's left.
    const json& byName = cards[1];
    EXPECT_NE(byName["how"].get<std::string>().find("by name"), std::string::npos);
    ASSERT_EQ(byName["lit"].size(), 1u);
    EXPECT_EQ(byName["lit"][0]["motor"], 5);
    EXPECT_EQ(byName["lit"][0]["grid"], "FRONT");
    EXPECT_EQ(byName["lit"][0]["side"], "left");

    // The electrical effect turned to the right sits on the back grid's first motor, drawn
    // differently from a shaking one.
    const json& zap = cards[4];
    EXPECT_EQ(zap["name"], "Zap");
    ASSERT_EQ(zap["lit"].size(), 1u);
    EXPECT_EQ(zap["lit"][0]["motor"], 100);
    EXPECT_EQ(zap["lit"][0]["kind"], "electrical");
    EXPECT_NE(zap["lit"][0]["fill"], directed["lit"][0]["fill"]);
}

TEST_F(ReportInBrowserTest, UnknownNameAndEmptyDescriptionAreShownAsSuch) {
    const json cards = Cards();
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[2]["name"], kHostileName);
    EXPECT_NE(cards[2]["badge"].get<std::string>().find("unknown effect"), std::string::npos);
    EXPECT_TRUE(cards[2]["lit"].empty());
    EXPECT_EQ(cards[3]["name"], "NeverFetched");
    EXPECT_NE(cards[3]["badge"].get<std::string>().find("empty description"), std::string::npos);
    EXPECT_TRUE(cards[3]["lit"].empty());
    for (int known : {0, 1, 4}) {
        SCOPED_TRACE(known);
        EXPECT_EQ(cards[known]["badge"], "");
    }
}

TEST_F(ReportInBrowserTest, HostileNamesAndCaptionsAreShownAsTextAndRunNothing) {
    // No element came out of any text: the page draws no image, and no bold caption.
    EXPECT_EQ(browser->Evaluate("document.querySelectorAll('img, b, #rows script').length"), 0);
    EXPECT_EQ(browser->Evaluate("document.querySelector('.row.caption .main').textContent"),
              kHostileCaption);
    EXPECT_EQ(browser->Evaluate("document.getElementById('scenario-description').textContent"),
              "A run played by the test <script>alert(3)</script>");
    // The plugin's log line naming the effect, as it wrote it.
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll('.line')]
                  .some(l => l.textContent.endsWith('event :<img src=x onerror=alert(1)>')))JS"),
              true);
    // Nothing ran: no dialog opened (checked in TearDown), and the page's own drawing finished.
    EXPECT_EQ(browser->Evaluate("document.getElementById('report-status').dataset.errors"),
              nullptr);
}

TEST_F(ReportInBrowserTest, ClickingAnEffectHighlightsItsMotorsAndLogLines) {
    const json where = browser->Evaluate(R"JS((() => {
        const card = document.querySelectorAll('#rows .card')[0];
        card.scrollIntoView({ block: 'center' });
        const r = card.getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + 8 };
    })())JS");
    browser->Click(where["x"].get<double>(), where["y"].get<double>());

    const json selected = browser->Evaluate(R"JS(({
        cards: [...document.querySelectorAll('.card.selected')].map(c => c.dataset.effect),
        lines: [...document.querySelectorAll('.line.hl')].map(l => l.textContent),
        labels: [...document.querySelectorAll('.strip-label.hl')].map(l =>
                    Number(l.getAttribute('data-motor'))),
        marked: document.querySelectorAll('#strip-selection path').length
    }))JS");
    EXPECT_EQ(selected["cards"], json({"0"}));
    EXPECT_EQ(selected["labels"], json({104}));
    EXPECT_EQ(selected["marked"], 1);
    // Its four log lines: the separator, its event line, and the request it sent.
    const json lines = selected["lines"];
    ASSERT_EQ(lines.size(), 4u) << lines.dump();
    EXPECT_EQ(lines[0], std::string(49, '-'));
    EXPECT_NE(
        lines[1].get<std::string>().find("event :Punch , angle :90.000000 , vertial :0.050000"),
        std::string::npos);
    EXPECT_EQ(lines[2], "request");
    EXPECT_EQ(lines[3], service->Requests()[1].text);

    // A second click lets go.
    browser->Click(where["x"].get<double>(), where["y"].get<double>());
    EXPECT_EQ(browser->Evaluate("document.querySelectorAll('.card.selected, .line.hl').length"), 0);
}

// The report of the tour `make run` plays, as the tour's end-to-end test left it: the page a
// newcomer opens first.
class TourReportInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(testing::kTourReportPage))
            << testing::kTourReportPage << " is missing: CTest plays the tour first "
            << "(TourEndToEnd, the tour_report fixture)";
        const std::string page = testing::ReadFile(testing::kTourReportPage);
        const std::string open = "<script type=\"application/json\" id=\"report-data\">";
        const size_t start = page.find(open);
        ASSERT_NE(start, std::string::npos);
        const size_t end = page.find("</script>", start);
        data = json::parse(page.substr(start + open.size(), end - start - open.size()));
        const json scenario = json::parse(testing::ReadFile(testing::kTourScenario));
        for (const json& action : scenario["timeline"]) {
            if (action["action"] == "say") {
                captions.push_back(action["text"].get<std::string>());
            }
        }
        browser = std::make_unique<HeadlessBrowser>();
        browser->Open(testing::FileUrl(testing::kTourReportPage));
        ASSERT_EQ(browser->Evaluate(kUntilDrawn), "drawn");
    }

    void TearDown() override {
        if (browser) {
            EXPECT_EQ(browser->Exceptions(), std::vector<std::string>{});
        }
    }

    json data;
    std::vector<std::string> captions;  // the tour's, from its scenario file
    std::unique_ptr<HeadlessBrowser> browser;
};

TEST_F(TourReportInBrowser, DrawsOneCardPerPlayInArrivalOrder) {
    std::vector<std::string> played;
    for (const json& effect : data["effects"]) {
        played.push_back(effect["name"].get<std::string>());
    }
    ASSERT_GT(played.size(), 40u);
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll('#rows .card')].map(card =>
                  card.querySelector('.name').textContent))JS"),
              json(played));
    // Each card draws its vest with the motors the effect drove.
    EXPECT_EQ(browser->Evaluate("document.querySelectorAll('#rows .card svg.vest').length"),
              played.size());
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll('#rows .card')].filter(card =>
                  card.querySelectorAll('rect.motor.on').length === 0).length)JS"),
              0);
}

TEST_F(TourReportInBrowser, EveryBeatHasItsCaptionOnTheTimeAxisAndInTheStory) {
    ASSERT_EQ(captions.size(), 12u);
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll('.row.caption .main')]
                  .map(m => m.textContent))JS"),
              json(captions));
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll('#story .beat-text')]
                  .map(t => t.textContent))JS"),
              json(captions));
    // On the time axis: numbered as in the story, the whole caption in the label's tooltip.
    std::vector<std::string> titled;
    for (size_t i = 0; i < captions.size(); ++i) {
        titled.push_back(std::to_string(i + 1) + ". " + captions[i]);
    }
    EXPECT_EQ(browser->Evaluate(R"JS([...document.querySelectorAll('#strips .caption-label')]
                  .map(l => l.querySelector('title').textContent))JS"),
              json(titled));
    // No label runs into the next one in its lane, and each shows some of its caption.
    const json labels = browser->Evaluate(R"JS([...document.querySelectorAll(
        '#strips .caption-label')].map(l => { const r = l.getBoundingClientRect();
            return { left: r.left, right: r.right, top: r.top,
                     text: l.querySelectorAll('tspan')[1].textContent }; }))JS");
    ASSERT_EQ(labels.size(), captions.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_GT(labels[i]["text"].get<std::string>().size(), 8u);
        for (size_t j = i + 1; j < labels.size(); ++j) {
            if (labels[j]["top"] == labels[i]["top"]) {
                EXPECT_LE(labels[i]["right"].get<double>(), labels[j]["left"].get<double>()) << j;
                break;
            }
        }
    }
    // The story says what each beat brought to the vest.
    EXPECT_EQ(
        browser->Evaluate(R"JS([...document.querySelectorAll('#story .beat-effects')]
                  .slice(0, 3).map(t => t.textContent))JS"),
        json({"nothing reaches the vest", "\u2192 MeleeSwordLeft", "\u2192 MeleePowerAttack"}));
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
