#include "link/service_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "link/base64.h"
#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_direction.h"
#include "link/effect_json.h"
#include "link/effect_playback.h"
#include "link/websocket_client.h"
#include "runtime/platform.h"
#include "runtime/virtual_runtime.h"
#include "sim/service/player_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::EffectLibrary;
using sim::PlayerService;
using std::chrono::milliseconds;
using testing::CountLines;
using testing::RepeatUntil;

const std::string kSampleLibrary =
    std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";
// A poll comes every 31 passes of 30 ms.
constexpr int64_t kPollPeriod = kPollPeriodMilliseconds;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The virtual clock, with every sleep of the plugin's threads written down.
class RecordingRuntime : public Runtime {
public:
    struct Sleep {
        int64_t at;
        int64_t milliseconds;
    };

    void SpawnDetached(std::function<void()> body) override {
        clock.SpawnDetached(std::move(body));
    }
    void SleepFor(int64_t milliseconds) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            sleeps_.push_back({clock.Now(), milliseconds});
        }
        clock.SleepFor(milliseconds);
    }
    void SleepUntilSignalled(int64_t milliseconds, WakeSignal& signal) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            sleeps_.push_back({clock.Now(), milliseconds});
        }
        clock.SleepUntilSignalled(milliseconds, signal);
    }
    int64_t MonotonicMilliseconds() override { return clock.MonotonicMilliseconds(); }
    int32_t RandomInRange(int32_t low, int32_t high) override {
        return clock.RandomInRange(low, high);
    }
    LocalTimestamp LocalNow() override { return clock.LocalNow(); }

    // The sleeps begun at or after `from`.
    std::vector<int64_t> SleepsSince(int64_t from) const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<int64_t> durations;
        for (const Sleep& sleep : sleeps_) {
            if (sleep.at >= from) {
                durations.push_back(sleep.milliseconds);
            }
        }
        return durations;
    }

    VirtualRuntime clock;

private:
    mutable std::mutex lock_;
    std::vector<Sleep> sleeps_;
};

// Uninstalls the runtime before it is destroyed; the link thread stays parked in it.
struct LinkThreadClock {
    LinkThreadClock() : scope(runtime) {}
    // A play may have woken the link thread: it records its next sleep before the record goes.
    ~LinkThreadClock() { runtime.clock.WaitUntilQuiet(); }
    RecordingRuntime runtime;
    ScopedRuntime scope;
};

json ReadFormDescription(const std::string& uuid) {
    return json::parse(R"({
        "keep": "False", "name": "Bitten", "uuid": ")" +
                       uuid + R"(",
        "tracks": [{
            "once": "False", "stop_name": "", "action_type": "Shake", "intensity_mode": "Fade",
            "interval": 0, "start_time": 0, "end_time": 250, "start_intensity": 90,
            "end_intensity": 10, "index": [1, 2, 5, 6]
        }]})");
}

std::string SeekAnswer(const json& description) {
    return json{
        {"Method", "seek_by_uuid"}, {"ReqId", "1"}, {"Result", EncodeBase64(description.dump())}}
        .dump();
}

class ServiceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = EffectLibrary::FromFile(kSampleLibrary);
        // One entry carries a uuid other than the name it is asked by.
        library.Put("alpha", ReadFormDescription("AlphaUuid"));
        service = std::make_unique<PlayerService>(library);
        ASSERT_TRUE(service->Start(0));
        ReplacePlayerServiceUrl(service->Url());
        ConnectToPlayerService();
        ASSERT_TRUE(service->WaitForConnections(1));
    }

    // Sends a message from the service and waits until it has reached the plugin's socket.
    void ServiceSends(const std::string& text) {
        service->SendRaw(text);
        ASSERT_TRUE(service->WaitUntilSent());
    }

    // Polls the link from the test's thread until `done` holds.
    bool PollLinkUntil(const std::function<bool()>& done) { return RepeatUntil(PollLink, done); }
    // The test's thread stands in for the link thread: it writes what was handed over until the
    // service has `count` requests.
    bool WaitForRequests(size_t count) {
        return RepeatUntil(SendHandedOverRequests,
                           [&] { return service->Requests().size() >= count; });
    }

    testing::LogCapture log;  // before connecting, so that "is connected" is captured
    EffectLibrary library;
    std::unique_ptr<PlayerService> service;
};

TEST_F(ServiceLinkTest, FirstRequestLeavesWithTheExactEnvelope) {
    SendPlayEffectByUuid("MeleeFist");
    ASSERT_TRUE(WaitForRequests(1));
    const std::string expected =
        R"({"Body":"NjExNjcwO01lbGVlRmlzdA==","Method":"play_effect_by_uuid","ReqId":"0"})";
    EXPECT_EQ(service->Requests()[0].text, expected);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"is connected", "request", expected}));
}

TEST(ServiceRequestText, MatchesTheEnvelopeTheJsonLibraryBuilds) {
    EffectDescription content;
    content.name = "Bite";
    content.uuid = "Bite";
    content.tracks.emplace_back();
    const std::vector<std::string> methods = {"register_app", "play_effect_by_uuid",
                                              "play_effect_by_content", "seek_by_uuid"};
    const std::vector<std::string> bodies = {"", "611670;Skyrim VR",
                                             SerializeEffectDescription(content)};
    const std::vector<std::string> reqIds = {"0", "7", "2147483647", "-2147483648", "-1"};
    for (const std::string& method : methods) {
        for (const std::string& body : bodies) {
            for (const std::string& reqId : reqIds) {
                const std::string encodedBody = EncodeBase64(body);
                json envelope = json::object();
                envelope["Method"] = method;
                envelope["Body"] = encodedBody;
                envelope["ReqId"] = reqId;
                EXPECT_EQ(ServiceRequestText(method, encodedBody, reqId), envelope.dump())
                    << method << " " << reqId << " " << body;
            }
        }
    }
}

TEST_F(ServiceLinkTest, EachSendBuildsItsBodyAndTakesTheNextId) {
    EffectDescription content;
    content.name = "Bite";
    content.uuid = "Bite";
    content.tracks.emplace_back();
    const std::string written = SerializeEffectDescription(content);

    SendRegisterApp();
    SendPlayEffectByContent(written);
    SendSeekEffectByUUid("Bite");
    SendPlayEffectByUuid("MeleeFist");
    ASSERT_TRUE(WaitForRequests(4));
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"register_app", "611670;Skyrim VR"},
        {"play_effect_by_content", written},
        {"seek_by_uuid", "611670;Bite"},
        {"play_effect_by_uuid", "611670;MeleeFist"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].method, expected[i].first);
        EXPECT_EQ(requests[i].body, expected[i].second);
        EXPECT_EQ(requests[i].reqId, std::to_string(i));
        const json envelope = {{"Body", EncodeBase64(expected[i].second)},
                               {"Method", expected[i].first},
                               {"ReqId", std::to_string(i)}};
        EXPECT_EQ(requests[i].text, envelope.dump());
    }
    const auto lines = log.Lines();
    const std::vector<std::string> seekLines(lines.begin() + 5, lines.begin() + 9);
    EXPECT_EQ(seekLines, (std::vector<std::string>{"SendSeekEffectByUUid", "Bite", "request",
                                                   requests[2].text}));
}

TEST_F(ServiceLinkTest, NamesAreLoggedAsTextNeverAsFormats) {
    SendSeekEffectByUUid("%s%n%d");
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_EQ(CountLines(log, "%s%n%d"), 1u);
    EXPECT_EQ(service->Requests()[0].body, "611670;%s%n%d");
}

TEST_F(ServiceLinkTest, RegistrationAnswerFetchesEveryCachedNameInByteOrder) {
    for (const char* name : {"MeleeFist", "Explosion", "alpha", "Bite", "Zzz"}) {
        SeedEffectCache(name);
    }
    SendRegisterApp();  // the service answers it
    ASSERT_TRUE(PollLinkUntil([&] { return service->Requests().size() >= 6; }));

    std::vector<std::string> asked;
    const auto requests = service->Requests();
    EXPECT_EQ(requests[0].method, "register_app");
    for (const auto& request : std::vector(requests.begin() + 1, requests.end())) {
        EXPECT_EQ(request.method, "seek_by_uuid");
        asked.push_back(request.body);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"611670;Bite", "611670;Explosion",
                                               "611670;MeleeFist", "611670;Zzz", "611670;alpha"}));

    // The answers come back in that order; the last one is filed under its own uuid.
    ASSERT_TRUE(service->WaitUntilSent());
    ASSERT_TRUE(PollLinkUntil([] { return Contains(CachedEffectNames(), "AlphaUuid"); }));
    for (const char* name : {"Bite", "Explosion", "MeleeFist"}) {
        EXPECT_EQ(GetCachedEffect(name), ReadEffectDescription(*library.Find(name))) << name;
    }
    EXPECT_EQ(GetCachedEffect("AlphaUuid"),
              ReadEffectDescription(ReadFormDescription("AlphaUuid")));
    EXPECT_EQ(GetCachedEffect("alpha"), EffectDescription{});  // stays as seeded
    EXPECT_EQ(GetCachedEffect("Zzz"), EffectDescription{});    // the service has no such effect
    EXPECT_EQ(CachedEffectNames(), (std::vector<std::string>{"AlphaUuid", "Bite", "Explosion",
                                                             "MeleeFist", "Zzz", "alpha"}));
}

TEST_F(ServiceLinkTest, MalformedAnswersAreDroppedWholeAndTheLinkGoesOn) {
    SeedEffectCache("Bite");
    const EffectDescription stored = ReadEffectDescription(ReadFormDescription("Bite"));
    StoreCachedEffect(stored);

    const auto spoiled = [](const std::function<void(json&)>& spoil) {
        json description = ReadFormDescription("Bite");
        description["name"] = "Spoiled";
        spoil(description);
        return SeekAnswer(description);
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "this is not JSON"},
        {"not an object", R"(["seek_by_uuid"])"},
        {"no Method", R"({"Result":""})"},
        {"no Result", R"({"Method":"register_app"})"},
        {"Method a number", R"({"Method":1,"Result":""})"},
        {"Result an object", R"({"Method":"register_app","Result":{}})"},
        {"ReqId a number", R"({"Method":"register_app","Result":"","ReqId":3})"},
        {"Result not Base64", R"({"Method":"seek_by_uuid","Result":"not*base64"})"},
        {"Base64 of non-JSON",
         json{{"Method", "seek_by_uuid"}, {"Result", EncodeBase64("{nope")}}.dump()},
        {"Base64 of an array",
         json{{"Method", "seek_by_uuid"}, {"Result", EncodeBase64("[]")}}.dump()},
        {"description without keep", spoiled([](json& d) { d.erase("keep"); })},
        {"uuid a number", spoiled([](json& d) { d["uuid"] = 5; })},
        {"keep a boolean", spoiled([](json& d) { d["keep"] = true; })},
        {"tracks an object", spoiled([](json& d) { d["tracks"] = json::object(); })},
        {"track not an object", spoiled([](json& d) { d["tracks"].push_back(7); })},
        {"track without index", spoiled([](json& d) { d["tracks"][0].erase("index"); })},
        {"once a boolean", spoiled([](json& d) { d["tracks"][0]["once"] = true; })},
        {"interval a text", spoiled([](json& d) { d["tracks"][0]["interval"] = "5"; })},
        {"index element null", spoiled([](json& d) { d["tracks"][0]["index"][1] = nullptr; })},
    };

    // Through the link thread, so that it is seen to survive every one of them.
    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    const std::string dropped = "dropped a message from the player service that could not be read";
    for (size_t i = 0; i < cases.size(); ++i) {
        ServiceSends(cases[i].second);
        clock.runtime.clock.AdvanceBy(kPollPeriod);
        ASSERT_EQ(CountLines(log, dropped), i + 1) << cases[i].first;
        EXPECT_EQ(GetCachedEffect("Bite"), stored) << cases[i].first;
        EXPECT_EQ(CachedEffectNames(), std::vector<std::string>{"Bite"}) << cases[i].first;
    }
    EXPECT_EQ(clock.runtime.clock.LiveThreads(), 1u);
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 0u);  // no register answer was taken

    // A well-formed answer after all that is still stored.
    json replacement = ReadFormDescription("Bite");
    replacement["name"] = "Replacement";
    ServiceSends(SeekAnswer(replacement));
    clock.runtime.clock.AdvanceBy(kPollPeriod);
    EXPECT_EQ(GetCachedEffect("Bite").name, "Replacement");
    EXPECT_EQ(service->Requests().size(), 0u);
}

TEST_F(ServiceLinkTest, LinkThreadPollsEvery930MillisecondsAndSleepsUntilThen) {
    SeedEffectCache("Bite");
    SeedEffectCache("MeleeFist");
    SendRegisterApp();  // the service answers it
    ASSERT_TRUE(WaitForRequests(1));
    ASSERT_TRUE(service->WaitUntilSent());

    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    VirtualRuntime& time = clock.runtime.clock;
    time.AdvanceBy(kPollPeriod - 1);
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 0u);
    // The service answers the seeks only once the link thread sleeps to its next poll, so that
    // their answers cannot reach the plugin while a pump still runs (they would be handed on at
    // the next pass, not the next poll). Where the system finishes a write later (Windows), the
    // thread takes 30 ms passes until the seeks are written.
    service->SetAnswering(false);
    time.AdvanceBy(1);  // the first poll: 31 sleeps of 30 ms
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 2u);
    while (clock.runtime.SleepsSince(kPollPeriod).back() == kConnectedPassMilliseconds &&
           time.Now() < 2 * kPollPeriod - kConnectedPassMilliseconds) {
        time.AdvanceBy(kConnectedPassMilliseconds);
    }
    ASSERT_TRUE(service->WaitForRequests(3));
    service->SetAnswering(true);

    // The seek answers wait in the socket until the next poll, 930 ms later.
    ASSERT_TRUE(service->WaitUntilSent());
    time.AdvanceBy(2 * kPollPeriod - 1 - time.Now());
    EXPECT_TRUE(GetCachedEffect("Bite").tracks.empty());
    time.AdvanceBy(1);
    EXPECT_EQ(GetCachedEffect("Bite"), ReadEffectDescription(*library.Find("Bite")));
    EXPECT_EQ(GetCachedEffect("MeleeFist"), ReadEffectDescription(*library.Find("MeleeFist")));

    // From poll to poll one sleep (on Linux, where a write leaves at once) or the write's passes
    // and then one sleep; the next poll's sleep has begun. The registration handed over before
    // the thread started woke its first sleep at once.
    const std::vector<int64_t> sleeps = clock.runtime.SleepsSince(1);
    ASSERT_GE(sleeps.size(), 2u);
    for (size_t pass = 0; pass + 2 < sleeps.size(); ++pass) {
        EXPECT_EQ(sleeps[pass], kConnectedPassMilliseconds) << pass;
    }
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end() - 1, int64_t{0}), kPollPeriod);
    EXPECT_EQ(sleeps.back(), kPollPeriod);
#ifndef _WIN32
    EXPECT_EQ(sleeps, std::vector<int64_t>(2, kPollPeriod));
#endif
    EXPECT_EQ(clock.runtime.SleepsSince(0).size(), sleeps.size() + 2);
}

TEST_F(ServiceLinkTest, ServiceClosingTakesTheLinkDownAtTheNextCheck) {
    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    VirtualRuntime& time = clock.runtime.clock;
    time.AdvanceBy(300);

    ::testing::internal::CaptureStderr();
    service->DropConnections();
    ASSERT_TRUE(service->WaitForConnections(0));
    time.AdvanceBy(kPollPeriod - 300);  // the poll at 930 ms finds the connection lost
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection error!\n");
    EXPECT_FALSE(IsLinkUp());  // and takes the link down in the same pass
    time.AdvanceBy(1000);
    EXPECT_EQ(clock.runtime.SleepsSince(kPollPeriod),
              std::vector<int64_t>(21, kDownPassMilliseconds));

    const size_t linesBefore = log.Lines().size();
    SendPlayEffectByUuid("MeleeFist");
    SendRegisterApp();
    SendPlayEffectByContent("{}");
    PollLink();
    EXPECT_EQ(log.Lines().size(), linesBefore);
    EXPECT_EQ(UnsentRequestBytes(), 0u);
    EXPECT_FALSE(IsLinkConnected());
}

TEST_F(ServiceLinkTest, ClosingHandshakeAlsoTakesTheLinkDown) {
    ::testing::internal::CaptureStderr();
    service->CloseConnections();
    ASSERT_TRUE(RepeatUntil(PollLink, [] { return !IsLinkConnected(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection closed!\n");
    SendPlayEffectByUuid("Bite");
    EXPECT_EQ(CountLines(log, "request"), 0u);
}

// A request the service should get, of about `bytes` once framed.
std::string FillerRequest(size_t bytes) {
    return ServiceRequestText("play_effect_by_content", std::string(bytes, 'A'), "0");
}

// Hands over filler requests until the queue refuses even the smallest; how many it took.
size_t FillTheQueue() {
    size_t queued = 0;
    for (const size_t bytes : {size_t{4000}, size_t{0}}) {
        while (SendRequest(FillerRequest(bytes)) == SendOutcome::kQueued) {
            ++queued;
        }
    }
    return queued;
}

const std::string kLostLine =
    "requests to the player service are being lost: the link cannot keep up";

TEST_F(ServiceLinkTest, AFullQueueLosesRequestsWithOneLinePerRunOfLosses) {
    // Nobody takes what is handed over until the owner writes: the queue fills to its bound.
    const std::string request = FillerRequest(4000);
    const auto fill = [&] {
        size_t queued = 0;
        while (SendRequest(request) == SendOutcome::kQueued) {
            ++queued;
        }
        return queued;
    };
    const size_t queued = fill();
    EXPECT_GT(queued, kMaxQueuedRequestBytes / 5000);
    EXPECT_LE(QueuedRequestBytes(), kMaxQueuedRequestBytes);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(SendRequest(request), SendOutcome::kQueueFull);
    }
    EXPECT_EQ(CountLines(log, kLostLine), 1u);
    EXPECT_EQ(CountLines(log, "request"), queued);  // the lost ones leave no line of their own

    // Once written, the queue takes requests again, and a new run of losses says so once more.
    ASSERT_TRUE(WaitForRequests(queued));
    EXPECT_EQ(QueuedRequestBytes(), 0u);
    fill();
    EXPECT_EQ(SendRequest(request), SendOutcome::kQueueFull);
    EXPECT_EQ(CountLines(log, kLostLine), 2u);
}

TEST_F(ServiceLinkTest, TwoThreadsPlayingAtOnceBothArrive) {
    // Each thread plays at the same moment, many times; nothing is lost to the other's send.
    constexpr int kPlays = 500;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    const auto player = [&](const char* name) {
        start.wait();
        for (int i = 0; i < kPlays; ++i) {
            PlayEffect(FeltFeature::kBlows, name);
        }
    };
    std::thread left(player, "MeleeSwordLeft");
    std::thread right(player, "MeleeSwordRight");
    go.set_value();
    // The test's thread is the link thread meanwhile, writing what they hand over.
    ASSERT_TRUE(WaitForRequests(2 * kPlays));
    left.join();
    right.join();
    size_t leftArrived = 0;
    for (const auto& request : service->Requests()) {
        leftArrived += request.body == "611670;MeleeSwordLeft" ? 1 : 0;
    }
    EXPECT_EQ(leftArrived, static_cast<size_t>(kPlays));
    EXPECT_EQ(service->Requests().size(), 2u * kPlays);
    EXPECT_EQ(CountLines(log, kLostLine), 0u);
    // Each play's four lines stand together, never split by the other thread's.
    const auto lines = log.Lines();
    for (size_t i = 1; i + 3 < lines.size(); ++i) {
        if (lines[i].rfind("-----", 0) == 0) {
            EXPECT_NE(lines[i + 1].find("\tevent :MeleeSword"), std::string::npos) << i;
            EXPECT_EQ(lines[i + 2], "request") << i;
            EXPECT_NE(lines[i + 3].find("play_effect_by_uuid"), std::string::npos) << i;
        }
    }
}

// Resident memory of this process, in bytes.
size_t ResidentBytes() {
    return platform::ResidentMemoryBytes();
}

TEST_F(ServiceLinkTest, ServiceThatStopsReadingCostsBoundedMemoryAndBlocksNobody) {
    service->SetReading(false);
    EffectDescription large;
    large.name = large.uuid = "Explosion";
    for (int i = 0; i < 60; ++i) {
        EffectTrack track;
        track.stopName = "track-" + std::to_string(i);
        track.motorIndices = {0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 103, 104, 105, 106, 107};
        large.tracks.push_back(track);
    }
    const std::string content = SerializeEffectDescription(large);
    ASSERT_GT(content.size(), 8000u);

    const size_t residentBefore = ResidentBytes();
    constexpr int kSends = 8000;  // about 90 MB of requests
    for (int i = 0; i < kSends; ++i) {
        SendPlayEffectByContent(content);
        if (i % 100 == 0) {
            SendHandedOverRequests();  // the link thread takes what the socket lets it
        }
    }
    const size_t residentAfter = ResidentBytes();

    EXPECT_LE(UnsentRequestBytes(), WebSocketClient::kMaxUnsentBytes);
    EXPECT_GT(UnsentRequestBytes(), WebSocketClient::kMaxUnsentBytes / 2);
    EXPECT_LE(QueuedRequestBytes(), kMaxQueuedRequestBytes);
    EXPECT_GT(QueuedRequestBytes(), kMaxQueuedRequestBytes / 2);
    const size_t logged = CountLines(log, "request");
    EXPECT_LT(logged, static_cast<size_t>(kSends));  // the rest were dropped, silently
    EXPECT_EQ(NextReqId(), std::to_string(kSends));
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer keeps freed memory in quarantine, so resident size says nothing there.
    EXPECT_LT(residentAfter, residentBefore + 24u * 1024 * 1024)
        << "before " << residentBefore << ", after " << residentAfter;
#else
    (void)residentBefore;
    (void)residentAfter;
#endif

    // Once the service reads again, what was queued drains and arrives whole.
    service->SetReading(true);
    ASSERT_TRUE(RepeatUntil(PollLink,
                            [] { return UnsentRequestBytes() == 0 && QueuedRequestBytes() == 0; }));
    ASSERT_TRUE(WaitForRequests(logged));
    EXPECT_EQ(service->Requests()[0].body, content);
}

// A description as large as a long effect: tens of kilobytes of written form.
EffectDescription LargeDescription(const std::string& name, int tracks) {
    EffectDescription large;
    large.name = large.uuid = name;
    for (int i = 0; i < tracks; ++i) {
        EffectTrack track;
        track.stopName = "track-" + std::to_string(i);
        track.motorIndices = {0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 103, 104, 105, 106, 107};
        large.tracks.push_back(track);
    }
    return large;
}

TEST_F(ServiceLinkTest, EveryRequestLeavesAsOneFrameHoweverLong) {
    const std::string content = SerializeEffectDescription(LargeDescription("Explosion", 200));
    ASSERT_GT(content.size(), 40000u);
    SendPlayEffectByContent(content);
    SendPlayEffectByUuid("Bite");
    ASSERT_TRUE(WaitForRequests(2));
    const auto requests = service->Requests();
    EXPECT_EQ(requests[0].body, content);
    EXPECT_EQ(requests[0].frames, 1u);
    EXPECT_EQ(requests[1].frames, 1u);
}

TEST_F(ServiceLinkTest, AnswerLargerThanTheCapIsDroppedWholeAndTheLinkStaysUp) {
    SeedEffectCache("Bite");
    // A seek answer of 5 MiB, then a normal one that must still be filed.
    json huge = ReadFormDescription("Huge");
    huge["name"] = std::string(5u << 20, 'h');
    // Larger than the socket buffers: it can only leave as the plugin reads.
    service->SendRaw(SeekAnswer(huge));
    service->SendRaw(SeekAnswer(ReadFormDescription("Bite")));
    ASSERT_TRUE(PollLinkUntil([] { return !GetCachedEffect("Bite").tracks.empty(); }));
    EXPECT_EQ(GetCachedEffect("Bite"), ReadEffectDescription(ReadFormDescription("Bite")));
    EXPECT_EQ(CachedEffectNames(), std::vector<std::string>{"Bite"});
    EXPECT_EQ(CountLines(log, "dropped a message from the player service that could not be read"),
              1u);
    EXPECT_TRUE(IsLinkConnected());
    SendPlayEffectByUuid("Bite");
    ASSERT_TRUE(WaitForRequests(1));
}

// A text made of `count` frames of one kind, each with a short payload.
std::string Frames(sim::FrameOpcode opcode, size_t count) {
    std::string bytes;
    const std::string frame = sim::ServerFrame(opcode, "flood");
    bytes.reserve(frame.size() * count);
    for (size_t i = 0; i < count; ++i) {
        bytes += frame;
    }
    return bytes;
}

TEST_F(ServiceLinkTest, ControlFrameFloodHoldsNoSenderAndNoPoll) {
    for (const sim::FrameOpcode opcode : {sim::FrameOpcode::kPong, sim::FrameOpcode::kPing}) {
        SCOPED_TRACE(static_cast<int>(opcode));
        const size_t before = service->Requests().size();
        service->Flood(Frames(opcode, 20000));
        ASSERT_TRUE(RepeatUntil([] {}, [&] { return service->FloodsWritten() >= 2; }));
        // Each returns although the socket never runs dry; were a pump to run until it did, these
        // calls would never come back.
        for (int i = 0; i < 20; ++i) {
            SendPlayEffectByUuid("Bite");
            PollLink();
        }
        // What is left of them leaves with the next pumps.
        ASSERT_TRUE(PollLinkUntil([&] { return service->Requests().size() >= before + 20; }));
        service->Flood("");
        EXPECT_TRUE(IsLinkConnected());
    }
}

// A poll reads a bounded amount; what it left is read on at the pace of passes. Behind 4000 pings
// (more than one poll answers), a description arrives before the next poll, not after a dozen.
TEST_F(ServiceLinkTest, WhatAPollLeftAtItsBoundsIsReadOnAtThePaceOfPasses) {
    service->SendFrames(
        Frames(sim::FrameOpcode::kPing, 4000) +
        sim::ServerFrame(sim::FrameOpcode::kText, SeekAnswer(ReadFormDescription("Bite"))));
    ASSERT_TRUE(service->WaitUntilSent());
    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    VirtualRuntime& time = clock.runtime.clock;
    time.AdvanceBy(kPollPeriod);
    EXPECT_TRUE(GetCachedEffect("Bite").tracks.empty());  // one poll did not reach it
    while (GetCachedEffect("Bite").tracks.empty() && time.Now() < 2 * kPollPeriod) {
        time.AdvanceBy(kConnectedPassMilliseconds);
    }
    EXPECT_LT(time.Now(), 2 * kPollPeriod);
    EXPECT_EQ(GetCachedEffect("Bite"), ReadEffectDescription(ReadFormDescription("Bite")));
    // Passes of 30 ms while the backlog lasted, then a sleep to the next poll, which finds the
    // thread at its usual pace.
    time.AdvanceBy(2 * kPollPeriod - time.Now());
    const std::vector<int64_t> sleeps = clock.runtime.SleepsSince(kPollPeriod);
    ASSERT_GE(sleeps.size(), 3u);
    for (size_t pass = 0; pass + 2 < sleeps.size(); ++pass) {
        EXPECT_EQ(sleeps[pass], kConnectedPassMilliseconds) << pass;
    }
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end() - 1, int64_t{0}), kPollPeriod);
    EXPECT_EQ(sleeps.back(), kPollPeriod);
    EXPECT_TRUE(IsLinkConnected());
}

TEST_F(ServiceLinkTest, UnaskedAnswersAreBoundedAndAskedNamesAlwaysKept) {
    SeedEffectCache("Bite");
    constexpr size_t kAnswers = kMaxUnaskedCacheEntries + 100;
    for (size_t i = 0; i < kAnswers; ++i) {
        service->SendRaw(SeekAnswer(ReadFormDescription("Unasked" + std::to_string(i))));
    }
    ASSERT_TRUE(service->WaitUntilSent());
    // The plugin's own name still gets in once the bound is reached.
    ServiceSends(SeekAnswer(ReadFormDescription("Bite")));
    ASSERT_TRUE(PollLinkUntil([] { return !GetCachedEffect("Bite").tracks.empty(); }));

    EXPECT_EQ(CachedEffectNames().size(), 1 + kMaxUnaskedCacheEntries);
    EXPECT_LE(UnaskedCacheBytes(), kMaxUnaskedCacheBytes);
    EXPECT_TRUE(Contains(CachedEffectNames(), "Unasked0"));
    EXPECT_FALSE(Contains(CachedEffectNames(), "Unasked" + std::to_string(kAnswers - 1)));
    // The 100 dropped ones: a few lines, the rest counted for the summary.
    const size_t droppedLines =
        CountLines(log, "dropped a message from the player service that could not be read");
    EXPECT_GE(droppedLines, kDroppedLinesPerWindow);
    EXPECT_LT(droppedLines, 50u);
    // An unasked entry is replaced in place, within the bound.
    json replacement = ReadFormDescription("Unasked0");
    replacement["name"] = "Replacement";
    ServiceSends(SeekAnswer(replacement));
    ASSERT_TRUE(PollLinkUntil([] { return GetCachedEffect("Unasked0").name == "Replacement"; }));
}

// A script that plays ever-new names: those never described are kept up to their bound, the
// oldest forgotten first; seeded and described names stay whatever is played.
TEST(EffectCacheBound, NamesPlayedButNeverDescribedAreForgottenOldestFirst) {
    SeedEffectCache("Bite");
    bool askService = false;
    GetCachedEffect("Described", &askService);
    EffectDescription described;
    described.name = described.uuid = "Described";
    described.tracks.resize(1);
    ASSERT_TRUE(StoreCachedEffect(described));

    const auto played = [](size_t i) { return "Played" + std::to_string(i); };
    constexpr size_t kPlayed = kMaxUndescribedPlayedNames + 10;
    for (size_t i = 0; i < kPlayed; ++i) {
        GetCachedEffect(played(i), &askService);
        ASSERT_TRUE(askService);
    }
    const std::vector<std::string> names = CachedEffectNames();
    EXPECT_EQ(names.size(), 2 + kMaxUndescribedPlayedNames);
    EXPECT_TRUE(Contains(names, "Bite"));
    EXPECT_TRUE(Contains(names, "Described"));
    EXPECT_EQ(GetCachedEffect("Described"), described);
    EXPECT_FALSE(Contains(names, played(9)));
    EXPECT_TRUE(Contains(names, played(10)));
    EXPECT_TRUE(Contains(names, played(kPlayed - 1)));

    // A kept name is asked for until its request is queued, and then never again.
    GetCachedEffect(played(kPlayed - 1), &askService);
    EXPECT_TRUE(askService);
    NoteSeekQueued(played(kPlayed - 1));
    GetCachedEffect(played(kPlayed - 1), &askService);
    EXPECT_FALSE(askService);
}

TEST_F(ServiceLinkTest, OneSeekBurstPerRegistrationSent) {
    SeedEffectCache("Bite");
    SeedEffectCache("MeleeFist");
    SendRegisterApp();  // the service answers it once
    ASSERT_TRUE(PollLinkUntil([&] { return service->Requests().size() >= 3; }));
    // Unasked answers that follow are dropped, whatever their number.
    for (int i = 0; i < 3; ++i) {
        service->SendRaw(R"({"Method":"register_app","Result":""})");
    }
    ASSERT_TRUE(service->WaitUntilSent());
    const std::string dropped = "dropped a message from the player service that could not be read";
    ASSERT_TRUE(PollLinkUntil([&] { return CountLines(log, dropped) >= 3; }));
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 2u);
    EXPECT_EQ(service->Requests().size(), 3u);

    // A second registration allows a second burst.
    SendRegisterApp();
    ASSERT_TRUE(PollLinkUntil([&] { return service->Requests().size() >= 6; }));
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 4u);
}

TEST(DroppedMessageLine, FewLinesThenOneSummaryPerSecond) {
    testing::LogCapture log;
    VirtualRuntime clock;
    ScopedRuntime scope(clock);
    const std::string line = "dropped a message from the player service that could not be read";
    for (int i = 0; i < 1000; ++i) {
        HandleServiceMessage("not JSON");
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>(kDroppedLinesPerWindow, line));

    clock.AdvanceBy(kDroppedLineWindowMilliseconds - 1);
    PollLink();  // the window is not over yet
    EXPECT_EQ(log.Lines().size(), kDroppedLinesPerWindow);
    clock.AdvanceBy(1);
    PollLink();  // now it is: one summary, even with the link down
    std::vector<std::string> expected(kDroppedLinesPerWindow, line);
    expected.push_back("dropped 995 more messages from the player service that could not be read");
    EXPECT_EQ(log.Lines(), expected);

    // A new window logs its first drops again; a quiet window writes nothing.
    HandleServiceMessage("not JSON");
    expected.push_back(line);
    clock.AdvanceBy(5 * kDroppedLineWindowMilliseconds);
    PollLink();
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(ServiceLinkTest, OutsideNamesAreLoggedWithTheirControlCharactersEscaped) {
    // A name the service files itself, forged to look like lines of the log and to steer a
    // terminal, is asked for by the next registration's burst.
    const std::string forged = "Evil\nis connected\r\x1b[2J\t\x7f\xC2\x9B end";
    json description = ReadFormDescription("Evil");
    description["uuid"] = forged;
    ServiceSends(SeekAnswer(description));
    ASSERT_TRUE(PollLinkUntil([&] { return Contains(CachedEffectNames(), forged); }));
    SendRegisterApp();
    ASSERT_TRUE(PollLinkUntil([&] { return service->Requests().size() >= 2; }));
    EXPECT_EQ(service->Requests()[1].body, "611670;" + forged);  // the wire keeps it as it is

    const std::string escaped = "Evil\\nis connected\\r\\x1b[2J\\t\\x7f\\u009b end";
    EXPECT_EQ(CountLines(log, escaped), 1u);
    EXPECT_EQ(CountLines(log, "is connected"), 1u);  // the real one only
    EXPECT_EQ(log.Content().find('\x1b'), std::string::npos);
}

TEST_F(ServiceLinkTest, DescriptionsPastTheirBoundAreReadErrors) {
    SeedEffectCache("Bite");
    json tooMany = ReadFormDescription("Bite");
    tooMany["tracks"][0]["index"] = std::vector<int>(kMaxMotorIndicesPerDescription + 1, 1);
    ServiceSends(SeekAnswer(tooMany));
    json atBound = ReadFormDescription("Bite");
    atBound["tracks"][0]["index"] = std::vector<int>(kMaxMotorIndicesPerDescription, 1);
    ServiceSends(SeekAnswer(atBound));
    ASSERT_TRUE(PollLinkUntil([] { return !GetCachedEffect("Bite").tracks.empty(); }));
    EXPECT_EQ(GetCachedEffect("Bite").tracks[0].motorIndices.size(),
              kMaxMotorIndicesPerDescription);
    EXPECT_EQ(CountLines(log, "dropped a message from the player service that could not be read"),
              1u);
}

TEST_F(ServiceLinkTest, NameNotFetchedAtStartIsAskedForOnceAndThenPlayedDirected) {
    // Not among the names fetched at start, but the service knows it.
    ASSERT_NE(library.Find("UnarmedDragon"), nullptr);
    PlayEffectDirectional(FeltFeature::kBlows, "UnarmedDragon", 90.0f, 0.3f);
    ASSERT_TRUE(WaitForRequests(2));
    auto requests = service->Requests();
    // The first play is the empty copy, as before; the service is asked right after it.
    EXPECT_EQ(requests[0].body, R"({"keep":false,"name":"","uuid":""})");
    EXPECT_EQ(requests[1].method, "seek_by_uuid");
    EXPECT_EQ(requests[1].body, "611670;UnarmedDragon");

    ASSERT_TRUE(service->WaitUntilSent());
    ASSERT_TRUE(PollLinkUntil([] { return !GetCachedEffect("UnarmedDragon").tracks.empty(); }));
    PlayEffectDirectional(FeltFeature::kBlows, "UnarmedDragon", 90.0f, 0.3f);
    ASSERT_TRUE(WaitForRequests(3));
    const EffectDescription stored = ReadEffectDescription(*library.Find("UnarmedDragon"));
    EXPECT_EQ(service->Requests()[2].body,
              SerializeEffectDescription(DirectEffect(stored, 90.0f, 0.3f)));
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 1u);  // asked once only
}

TEST_F(ServiceLinkTest, SeekLostToAFullQueueIsAskedAgainAtTheNextPlay) {
    const size_t filler = FillTheQueue();
    PlayEffectDirectional(FeltFeature::kBlows, "UnarmedDragon", 0.0f,
                          0.0f);  // play and seek both lost
    ASSERT_TRUE(WaitForRequests(filler));

    PlayEffectDirectional(FeltFeature::kBlows, "UnarmedDragon", 0.0f,
                          0.0f);  // empty again, and asks now
    PlayEffectDirectional(FeltFeature::kBlows, "UnarmedDragon", 0.0f,
                          0.0f);  // asked already: no second seek
    ASSERT_TRUE(WaitForRequests(filler + 3));
    std::vector<std::string> methods;
    const auto requests = service->Requests();
    for (size_t i = filler; i < requests.size(); ++i) {
        methods.push_back(requests[i].method);
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"play_effect_by_content", "seek_by_uuid",
                                                 "play_effect_by_content"}));
    // Names seeded at start are left to the registration's burst, as before.
    SeedEffectCache("Bite");
    PlayEffectDirectional(FeltFeature::kBlows, "Bite", 0.0f, 0.0f);
    ASSERT_TRUE(WaitForRequests(filler + 4));
    EXPECT_EQ(service->Requests()[filler + 3].method, "play_effect_by_content");
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 2u);  // the lost one and the queued one
}

TEST(ServiceLinkAbsent, ServiceAbsentAtConnectLeavesTheLinkDownForGood) {
    testing::LogCapture log;
    PlayerService service;
    ASSERT_TRUE(service.Start(0));
    const uint16_t port = service.Port();
    service.Stop();  // nobody listens there now

    ReplacePlayerServiceUrl(service.Url());
    ::testing::internal::CaptureStderr();
    ConnectToPlayerService();
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(IsLinkConnected());

    SeedEffectCache("Bite");
    SendRegisterApp();
    SendPlayEffectByUuid("Bite");
    SendPlayEffectByContent("{}");
    PollLink();
    // The one line of the link says why, since the client's reason goes only to standard error.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"the player service could not be reached at " +
                                                    service.Url()});
    const std::vector<std::string> unreachable = log.Lines();

    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    clock.runtime.clock.AdvanceBy(500);
    EXPECT_EQ(clock.runtime.SleepsSince(0), std::vector<int64_t>(11, kDownPassMilliseconds));

    // A service that starts later is never reached: the connection is tried once per process.
    ASSERT_TRUE(service.Start(port));
    ConnectToPlayerService();
    clock.runtime.clock.AdvanceBy(1000);
    SendPlayEffectByUuid("Bite");
    EXPECT_EQ(service.ConnectionCount(), 0u);
    EXPECT_EQ(log.Lines(), unreachable);
    EXPECT_EQ(clock.runtime.clock.LiveThreads(), 1u);
}

TEST_F(ServiceLinkTest, APlayWakesTheLinkThreadToSendAtOnce) {
    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    VirtualRuntime& time = clock.runtime.clock;
    time.AdvanceBy(100);
    // The clock stands still: the play leaves because the link thread was woken, not polled.
    PlayEffect(FeltFeature::kBlows, "MeleeFist");
    ASSERT_TRUE(service->WaitForRequests(1));
    EXPECT_EQ(service->Requests()[0].body, "611670;MeleeFist");
    time.WaitUntilQuiet();
    // And the thread sleeps on to its poll, not for a 30 ms pass.
    EXPECT_EQ(clock.runtime.SleepsSince(100), std::vector<int64_t>{kPollPeriod - 100});
}

// Several threads play while the service pings, floods, closes and comes back: run under the
// thread sanitizer, any data race between the players and the link thread is reported.
TEST_F(ServiceLinkTest, ThreadsPlayingWhileTheServicePingsFloodsAndClosesShareNothingUnguarded) {
    ConfigureLinkReconnection(true, kMinReconnectIntervalMilliseconds);
    SpawnDetached(RunLinkThread);  // the production runtime: a real link thread
    // The players stop and are joined however the test ends.
    struct Players {
        ~Players() {
            playing.store(false);
            for (std::thread& player : threads) {
                player.join();
            }
        }
        std::atomic<bool> playing{true};
        std::vector<std::thread> threads;
    } players;
    for (int t = 0; t < 4; ++t) {
        players.threads.emplace_back([&, t] {
            while (players.playing.load()) {
                if (t % 2 == 0) {
                    PlayEffect(FeltFeature::kBlows, "MeleeFist");
                } else {
                    PlayEffectDirectional(FeltFeature::kBlows, "MeleeSwordLeft", 45.0f * t, 0.05f);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    const auto arrived = [&](size_t more) {
        const size_t before = service->Requests().size();
        return RepeatUntil([] {}, [&] { return service->Requests().size() >= before + more; });
    };
    // Counted from the log: the service's count of connections may pass through zero between
    // two of its looks, as the link comes back a reconnection interval later.
    const auto cameBack = [&](size_t times) {
        return RepeatUntil([] {},
                           [&] {
                               return CountLines(log, "the link to the player service is back") >=
                                          times &&
                                      service->ConnectionCount() == 1;
                           });
    };
    EXPECT_TRUE(arrived(50));
    service->Flood(sim::ServerFrame(sim::FrameOpcode::kPing, "are you there"));
    EXPECT_TRUE(arrived(50));
    service->Flood("");
    service->CloseConnections();
    // Reconnected, registered again, and playing again.
    ASSERT_TRUE(cameBack(1));
    EXPECT_TRUE(arrived(50));
    service->DropConnections();
    ASSERT_TRUE(cameBack(2));
    EXPECT_TRUE(arrived(50));
    EXPECT_EQ(CountLines(log, "the link to the player service was lost"), 2u);
}

// The service's start and restarts, with reconnection on (true) and off (false).
class ServiceLinkComingBack : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        library = EffectLibrary::FromFile(kSampleLibrary);
        service = std::make_unique<PlayerService>(library);
        ConfigureLinkReconnection(GetParam(), kInterval);
    }

    static constexpr int64_t kInterval = 3000;
    testing::LogCapture log;
    EffectLibrary library;
    std::unique_ptr<PlayerService> service;
};

TEST_P(ServiceLinkComingBack, ServiceStartingAfterTheGame) {
    ASSERT_TRUE(service->Start(0));
    const uint16_t port = service->Port();
    service->Stop();
    ReplacePlayerServiceUrl(service->Url());
    ::testing::internal::CaptureStderr();
    ConnectToPlayerService();
    SeedEffectCache("Bite");
    SendRegisterApp();  // lost: nobody listens yet
    const std::string unreachable =
        "the player service could not be reached at ws://127.0.0.1:" + std::to_string(port) +
        "/v1/tact/";

    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    VirtualRuntime& time = clock.runtime.clock;
    time.AdvanceBy(kInterval);  // one more try, as nobody listens still
    ASSERT_TRUE(service->Start(port));
    time.AdvanceBy(kInterval - 1);
    EXPECT_EQ(service->ConnectionCount(), 0u);
    time.AdvanceBy(1);
    ::testing::internal::GetCapturedStderr();
    if (!GetParam()) {
        // Tried once per process: never reached, and the log said so once.
        time.AdvanceBy(10 * kInterval);
        PlayEffect(FeltFeature::kBlows, "Bite");
        EXPECT_EQ(service->ConnectionCount(), 0u);
        EXPECT_EQ(log.Lines().front(), unreachable);
        EXPECT_EQ(CountLines(log, "request"), 0u);
        return;
    }
    // Reached at the next try, registered, and the descriptions asked for at the next poll.
    ASSERT_TRUE(service->WaitForRequests(1));
    EXPECT_EQ(service->Requests()[0].method, "register_app");
    ASSERT_TRUE(service->WaitUntilSent());
    time.AdvanceBy(kPollPeriod);
    ASSERT_TRUE(service->WaitForRequests(2));
    EXPECT_EQ(service->Requests()[1].body, "611670;Bite");
    ASSERT_TRUE(service->WaitUntilSent());
    time.AdvanceBy(kPollPeriod);
    EXPECT_EQ(GetCachedEffect("Bite"), ReadEffectDescription(*library.Find("Bite")));
    const auto lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], unreachable);  // said once, however many tries failed
    EXPECT_EQ(lines[1], "is connected");
}

TEST_P(ServiceLinkComingBack, ServiceRestartingDuringTheGame) {
    ASSERT_TRUE(service->Start(0));
    const uint16_t port = service->Port();
    ReplacePlayerServiceUrl(service->Url());
    ConnectToPlayerService();
    ASSERT_TRUE(service->WaitForConnections(1));
    // One description came before the restart; the other never did.
    SeedEffectCache("Bite");
    SeedEffectCache("MeleeFist");
    ASSERT_TRUE(StoreCachedEffect(ReadEffectDescription(*library.Find("Bite"))));

    LinkThreadClock clock;
    SpawnDetached(RunLinkThread);
    VirtualRuntime& time = clock.runtime.clock;
    ::testing::internal::CaptureStderr();
    service->Stop();
    time.AdvanceBy(kPollPeriod);  // the poll finds the connection lost
    EXPECT_FALSE(IsLinkUp());
    ASSERT_TRUE(service->Start(port));
    const size_t linesBefore = log.Lines().size();
    PlayEffect(FeltFeature::kBlows, "Bite");  // the link is down: only the play's own lines
    EXPECT_EQ(log.Lines().size(), linesBefore + 2);
    time.AdvanceBy(kInterval);
    ::testing::internal::GetCapturedStderr();
    if (!GetParam()) {
        time.AdvanceBy(10 * kInterval);
        EXPECT_EQ(service->ConnectionCount(), 0u);
        EXPECT_EQ(CountLines(log, "the link to the player service was lost"), 0u);
        EXPECT_EQ(log.Lines().size(), linesBefore + 2);
        return;
    }
    // Back: the loss and the return are said, the application registered again, and only the
    // description the cache lacks is asked for.
    ASSERT_TRUE(service->WaitForRequests(1));
    EXPECT_EQ(service->Requests()[0].method, "register_app");
    ASSERT_TRUE(service->WaitUntilSent());
    time.AdvanceBy(kPollPeriod);
    ASSERT_TRUE(service->WaitForRequests(2));
    EXPECT_EQ(service->Requests()[1].body, "611670;MeleeFist");
    PlayEffect(FeltFeature::kBlows, "Bite");
    ASSERT_TRUE(service->WaitForRequests(3));
    EXPECT_EQ(service->Requests()[2].body, "611670;Bite");
    EXPECT_EQ(CountLines(log, "the link to the player service was lost"), 1u);
    EXPECT_EQ(CountLines(log, "the link to the player service is back"), 1u);
    EXPECT_EQ(CountLines(log, "SendSeekEffectByUUid"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Reconnection, ServiceLinkComingBack, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "On" : "Off";
                         });

}  // namespace
}  // namespace SkyrimVR_Korvane
