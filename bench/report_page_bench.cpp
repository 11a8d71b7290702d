// How a long run's report fares: a run of 10 000 play requests (directed copies turned by the
// plugin's own transformation and plays by name, of the sample library's effects, with the log
// lines the plugin writes for each) is made into a page, and the page is opened in headless
// Chromium. Figures: the page's size, the time to write it, the time until the browser has drawn
// the first frame of it, and until every effect is drawn.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/base64.h"
#include "link/effect_description.h"
#include "link/effect_direction.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "sim/service/effect_library.h"
#include "sim/service/scenario_report.h"
#include "tests/support/headless_browser.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

constexpr size_t kRequests = 10000;
constexpr int64_t kSpacingMs = 100;  // one effect every 100 ms: a run of about 17 minutes
const std::string kLibrary = std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";

std::string Envelope(const std::string& method, const std::string& body, size_t id) {
    return json{{"Body", EncodeBase64(body)}, {"Method", method}, {"ReqId", std::to_string(id)}}
        .dump();
}

// A run as the runner would record it, with the log lines the plugin writes.
RunRecord LongRun(const EffectLibrary& library) {
    const std::vector<std::string> names = library.Names();
    RunRecord run;
    run.scenarioPath = "bench/long-run.json";
    run.description = "10 000 effects from every direction";
    for (size_t i = 0; i < kRequests; ++i) {
        const std::string& name = names[(i * 7) % names.size()];
        const int64_t at = static_cast<int64_t>(i) * kSpacingMs;
        ReceivedRequest request;
        request.milliseconds = at;
        request.reqId = std::to_string(i);
        const std::string stamp = "[2026-12-15 10:00:00.000]\tevent :" + name;
        if (i % 4 == 3) {
            request.method = "play_effect_by_uuid";
            request.body = "611670;" + name;
            run.logLines.push_back(std::string(49, '-'));
            run.logLines.push_back(stamp);
        } else {
            const float angle = static_cast<float>((i * 45) % 360);
            const float vertical = i % 3 == 0 ? 0.3f : i % 3 == 1 ? 0.05f : -0.2f;
            request.method = "play_effect_by_content";
            request.body = SerializeEffectDescription(
                DirectEffect(ReadEffectDescription(*library.Find(name)), angle, vertical));
            char event[96];
            std::snprintf(event, sizeof event, " , angle :%f , vertial :%f",
                          static_cast<double>(angle), static_cast<double>(vertical));
            run.logLines.push_back(std::string(49, '-'));
            run.logLines.push_back(stamp + event);
        }
        request.text = Envelope(request.method, request.body, i);
        run.logLines.push_back("request");
        run.logLines.push_back(request.text);
        run.requests.push_back(std::move(request));
        if (i % 100 == 0) {
            run.actions.push_back(
                {at,
                 run.actions.size(),
                 {{"action", "say"}, {"text", "Round " + std::to_string(i / 100)}}});
        }
        run.logMarks.push_back({at + 1, run.logLines.size()});
    }
    run.endMilliseconds = static_cast<int64_t>(kRequests) * kSpacingMs;
    return run;
}

const RunRecord& SharedRun() {
    static const EffectLibrary library = EffectLibrary::FromFile(kLibrary);
    static const RunRecord run = LongRun(library);
    return run;
}

void BM_WriteReportPage(benchmark::State& state) {
    const EffectLibrary library = EffectLibrary::FromFile(kLibrary);
    const RunRecord& run = SharedRun();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string page = ReportPage(BuildReportData(run, library));
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["page_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["requests"] = static_cast<double>(run.requests.size());
}
BENCHMARK(BM_WriteReportPage)->Unit(benchmark::kMillisecond)->Iterations(3);

// Manual time: from the start of navigation to the first frame that shows the page's drawing.
void BM_ReportFirstFrameInChromium(benchmark::State& state) {
    const EffectLibrary library = EffectLibrary::FromFile(kLibrary);
    const std::string page = ReportPage(BuildReportData(SharedRun(), library));
    const std::string path = testing::MakeTemporaryFolder("korvane-report-bench") + "/report.html";
    std::string error;
    if (!WriteReportFile(path, page, &error)) {
        state.SkipWithError(("cannot write the page: " + error).c_str());
        return;
    }
    testing::HeadlessBrowser browser;
    json marks;
    for (auto _ : state) {
        browser.Open(testing::FileUrl(path));
        marks = browser.Evaluate(R"JS(new Promise((done) => {
            const status = document.getElementById('report-status');
            const check = () => {
              if (status.dataset.state !== 'drawn') return setTimeout(check, 20);
              const at = (name) => performance.getEntriesByName(name)[0].startTime;
              const paint = performance.getEntriesByName('first-contentful-paint')[0];
              done({ firstFrame: at('report-first-frame'), drawn: at('report-drawn'),
                     contentfulPaint: paint ? paint.startTime : -1,
                     cards: document.querySelectorAll('#rows .card').length });
            };
            check();
        }))JS");
        state.SetIterationTime(marks["firstFrame"].get<double>() / 1000.0);
    }
    if (!browser.Exceptions().empty()) {
        state.SkipWithError(("the page raised: " + browser.Exceptions().front()).c_str());
    }
    state.counters["page_MiB"] = static_cast<double>(page.size()) / (1024.0 * 1024.0);
    state.counters["all_drawn_ms"] = marks["drawn"].get<double>();
    state.counters["contentful_paint_ms"] = marks["contentfulPaint"].get<double>();
    state.counters["cards"] = marks["cards"].get<double>();
}
BENCHMARK(BM_ReportFirstFrameInChromium)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace SkyrimVR_Korvane::sim

BENCHMARK_MAIN();
