#include "link/websocket_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>

#include "sim/service/player_service.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::PlayerService;
using std::chrono::milliseconds;

constexpr milliseconds kGenerousWait{20000};

// Pumps the client until `done` holds, waiting in real time as a condition, never as a measure.
bool PollUntil(WebSocketClient& client, const std::function<bool()>& done,
               milliseconds timeout = kGenerousWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        client.Poll();
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// A port on which nothing listens: bound once, then released.
uint16_t UnusedPort() {
    PlayerService service;
    EXPECT_TRUE(service.Start(0));
    return service.Port();  // stops on return
}

class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Start(0));
        client = WebSocketClient::Open(service.Url());
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(service.WaitForConnections(1));
    }

    // Collects every message dispatched until `count` have arrived.
    std::vector<std::string> Receive(size_t count, milliseconds timeout = kGenerousWait) {
        std::vector<std::string> received;
        PollUntil(
            *client,
            [&] {
                client->Dispatch([&](const std::string& message) { received.push_back(message); });
                return received.size() >= count;
            },
            timeout);
        return received;
    }

    PlayerService service;
    std::unique_ptr<WebSocketClient> client;
};

// The link thread queues what was handed over and pumps once: the first message must leave
// without a pump (a play's bytes go out as the link thread takes it), the rest with that one pump.
TEST_F(WebSocketClientTest, QueuedTextLeavesAtOnceAndWhatWaitsBehindItWithOnePump) {
    ASSERT_TRUE(client->QueueText("first"));
    ASSERT_TRUE(service.WaitForRequests(1));
    ASSERT_TRUE(client->QueueText("second"));
    ASSERT_TRUE(client->QueueText("third"));
    client->PumpWrites();
    EXPECT_EQ(client->UnsentBytes(), 0u);
    ASSERT_TRUE(service.WaitForRequests(3));
    const auto requests = service.Requests();
    EXPECT_EQ(requests[0].text, "first");
    EXPECT_EQ(requests[1].text, "second");
    EXPECT_EQ(requests[2].text, "third");
}

TEST_F(WebSocketClientTest, OnePumpSendsWhatIsQueuedInOrder) {
    ASSERT_TRUE(client->SendText("first"));
    ASSERT_TRUE(client->SendText(std::string(100000, 'x')));  // several frames' worth
    ASSERT_TRUE(client->SendText("caf\xC3\xA9"));
    client->Poll();
    ASSERT_TRUE(service.WaitForRequests(3));
    const auto requests = service.Requests();
    EXPECT_EQ(requests[0].text, "first");
    EXPECT_EQ(requests[1].text, std::string(100000, 'x'));
    for (const auto& request : requests) {
        EXPECT_EQ(request.frames, 1u);  // never split into continuation frames
    }
    EXPECT_EQ(requests[2].text, "caf\xC3\xA9");
    EXPECT_EQ(client->UnsentBytes(), 0u);
}

TEST_F(WebSocketClientTest, SmallWritesLeaveAtOnceRatherThanWaitForAnAcknowledgement) {
    EXPECT_TRUE(client->SendsWithoutDelay());
}

TEST_F(WebSocketClientTest, DispatchHandsOverMessagesInArrivalOrder) {
    for (const char* text : {"one", "two", "three"}) {
        service.SendRaw(text);
    }
    ASSERT_TRUE(service.WaitUntilSent());
    EXPECT_EQ(Receive(3), (std::vector<std::string>{"one", "two", "three"}));

    // Nothing is handed over twice.
    client->Poll();
    size_t again = 0;
    client->Dispatch([&](const std::string&) { ++again; });
    EXPECT_EQ(again, 0u);
}

TEST_F(WebSocketClientTest, HandlerMaySendAndPumpWhileDispatching) {
    service.SendRaw("ping-1");
    service.SendRaw("ping-2");
    ASSERT_TRUE(service.WaitUntilSent());
    std::vector<std::string> handled;
    PollUntil(*client, [&] {
        client->Dispatch([&](const std::string& message) {
            handled.push_back(message);
            client->SendText("answer to " + message);
            client->Poll();
        });
        return handled.size() >= 2;
    });
    ASSERT_TRUE(service.WaitForRequests(2));
    EXPECT_EQ(service.Requests()[0].text, "answer to ping-1");
    EXPECT_EQ(service.Requests()[1].text, "answer to ping-2");
}

TEST_F(WebSocketClientTest, ClosingHandshakeReportsClosed) {
    ::testing::internal::CaptureStderr();
    service.CloseConnections();
    ASSERT_TRUE(PollUntil(*client, [&] { return client->IsClosed(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection closed!\n");
    EXPECT_FALSE(client->SendText("too late"));
    client->Poll();
    EXPECT_TRUE(client->IsClosed());
}

TEST_F(WebSocketClientTest, LostConnectionReportsAnError) {
    ::testing::internal::CaptureStderr();
    service.DropConnections();
    ASSERT_TRUE(PollUntil(*client, [&] { return client->IsClosed(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Connection error!\n");
}

TEST_F(WebSocketClientTest, UnsentBytesStayUnderTheirCapWhenTheServerStopsReading) {
    service.SetReading(false);
    const std::string message(16 * 1024, 'm');
    size_t accepted = 0;
    size_t refused = 0;
    // Far more than the socket buffers and the cap together can hold.
    for (int i = 0; i < 4000; ++i) {
        if (client->SendText(message)) {
            ++accepted;
        } else {
            ++refused;
        }
        client->Poll();
        ASSERT_LE(client->UnsentBytes(), WebSocketClient::kMaxUnsentBytes);
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GE(client->UnsentBytes() + message.size(), WebSocketClient::kMaxUnsentBytes);
    EXPECT_FALSE(client->IsClosed());

    // Once the server reads again, exactly the accepted messages arrive, whole.
    service.SetReading(true);
    ASSERT_TRUE(PollUntil(*client, [&] { return client->UnsentBytes() == 0; }));
    ASSERT_TRUE(service.WaitForRequests(accepted));
    const auto requests = service.Requests();
    EXPECT_EQ(requests.size(), accepted);
    EXPECT_EQ(requests.back().text, message);
}

TEST_F(WebSocketClientTest, MessageAtTheCapArrivesAndOneBeyondIsDroppedWhole) {
    service.SendRaw(std::string(WebSocketClient::kMaxReceivedMessageBytes, 'a'));
    const auto received = Receive(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), WebSocketClient::kMaxReceivedMessageBytes);
    EXPECT_EQ(client->TakeDroppedMessages(), 0u);

    // One byte too many, then five times the cap: both skipped to their end, the connection
    // stays up and the message after them arrives as it was sent.
    service.SendRaw(std::string(WebSocketClient::kMaxReceivedMessageBytes + 1, 'b'));
    service.SendRaw(std::string(5 * WebSocketClient::kMaxReceivedMessageBytes, 'c'));
    service.SendRaw("after");  // all of it leaves only as the client reads
    EXPECT_EQ(Receive(1), std::vector<std::string>{"after"});
    EXPECT_EQ(client->TakeDroppedMessages(), 2u);
    EXPECT_EQ(client->TakeDroppedMessages(), 0u);
    EXPECT_FALSE(client->IsClosed());
}

TEST_F(WebSocketClientTest, ReadingPausesWhileReceivedMessagesWaitForDispatch) {
    // 24 messages of 1 MiB: more than the undispatched cap and the socket buffers together.
    constexpr size_t kCount = 24;
    for (size_t i = 0; i < kCount; ++i) {
        service.SendRaw(std::string(WebSocketClient::kMaxReceivedMessageBytes, 'a' + i % 26));
    }
    for (int i = 0; i < 500; ++i) {
        client->Poll();
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_FALSE(service.WaitUntilSent(milliseconds(0)))
        << "the client read everything without handing it over";

    // 24 MiB read a bounded amount per poll: a few seconds alone, many more under a sanitizer on
    // a loaded machine, so the wait is longer than the usual one (a condition, not a measure).
    const auto received = Receive(kCount, 3 * kGenerousWait);
    ASSERT_EQ(received.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(received[i], std::string(WebSocketClient::kMaxReceivedMessageBytes,
                                           static_cast<char>('a' + i % 26)));
    }
}

TEST(WebSocketClientOpen, FailuresGiveNullAndAReason) {
    PlayerService service;
    ASSERT_TRUE(service.Start(0));
    const std::string port = std::to_string(service.Port());
    const std::vector<std::string> urls = {
        "wss://127.0.0.1:" + port + "/v1/tact/",
        "http://127.0.0.1:" + port + "/v1/tact/",
        "ws://127.0.0.1:notaport/v1/tact/",
        "ws://:" + port + "/v1/tact/",
        "ws://127.0.0.1:" + std::to_string(UnusedPort()) + "/v1/tact/",  // nobody listens
        "ws://127.0.0.1:" + port + "/v2/tact/",                          // refused path
        "ws://127.0.0.1:" + port + "/v1/tact",
    };
    for (const std::string& url : urls) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WebSocketClient::Open(url), nullptr) << url;
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "") << url;
    }
    EXPECT_EQ(service.ConnectionCount(), 0u);
    EXPECT_NE(WebSocketClient::Open(service.Url()), nullptr);
}

// A server that reads the opening request and answers it with `answer`, in which "{accept}" stands
// for the right accept key of that request: so only what else the answer gets wrong can fail it.
class HandshakeAnswerer {
public:
    explicit HandshakeAnswerer(std::string answer)
        : thread_([this, answer = std::move(answer)]() mutable {
              boost::system::error_code error;
              boost::asio::ip::tcp::socket socket = acceptor_.accept(error);
              boost::asio::streambuf request;
              boost::asio::read_until(socket, request, "\r\n\r\n", error);
              const std::string text(boost::asio::buffers_begin(request.data()),
                                     boost::asio::buffers_end(request.data()));
              const std::string field = "Sec-WebSocket-Key: ";
              const size_t start = text.find(field) + field.size();
              boost::beast::websocket::detail::sec_ws_accept_type accept;
              boost::beast::websocket::detail::make_sec_ws_accept(
                  accept, text.substr(start, text.find("\r\n", start) - start));
              answer.replace(answer.find("{accept}"), 8, accept.data(), accept.size());
              boost::asio::write(socket, boost::asio::buffer(answer), error);
              char drain[256];
              while (!error) {
                  socket.read_some(boost::asio::buffer(drain), error);
              }
          }) {}
    ~HandshakeAnswerer() { thread_.join(); }

    std::string Url() const {
        return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/v1/tact/";
    }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::thread thread_;
};

// Answers with the right accept key that are still no WebSocket upgrade; the proper answer after
// them shows that the key is right.
TEST(WebSocketClientOpen, AnswerThatIsNoUpgradeGivesNoConnection) {
    const std::string key = "Sec-WebSocket-Accept: {accept}\r\n\r\n";
    const struct {
        const char* fault;
        std::string answer;
    } rows[] = {
        {.fault = "no Connection header",
         .answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n" + key},
        {.fault = "Connection: close",
         .answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                   "Connection: close\r\n" +
                   key},
        {.fault = "no Upgrade header",
         .answer = "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n" + key},
        {.fault = "status 200",
         .answer = "HTTP/1.1 200 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        HandshakeAnswerer server(row.answer);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WebSocketClient::Open(server.Url(), 2000), nullptr);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not open"),
                  std::string::npos);
    }
    HandshakeAnswerer proper(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\n" +
        key);
    EXPECT_NE(WebSocketClient::Open(proper.Url(), 2000), nullptr);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
