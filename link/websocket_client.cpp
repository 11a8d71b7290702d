#include "link/websocket_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

// The thread sanitizer cannot see Asio's memory fences and GCC warns about each one; the fences
// only back up the locks that already order every hand-over between threads here.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

// The only translation unit of the plugin that includes Beast: it costs much compile time.

namespace SkyrimVR_Korvane {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

struct WebSocketUrl {
    std::string host;
    std::string port;
    std::string path;
};

// ws://host[:port][/path]; the port defaults to 80 and the path to "/".
std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view url) {
    constexpr std::string_view kScheme = "ws://";
    if (url.substr(0, kScheme.size()) != kScheme) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    const size_t pathStart = url.find('/');
    const std::string_view authority = url.substr(0, pathStart);
    WebSocketUrl parsed;
    parsed.path = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
    const size_t colon = authority.rfind(':');
    parsed.host = std::string(authority.substr(0, colon));
    parsed.port = colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));
    if (parsed.host.empty() || parsed.port.empty() || parsed.port.size() > 5 ||
        parsed.port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(parsed.port) == 0 || std::stoi(parsed.port) > 65535) {
        return std::nullopt;
    }
    return parsed;
}

void ReportError(const char* what, const std::string& url, const std::string& reason) {
    std::fprintf(stderr, "WebSocket %s %s: %s\n", what, url.c_str(), reason.c_str());
}

}  // namespace

struct WebSocketClient::Impl {
    // Declared first so that it is destroyed last: pending operations die with it, uninvoked.
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};

    std::deque<std::string> outbox;  // front is being written while `writing`
    size_t unsentBytes = 0;
    bool writing = false;

    // A message is read piece by piece, so that one larger than its cap can be skipped to its
    // end without ever being held whole.
    std::vector<char> readChunk = std::vector<char>(kReadChunkBytes);
    std::string partial;      // the message being read
    bool discarding = false;  // the message being read is too large and is being skipped
    std::deque<std::string> inbox;
    size_t inboxBytes = 0;
    size_t droppedMessages = 0;
    bool reading = false;

    std::atomic<bool> closed{false};

    void StartWriteIfIdle() {
        if (closed || writing || outbox.empty()) {
            return;
        }
        writing = true;
        ws.async_write(net::buffer(outbox.front()),
                       [this](error_code error, size_t) { OnWritten(error); });
    }

    void OnWritten(error_code error) {
        writing = false;
        if (error) {
            Fail(error);
            return;
        }
        unsentBytes -= outbox.front().size();
        outbox.pop_front();
        StartWriteIfIdle();
    }

    void StartReadIfIdle() {
        if (closed || reading || inboxBytes >= kMaxUndispatchedBytes) {
            return;
        }
        reading = true;
        ws.async_read_some(net::buffer(readChunk),
                           [this](error_code error, size_t size) { OnRead(error, size); });
    }

    void OnRead(error_code error, size_t size) {
        reading = false;
        if (error) {
            Fail(error);
            return;
        }
        if (!discarding) {
            if (partial.size() + size > kMaxReceivedMessageBytes) {
                discarding = true;
                std::string().swap(partial);  // give the memory back at once
            } else {
                partial.append(readChunk.data(), size);
            }
        }
        if (ws.is_message_done()) {
            if (discarding || ws.got_binary()) {
                ++droppedMessages;
            } else {
                inboxBytes += partial.size() + kMessageOverheadBytes;
                inbox.push_back(std::move(partial));
            }
            partial = std::string();
            discarding = false;
        }
        StartReadIfIdle();
    }

    // The first failure closes the connection for good. The queued messages stay where they are:
    // an aborted write may still refer to the front one until its handler has run.
    void Fail(error_code error) {
        if (closed.exchange(true)) {
            return;
        }
        std::fputs(
            error == websocket::error::closed ? "Connection closed!\n" : "Connection error!\n",
            stderr);
        error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
    }
};

WebSocketClient::WebSocketClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketClient::~WebSocketClient() = default;

std::unique_ptr<WebSocketClient> WebSocketClient::Open(const std::string& url,
                                                       int timeoutMilliseconds) {
    const std::optional<WebSocketUrl> parsed = ParseWebSocketUrl(url);
    if (!parsed) {
        ReportError("rejects the URL", url, "only ws://host[:port][/path] is supported");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    error_code error;
    tcp::resolver resolver(impl->io);
    const tcp::resolver::results_type endpoints =
        resolver.resolve(parsed->host, parsed->port, error);
    if (error) {
        ReportError("cannot resolve", url, error.message());
        return nullptr;
    }

    // Connect and handshake as one chain run to its end here, so that an open can be bounded in
    // time; a server that accepts and then says nothing cannot hold the caller for ever.
    Impl& state = *impl;
    bool finished = false;
    const std::string hostField = parsed->host + ":" + parsed->port;
    net::async_connect(beast::get_lowest_layer(state.ws), endpoints,
                       [&](error_code connectError, const tcp::endpoint&) {
                           if (connectError) {
                               error = connectError;
                               finished = true;
                               return;
                           }
                           state.ws.async_handshake(hostField, parsed->path,
                                                    [&](error_code handshakeError) {
                                                        error = handshakeError;
                                                        finished = true;
                                                    });
                       });
    state.io.run_for(std::chrono::milliseconds(timeoutMilliseconds));
    if (!finished) {
        ReportError("could not open", url, "the handshake timed out");
        return nullptr;
    }
    if (error) {
        ReportError("could not open", url, error.message());
        return nullptr;
    }

    state.ws.text(true);
    // One request, one frame: the service may not take continuation frames.
    state.ws.auto_fragment(false);
    // No limit in the stream itself: a message past the cap is skipped by the reads above, not
    // taken as a reason to fail the connection.
    state.ws.read_message_max(0);
    state.io.restart();
    state.StartReadIfIdle();
    return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(impl)));
}

bool WebSocketClient::SendText(std::string message) {
    if (impl_->closed || impl_->unsentBytes + message.size() > kMaxUnsentBytes) {
        return false;
    }
    impl_->unsentBytes += message.size();
    impl_->outbox.push_back(std::move(message));
    return true;
}

void WebSocketClient::Poll() {
    impl_->StartWriteIfIdle();
    impl_->StartReadIfIdle();
    // poll() leaves the context stopped once it runs out of work; it must be restarted to run
    // the operations started later.
    if (impl_->io.stopped()) {
        impl_->io.restart();
    }
    // One completion at a time and a bounded number of them: a peer that keeps sending (control
    // frames included) always has a next one ready, and poll() would never return.
    for (size_t handled = 0; handled < kMaxHandlersPerPoll; ++handled) {
        if (impl_->io.poll_one() == 0) {
            break;
        }
    }
}

void WebSocketClient::Dispatch(const std::function<void(const std::string&)>& handler,
                               size_t maxMessages) {
    std::deque<std::string> ready;
    if (maxMessages >= impl_->inbox.size()) {
        ready.swap(impl_->inbox);
        impl_->inboxBytes = 0;
    } else {
        for (size_t taken = 0; taken < maxMessages; ++taken) {
            impl_->inboxBytes -= impl_->inbox.front().size() + kMessageOverheadBytes;
            ready.push_back(std::move(impl_->inbox.front()));
            impl_->inbox.pop_front();
        }
    }
    for (const std::string& message : ready) {
        handler(message);
    }
}

size_t WebSocketClient::TakeDroppedMessages() {
    const size_t dropped = impl_->droppedMessages;
    impl_->droppedMessages = 0;
    return dropped;
}

bool WebSocketClient::IsClosed() const {
    return impl_->closed;
}

size_t WebSocketClient::UnsentBytes() const {
    return impl_->unsentBytes;
}

}  // namespace SkyrimVR_Korvane
