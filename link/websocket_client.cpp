#include "link/websocket_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>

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

    beast::flat_buffer readBuffer;
    std::deque<std::string> inbox;
    size_t inboxBytes = 0;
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
        ws.async_read(readBuffer, [this](error_code error, size_t) { OnRead(error); });
    }

    void OnRead(error_code error) {
        reading = false;
        if (error) {
            Fail(error);
            return;
        }
        std::string message = beast::buffers_to_string(readBuffer.data());
        readBuffer.consume(readBuffer.size());
        inboxBytes += message.size();
        inbox.push_back(std::move(message));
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

std::unique_ptr<WebSocketClient> WebSocketClient::Open(const std::string& url) {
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
    state.io.run_for(std::chrono::milliseconds(kOpenTimeoutMilliseconds));
    if (!finished) {
        ReportError("could not open", url, "the handshake timed out");
        return nullptr;
    }
    if (error) {
        ReportError("could not open", url, error.message());
        return nullptr;
    }

    state.ws.text(true);
    state.ws.read_message_max(kMaxReceivedMessageBytes);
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
    impl_->io.poll();
}

void WebSocketClient::Dispatch(const std::function<void(const std::string&)>& handler) {
    std::deque<std::string> ready;
    ready.swap(impl_->inbox);
    impl_->inboxBytes = 0;
    for (const std::string& message : ready) {
        handler(message);
    }
}

bool WebSocketClient::IsClosed() const {
    return impl_->closed;
}

size_t WebSocketClient::UnsentBytes() const {
    return impl_->unsentBytes;
}

}  // namespace SkyrimVR_Korvane
