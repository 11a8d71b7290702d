/*
 * Drives a real player service over a WebSocket on the same machine, and checks how it answers,
 * records and delivers messages and how its effect library is loaded. The fixture starts a fresh
 * service and one connected client for each of its tests; requests go out as JSON envelopes with a
 * Base64 body. The client moves data only when a test calls Poll, and hands over messages only in
 * Dispatch, so a test decides when the client reads. Waits on the service's own counts stand
 * between sending something and checking its effect.
 */
#include "sim/service/player_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/base64.h"
#include "link/effect_description.h"
#include "link/effect_json.h"
#include "link/websocket_client.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Built from the source directory given at compile time, so the tests find the file whatever
// directory they run in.
const std::string kSampleLibrary =
    std::string(KORVANE_SOURCE_DIR) + "/sim/service/effect_library.json";

// A null reqId leaves the key out altogether, while any other value keeps its JSON type: "0" goes
// out as a string and 7 as a number.
std::string Envelope(const std::string& method, const std::string& body, const json& reqId) {
    json envelope = {{"Method", method}, {"Body", EncodeBase64(body)}};
    if (!reqId.is_null()) {
        envelope["ReqId"] = reqId;
    }
    return envelope.dump();
}

class PlayerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = EffectLibrary::FromFile(kSampleLibrary);
        service = std::make_unique<PlayerService>(library);
        // Port 0 lets the system pick a free port, so the address is asked for only after Start
        // has succeeded.
        ASSERT_TRUE(service->Start(0));
        client = WebSocketClient::Open(service->Url());
        ASSERT_NE(client, nullptr);
    }

    // Sends one message and waits (real time, as a condition) for the service's answer.
    json Ask(const std::string& text) {
        client->SendText(text);
        std::vector<std::string> answers;
        const auto deadline = std::chrono::steady_clock::now() + PlayerService::kGenerousWait;
        // Ends at the first Dispatch that yields anything, or at the deadline, so a silent service
        // fails the test instead of hanging it.
        while (answers.empty() && std::chrono::steady_clock::now() < deadline) {
            client->Poll();
            client->Dispatch([&](const std::string& message) { answers.push_back(message); });
            std::this_thread::sleep_for(milliseconds(1));
        }
        // Two answers arriving in the same Dispatch fail here too, not just a missing one.
        EXPECT_EQ(answers.size(), 1u);
        // A timeout gives a null value, which the caller's comparison then reports as a mismatch;
        // indexing an empty vector would be undefined.
        return answers.empty() ? json() : json::parse(answers[0]);
    }

    // Members are destroyed in reverse order: the client goes first, then the service, and the
    // library it was built from last.
    EffectLibrary library;
    std::unique_ptr<PlayerService> service;
    std::unique_ptr<WebSocketClient> client;
};

TEST_F(PlayerServiceTest, AnswersRegistrationAndPlayRequests) {
    EXPECT_EQ(Ask(Envelope("register_app", "611670;Skyrim VR", "0")),
              json::parse(R"({"Method":"register_app","ReqId":"0","Result":""})"));
    EXPECT_EQ(Ask(Envelope("play_effect_by_uuid", "611670;Bite", "1")),
              json::parse(R"({"Method":"play_effect_by_uuid","ReqId":"1","Result":""})"));
    // Sent without a ReqId, so the expected answer has no ReqId key either.
    EXPECT_EQ(Ask(Envelope("play_effect_by_content", R"({"keep":false})", nullptr)),
              json::parse(R"({"Method":"play_effect_by_content","Result":""})"));
}

TEST_F(PlayerServiceTest, SeekAnswersWithTheLibraryDescriptionInBase64) {
    for (const char* name : {"MeleeFist", "Bite", "Explosion"}) {
        const json answer = Ask(Envelope("seek_by_uuid", std::string("611670;") + name, "4"));
        EXPECT_EQ(answer["Method"], "seek_by_uuid");
        EXPECT_EQ(answer["ReqId"], "4");
        const auto decoded = DecodeBase64(answer["Result"].get<std::string>());
        ASSERT_TRUE(decoded.has_value());
        // Compared as parsed JSON, so key order and spacing in the service's text don't matter.
        EXPECT_EQ(json::parse(*decoded), *library.Find(name));
        EXPECT_EQ(ReadEffectDescription(json::parse(*decoded)).uuid, name);
    }
}

TEST_F(PlayerServiceTest, SeekForAMissingNameAnswersWithAnEmptyResult) {
    EXPECT_EQ(Ask(Envelope("seek_by_uuid", "611670;NoSuchEffect", "9")),
              json::parse(R"({"Method":"seek_by_uuid","ReqId":"9","Result":""})"));
}

// Answers held while answering is off leave once it is on, in order, after what was sent in the
// meantime; the requests themselves are read and recorded as ever.
TEST_F(PlayerServiceTest, AnswersHeldWhileAnsweringIsOffLeaveInOrderOnceItIsOn) {
    service->SetAnswering(false);
    client->SendText(Envelope("seek_by_uuid", "611670;Bite", "1"));
    client->SendText(Envelope("register_app", "611670;Skyrim VR", "2"));
    client->Poll();
    // Both requests must have been read while answering is still off; otherwise the raw message
    // could go out before there was any answer to hold back.
    ASSERT_TRUE(service->WaitForRequests(2));
    service->SendRaw("sent while answers are held");
    // Succeeds although two answers are still held, so held answers don't count as waiting to be
    // sent.
    ASSERT_TRUE(service->WaitUntilSent());
    service->SetAnswering(true);
    ASSERT_TRUE(service->WaitUntilSent());

    std::vector<std::string> received;
    const auto deadline = std::chrono::steady_clock::now() + PlayerService::kGenerousWait;
    while (received.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        client->Poll();
        client->Dispatch([&](const std::string& message) { received.push_back(message); });
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], "sent while answers are held");
    EXPECT_EQ(json::parse(received[1])["ReqId"], "1");
    EXPECT_EQ(json::parse(received[1])["Method"], "seek_by_uuid");
    EXPECT_EQ(json::parse(received[2]),
              json::parse(R"({"Method":"register_app","ReqId":"2","Result":""})"));
}

TEST_F(PlayerServiceTest, RecordsEveryRequestAndTellsTheObserver) {
    std::vector<ReceivedRequest> observed;
    // The observer may run on a thread other than the test's, so both sides take this lock around
    // the vector.
    std::mutex observedLock;
    service->SetRequestObserver([&](const ReceivedRequest& request) {
        std::lock_guard<std::mutex> guard(observedLock);
        observed.push_back(request);
    });
    // In turn: a well-formed request, text that is no JSON, a method the service doesn't know with
    // a numeric ReqId, and a body that can't be decoded. Each must still be recorded, in this
    // order.
    const std::vector<std::string> texts = {
        Envelope("play_effect_by_uuid", "611670;MeleeFist", "0"),
        "not json at all",
        Envelope("unknown_method", "x", 7),
        R"({"Method":"play_effect_by_uuid","Body":"@@@","ReqId":"2"})",
    };
    for (const std::string& text : texts) {
        client->SendText(text);
    }
    client->Poll();
    ASSERT_TRUE(service->WaitForRequests(texts.size()));

    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(requests[i].text, texts[i]);
        EXPECT_GE(requests[i].milliseconds, 0);
    }
    EXPECT_EQ(requests[0].method, "play_effect_by_uuid");
    EXPECT_EQ(requests[0].reqId, "0");
    EXPECT_EQ(requests[0].body, "611670;MeleeFist");
    EXPECT_EQ(requests[1].method, "");
    EXPECT_EQ(requests[2].method, "unknown_method");
    // The number 7 is recorded as text.
    EXPECT_EQ(requests[2].reqId, "7");
    EXPECT_EQ(requests[3].body, "");  // not Base64

    // The observer refers to locals of this test, while the service lives until the fixture is
    // destroyed, so it is removed before they go out of scope.
    service->SetRequestObserver(nullptr);
    std::lock_guard<std::mutex> guard(observedLock);
    ASSERT_EQ(observed.size(), texts.size());
    EXPECT_EQ(observed[2].text, texts[2]);
}

TEST_F(PlayerServiceTest, ServesSeveralConnectionsAndStopsCleanly) {
    auto second = WebSocketClient::Open(service->Url());
    ASSERT_NE(second, nullptr);
    // The fixture's own client is the first of the two.
    ASSERT_TRUE(service->WaitForConnections(2));
    second->SendText(Envelope("play_effect_by_uuid", "611670;Bite", "0"));
    second->Poll();
    ASSERT_TRUE(service->WaitForRequests(1));

    service->Stop();
    EXPECT_EQ(service->ConnectionCount(), 0u);
    EXPECT_EQ(WebSocketClient::Open(service->Url()), nullptr);
}

// A pong shows that the client has read everything the service sent before its ping: a client
// that reads nothing answers no ping; one that reads ends the wait with the earlier message in
// hand (a late pong to a ping whose wait timed out counts for nothing). With no connection there
// is nothing to wait for.
TEST_F(PlayerServiceTest, APingIsAnsweredOnlyOnceTheClientHasReadUpToIt) {
    ASSERT_TRUE(service->WaitForConnections(1));
    service->SendRaw("sent before the pings");
    // Nothing polls the client during this wait, so no pong can come and the 100 ms run out.
    EXPECT_FALSE(service->PingAndWaitForPongs(milliseconds(100)));

    std::atomic<bool> done{false};
    bool answered = false;
    // The wait blocks, and the client answers only while it is polled, so the wait needs its own
    // thread. The plain bool is read only after join.
    std::thread waiter([&] {
        answered = service->PingAndWaitForPongs();
        done = true;
    });
    std::vector<std::string> received;
    while (!done) {
        client->Poll();
        client->Dispatch([&](const std::string& message) { received.push_back(message); });
        std::this_thread::sleep_for(milliseconds(1));
    }
    waiter.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(received, std::vector<std::string>{"sent before the pings"});

    client.reset();
    // The service has to notice the closed connection first, or the last ping would still have
    // someone to wait for.
    ASSERT_TRUE(service->WaitForConnections(0));
    EXPECT_FALSE(service->PingAndWaitForPongs());
}

TEST(PlayerServiceStart, TwoServicesCannotShareAPort) {
    PlayerService first;
    ASSERT_TRUE(first.Start(0));
    PlayerService second;
    std::string error;
    // The port is the one the first service was given, and the error text has to name it.
    EXPECT_FALSE(second.Start(first.Port(), &error));
    EXPECT_NE(error.find(std::to_string(first.Port())), std::string::npos) << error;
}

TEST(EffectLibraryTest, SampleLibraryHoldsValidDescriptionsUnderTheirOwnNames) {
    const EffectLibrary library = EffectLibrary::FromFile(kSampleLibrary);
    for (const char* name : {"MeleeFist", "Bite", "Explosion"}) {
        ASSERT_NE(library.Find(name), nullptr) << name;
    }
    for (const std::string& name : library.Names()) {
        const EffectDescription description = ReadEffectDescription(*library.Find(name));
        // Each entry's uuid must equal the key it is stored under.
        EXPECT_EQ(description.uuid, name);
        EXPECT_FALSE(description.tracks.empty()) << name;
    }
}

TEST(EffectLibraryTest, RejectsWhatIsNotALibraryOfDescriptions) {
    const std::string folder = testing::MakeTemporaryFolder("korvane-library");
    struct Case {
        const char* text;
        // Text the error message must contain: the kind of fault, or for the last case, which has
        // no tracks, the name of the entry.
        const char* named;
    };
    const std::vector<Case> cases = {
        {"[1, 2]", "object"},
        {"{not json", "not JSON"},
        {R"({"Bite": {"keep": "False", "name": "Bite", "uuid": "Bite"}})", "Bite"},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/library.json";
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text, file);
        std::fclose(file);
        try {
            EffectLibrary::FromFile(path);
            // Reached only if loading didn't throw.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(EffectLibrary::FromFile(folder + "/missing.json"), std::runtime_error);
}

}  // namespace
}  // namespace SkyrimVR_Korvane::sim
