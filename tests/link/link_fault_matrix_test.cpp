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
#include "runtime/runtime.h"
#include "runtime/virtual_runtime.h"
#include "sim/service/player_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;
using sim::FrameOpcode;
using sim::PlayerService;
using sim::ServerFrame;
using std::chrono::milliseconds;
using testing::CountLines;
using testing::RepeatUntil;

const std::string kDropped = "dropped a message from the player service that could not be read";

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
    void SetUp() override {
        ASSERT_TRUE(service.Start(0));
        ReplacePlayerServiceUrl(service.Url());
        ConnectToPlayerService();
        ASSERT_TRUE(service.WaitForConnections(1));
        SeedEffectCache("Bite");
        SeedEffectCache("After");
    }

    testing::LogCapture log;
    PlayerService service;
};

// One row of the matrix: the service writes `frames`, then a good answer for "After"; the link
// either files it (and goes on) or is found down.
void RunRow(PlayerService& service, const testing::LogCapture& log, const std::string& frames,
            bool linkStays, bool biteFiled, size_t droppedLines) {
    ::testing::internal::CaptureStderr();
    service.SendFrames(frames);
    service.SendRaw(SeekAnswer("After"));
    ASSERT_TRUE(service.WaitUntilSent());
    if (linkStays) {
        ASSERT_TRUE(RepeatUntil(PollLink, [] { return !GetCachedEffect("After").tracks.empty(); }));
        EXPECT_TRUE(IsLinkConnected());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    } else {
        ASSERT_TRUE(RepeatUntil(PollLink, [] { return !IsLinkConnected(); }));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection error!\n");
        EXPECT_TRUE(GetCachedEffect("After").tracks.empty());
        // Down for good: requests are dropped silently, nobody waits.
        const size_t lines = log.Lines().size();
        SendPlayEffectByUuid("Bite");
        PollLink();
        EXPECT_EQ(log.Lines().size(), lines);
        // Never half open: the TCP connection is ended too.
        EXPECT_TRUE(service.WaitForConnections(0));
    }
    EXPECT_EQ(!GetCachedEffect("Bite").tracks.empty(), biteFiled);
    EXPECT_EQ(CountLines(log, kDropped), droppedLines);
    EXPECT_LT(log.Lines().size(), 10u);
}

TEST_F(LinkFaultMatrix, BinaryFrameIsDroppedAndTheLinkGoesOn) {
    RunRow(service, log, ServerFrame(FrameOpcode::kBinary, SeekAnswer("Bite")), true, false, 1);
}

TEST_F(LinkFaultMatrix, FragmentedAnswerWithAPingBetweenIsFiled) {
    const std::string answer = SeekAnswer("Bite");
    const size_t half = answer.size() / 2;
    RunRow(service, log,
           ServerFrame(FrameOpcode::kText, answer.substr(0, half), false) +
               ServerFrame(FrameOpcode::kPing, "are you there") +
               ServerFrame(FrameOpcode::kContinuation, answer.substr(half)),
           true, true, 0);
}

TEST_F(LinkFaultMatrix, ContinuationWithNoMessageBegunFailsTheConnection) {
    RunRow(service, log, ServerFrame(FrameOpcode::kContinuation, SeekAnswer("Bite")), false, false,
           0);
}

TEST_F(LinkFaultMatrix, InvalidUtf8InATextFrameFailsTheConnection) {
    RunRow(service, log,
           ServerFrame(FrameOpcode::kText, "{\"Method\":\"x\",\"Result\":\"\xC0\xAF\"}"), false,
           false, 0);
}

// Frames a server must never send. Each fails the connection at once: the link is down for good
// with its line and the TCP connection ended, never left waiting for a closing handshake.
TEST_F(LinkFaultMatrix, FrameThatBreaksTheProtocolFailsTheConnectionAtOnce) {
    const struct {
        const char* fault;
        std::string frames;
    } rows[] = {
        {.fault = "masked frame from the server",
         .frames = std::string("\x81\x85\x01\x02\x03\x04", 6) + "abcde"},
        {.fault = "reserved bit set", .frames = std::string("\xC1\x02", 2) + "{}"},
        {.fault = "unknown opcode", .frames = std::string("\x83\x00", 2)},
        {.fault = "close code reserved for local use (1005)",
         .frames = ServerFrame(FrameOpcode::kClose, std::string("\x03\xED", 2))},
        {.fault = "close code below 1000",
         .frames = ServerFrame(FrameOpcode::kClose, std::string("\x00\x10", 2))},
        {.fault = "close frame with a one-byte payload",
         .frames = ServerFrame(FrameOpcode::kClose, "x")},
        {.fault = "invalid UTF-8 in a close reason",
         .frames = ServerFrame(FrameOpcode::kClose, std::string("\x03\xE8\xC0\xAF", 4))},
        {.fault = "ping of 126 bytes",
         .frames = ServerFrame(FrameOpcode::kPing, std::string(126, 'p'))},
        {.fault = "fragmented ping", .frames = ServerFrame(FrameOpcode::kPing, "are you", false)},
        {.fault = "text frame inside a fragmented message",
         .frames = ServerFrame(FrameOpcode::kText, "{\"Method\":", false) +
                   ServerFrame(FrameOpcode::kText, "\"x\"}")},
        {.fault = "64-bit length with its top bit set",
         .frames = std::string("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        PlayerService peer;
        ASSERT_TRUE(peer.Start(0));
        auto client = WebSocketClient::Open(peer.Url());
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(peer.WaitForConnections(1));
        // A peer that reads nothing more: it would never answer a close frame, so a client that
        // waited for the closing handshake would hang in it.
        peer.SetReading(false);
        ::testing::internal::CaptureStderr();
        peer.SendFrames(row.frames);
        peer.SendRaw("after");
        ASSERT_TRUE(peer.WaitUntilSent());
        std::vector<std::string> received;
        ASSERT_TRUE(RepeatUntil(
            [&] {
                client->Poll();
                client->Dispatch([&](const std::string& text) { received.push_back(text); });
            },
            [&] { return client->IsClosed(); }));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection error!\n");
        EXPECT_TRUE(received.empty());
        EXPECT_FALSE(client->SendText("too late"));
        peer.SetReading(true);
        EXPECT_TRUE(peer.WaitForConnections(0));
    }
}

// The same through the link: down for good, and the requests after it refused without a line.
TEST_F(LinkFaultMatrix, MaskedFrameTakesTheLinkDownForGood) {
    RunRow(service, log, std::string("\x81\x85\x01\x02\x03\x04", 6) + "abcde", false, false, 0);
}

TEST_F(LinkFaultMatrix, LengthWithItsTopBitSetTakesTheLinkDownForGood) {
    RunRow(service, log, std::string("\x82\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), false, false,
           0);
}

// A proper close from the service, which then keeps the TCP connection open: the plugin answers
// it, refuses every request from then on without a line, and ends the connection itself once the
// closing handshake has had its time.
TEST_F(LinkFaultMatrix, CloseFollowedByAnOpenConnectionEndsAfterTheClosingTimeout) {
    VirtualRuntime clock;
    ScopedRuntime scope(clock);
    // It reads the request under way, then nothing more: it never sees the plugin's answer, so
    // it never hangs up.
    service.SetReading(false);
    SendPlayEffectByUuid("Bite");
    ASSERT_TRUE(
        RepeatUntil(SendHandedOverRequests, [&] { return service.Requests().size() == 1; }));
    ::testing::internal::CaptureStderr();
    service.SendFrames(ServerFrame(FrameOpcode::kClose, std::string("\x03\xE8", 2) + "bye"));
    ASSERT_TRUE(service.WaitUntilSent());
    ASSERT_TRUE(RepeatUntil(PollLink, [] { return !IsLinkUp(); }));

    const size_t lines = log.Lines().size();
    for (int i = 0; i < 100; ++i) {
        SendPlayEffectByUuid("Bite");
    }
    EXPECT_EQ(log.Lines().size(), lines);
    clock.AdvanceBy(WebSocketClient::kCloseTimeoutMilliseconds - 1);
    PollLink();
    EXPECT_TRUE(IsLinkConnected());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    clock.AdvanceBy(1);
    PollLink();
    EXPECT_FALSE(IsLinkConnected());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection closed!\n");
    SendPlayEffectByUuid("Bite");
    EXPECT_EQ(log.Lines().size(), lines);
    service.SetReading(true);
    EXPECT_TRUE(service.WaitForConnections(0));
}

// Writing the requests handed over reads nothing: whatever the service sends, even a frame that
// ends the connection, waits for the link thread's poll.
TEST_F(LinkFaultMatrix, SendsNeverReadWhatTheServiceSends) {
    ::testing::internal::CaptureStderr();
    service.SendFrames(std::string("\x81\x85\x01\x02\x03\x04", 6) + "abcde");
    ASSERT_TRUE(service.WaitUntilSent());
    for (int i = 0; i < 50; ++i) {
        SendPlayEffectByUuid("Bite");
        SendHandedOverRequests();
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_TRUE(service.WaitForRequests(50));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(IsLinkConnected());

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(RepeatUntil(PollLink, [] { return !IsLinkConnected(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection error!\n");
}

TEST_F(LinkFaultMatrix, ResetMidRunTakesTheLinkDownForGood) {
    SendPlayEffectByUuid("Bite");
    SendHandedOverRequests();
    ASSERT_TRUE(service.WaitForRequests(1));
    ::testing::internal::CaptureStderr();
    service.ResetConnections();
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
    ASSERT_TRUE(RepeatUntil([] {}, [&] { return service.FloodsWritten() >= 1000; }));
    for (int poll = 0; poll < 50; ++poll) {
        SendPlayEffectByUuid("Bite");
        PollLink();
    }
    ASSERT_TRUE(RepeatUntil(PollLink, [&] { return service.Requests().size() >= 1; }));
    service.Flood("");
    EXPECT_TRUE(IsLinkConnected());
    EXPECT_LE(CountLines(log, kDropped), 5u * 3);  // at most a few windows passed
    EXPECT_LT(log.Lines().size(), 200u);
}

TEST(LinkFaultMatrixOpen, PeerThatNeverCompletesTheHandshakeGivesNoConnection) {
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
