// What the link does when the player service misbehaves at the WebSocket level, over real
// loopback sockets: for each fault, no call waits, the log stays short, and the link either goes
// on (the next good answer is filed) or goes down for good, as the protocol demands.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/base64.h"
#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/service_link.h"
#include "link/websocket_client.h"
#include "sim/service/player_service.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::FrameOpcode;
using sim::PlayerService;
using sim::ServerFrame;
using std::chrono::milliseconds;

// This is a ceiling, not an expected duration: RepeatUntil returns as soon as its condition holds,
// so only a failing wait costs the full twenty seconds.
constexpr milliseconds kGenerousWait{20000};
const std::string kDropped = "dropped a message from the player service that could not be read";

// The condition is tested before each step, so one that already holds runs no step at all. The
// deadline is looked at only between steps and cannot interrupt a step that blocks. A timeout
// returns false, which callers turn into a test failure with ASSERT_TRUE.
bool RepeatUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        step();
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

size_t CountLines(const testing::LogCapture& log, const std::string& line) {
    const auto lines = log.Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The description is JSON inside JSON: it is dumped, encoded as Base64 and carried as a string in
// "Result". It needs at least one track, because the tests recognise a filed answer by its
// effect's tracks no longer being empty.
std::string SeekAnswer(const std::string& uuid) {
    const json description = {{"keep", "False"},
                              {"name", uuid},
                              {"uuid", uuid},
                              {"tracks",
                               {{{"once", "False"},
                                 {"stop_name", ""},
                                 {"action_type", "Shake"},
                                 {"intensity_mode", "Const"},
                                 {"interval", 0},
                                 {"start_time", 0},
                                 {"end_time", 100},
                                 {"start_intensity", 50},
                                 {"end_intensity", 50},
                                 {"index", {1, 2}}}}}};
    return json{{"Method", "seek_by_uuid"}, {"Result", EncodeBase64(description.dump())}}.dump();
}

class LinkFaultMatrix : public ::testing::Test {
protected:
    // The order matters: the URL is known once the service has started, and it must be in place
    // before the link connects. Waiting for the connection ensures that frames sent by a test have
    // a peer. Both effects are seeded without tracks, so a later non-empty track list can only
    // come from an answer.
    void SetUp() override {
        ASSERT_TRUE(service.Start(0));
        ReplacePlayerServiceUrl(service.Url());
        ConnectToPlayerService();
        ASSERT_TRUE(service.WaitForConnections(1));
        SeedEffectCache("Bite");
        SeedEffectCache("After");
    }

    // Declared before the service, so it is destroyed after it and still captures while the
    // service shuts down.
    testing::LogCapture log;
    PlayerService service;
};

// One row of the matrix: the service writes `frames`, then a good answer for "After"; the link
// either files it (and goes on) or is found down.
void RunRow(PlayerService& service, const testing::LogCapture& log, const std::string& frames,
            bool linkStays, bool biteFiled, size_t droppedLines) {
    ::testing::internal::CaptureStderr();
    // The fault goes out first and the good answer follows on the same connection, so filing
    // "After" proves that the reader got past the fault.
    service.SendFrames(frames);
    service.SendRaw(SeekAnswer("After"));
    ASSERT_TRUE(service.WaitUntilSent());
    if (linkStays) {
        // Messages arrive in order, so once "After" is filed the frames before it have been dealt
        // with, and the checks on "Bite" and on the log below are settled.
        ASSERT_TRUE(RepeatUntil(PollLink, [] { return !GetCachedEffect("After").tracks.empty(); }));
        EXPECT_TRUE(IsLinkConnected());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    } else {
        ASSERT_TRUE(RepeatUntil(PollLink, [] { return !IsLinkConnected(); }));
        // The comparison is exact, so the failure must be reported once and not again on later
        // polls.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection error!\n");
        EXPECT_TRUE(GetCachedEffect("After").tracks.empty());
        // Down for good: requests are dropped silently, nobody waits.
        const size_t lines = log.Lines().size();
        SendPlayEffectByUuid("Bite");
        PollLink();
        EXPECT_EQ(log.Lines().size(), lines);
    }
    EXPECT_EQ(!GetCachedEffect("Bite").tracks.empty(), biteFiled);
    EXPECT_EQ(CountLines(log, kDropped), droppedLines);
    EXPECT_LT(log.Lines().size(), 10u);
}

TEST_F(LinkFaultMatrix, BinaryFrameIsDroppedAndTheLinkGoesOn) {
    // The payload is a valid answer for "Bite", so the opcode alone is the reason it is dropped.
    RunRow(service, log, ServerFrame(FrameOpcode::kBinary, SeekAnswer("Bite")), true, false, 1);
}

TEST_F(LinkFaultMatrix, FragmentedAnswerWithAPingBetweenIsFiled) {
    const std::string answer = SeekAnswer("Bite");
    // The cut falls inside the JSON text, so neither half can be parsed alone. WebSocket allows
    // control frames between fragments, and the ping's payload must not end up in the joined
    // message.
    const size_t half = answer.size() / 2;
    RunRow(service, log,
           ServerFrame(FrameOpcode::kText, answer.substr(0, half), false) +
               ServerFrame(FrameOpcode::kPing, "are you there") +
               ServerFrame(FrameOpcode::kContinuation, answer.substr(half)),
           true, true, 0);
}

TEST_F(LinkFaultMatrix, ContinuationWithNoMessageBegunFailsTheConnection) {
    // A continuation frame is a protocol error unless a fragmented message is open. The connection
    // fails instead of the message being dropped, hence no dropped line.
    RunRow(service, log, ServerFrame(FrameOpcode::kContinuation, SeekAnswer("Bite")), false, false,
           0);
}

TEST_F(LinkFaultMatrix, InvalidUtf8InATextFrameFailsTheConnection) {
    // C0 AF is an overlong form of "/", which UTF-8 forbids. Text that is valid UTF-8 but not JSON
    // costs only that message, as in the flood test; invalid UTF-8 in a text frame costs the
    // connection.
    RunRow(service, log,
           ServerFrame(FrameOpcode::kText, "{\"Method\":\"x\",\"Result\":\"\xC0\xAF\"}"), false,
           false, 0);
}

TEST_F(LinkFaultMatrix, ResetMidRunTakesTheLinkDownForGood) {
    SendPlayEffectByUuid("Bite");
    ASSERT_TRUE(service.WaitForRequests(1));
    ::testing::internal::CaptureStderr();
    service.ResetConnections();
    // Each step both sends and polls, so the loss may surface on either path, yet the error line
    // must still appear exactly once.
    ASSERT_TRUE(RepeatUntil(
        [] {
            SendPlayEffectByUuid("Bite");
            PollLink();
        },
        [] { return !IsLinkConnected(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection error!\n");
    const size_t lines = log.Lines().size();
    SendPlayEffectByUuid("Bite");
    EXPECT_EQ(log.Lines().size(), lines);
}

TEST_F(LinkFaultMatrix, MessageFloodIsReadAtItsOwnPaceWithABoundedLog) {
    // Endless small unreadable messages: reading pauses while too many wait, each poll hands over
    // a bounded number, and the log gets a few lines and a summary per second.
    service.Flood(ServerFrame(FrameOpcode::kText, "not JSON"));
    // The step is empty on purpose: nothing polls while the service writes, so the first poll
    // below meets a backlog.
    ASSERT_TRUE(RepeatUntil([] {}, [&] { return service.FloodsWritten() >= 1000; }));
    for (int poll = 0; poll < 50; ++poll) {
        SendPlayEffectByUuid("Bite");
        PollLink();
    }
    // At least one request must reach the service while the flood is still running, so incoming
    // traffic does not starve outgoing requests.
    ASSERT_TRUE(RepeatUntil(PollLink, [&] { return service.Requests().size() >= 1; }));
    service.Flood("");
    EXPECT_TRUE(IsLinkConnected());
    // Fifteen lines are allowed, against at least a thousand unreadable messages written.
    EXPECT_LE(CountLines(log, kDropped), 5u * 3);  // at most a few windows passed
    EXPECT_LT(log.Lines().size(), 200u);
}

TEST(LinkFaultMatrixOpen, PeerThatNeverCompletesTheHandshakeGivesNoConnection) {
    // The fixture is not used here because its SetUp requires a completed connection.
    PlayerService service;
    ASSERT_TRUE(service.Start(0));
    service.SetAnsweringHandshakes(false);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WebSocketClient::Open(service.Url(), 200), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("the handshake timed out"),
              std::string::npos);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
