#include "link/websocket_client.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

// The thread sanitizer cannot see Asio's memory fences and GCC warns about each one; the stream
// here has one owner thread, so nothing is handed between threads through them.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>

#include "runtime/runtime.h"

// Beast does the protocol: the opening handshake and its checks, framing and masking, the frame
// reader with every check RFC 6455 asks of a client, pings and the closing handshake. Written
// here: the URL, the bounds on what is kept, and how the TCP connection ends (below).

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

// The TCP socket under the WebSocket stream. Beast ends a connection through async_teardown,
// found beside the socket's type; this one waits for the server to end the TCP connection only
// after a proper close from the server (bounded by the client's own clock), and ends it at once
// when the connection failed, so a server that stopped reading cannot hold it half open.
class LinkSocket : public tcp::socket {
public:
    explicit LinkSocket(net::io_context& io) : tcp::socket(io) {}

    bool closeFrameSeen = false;
    char drain[512];
};

template <class Handler>
struct DrainUntilEnd {
    LinkSocket& socket;
    Handler handler;

    void operator()(error_code error, size_t) {
        if (!error) {
            socket.async_read_some(net::buffer(socket.drain), std::move(*this));
            return;
        }
        handler(error == net::error::eof ? error_code{} : error);
    }
};

template <class Handler>
void async_teardown(beast::role_type, LinkSocket& socket, Handler&& handler) {
    error_code ignored;
    if (!socket.closeFrameSeen) {
        socket.close(ignored);
        net::post(socket.get_executor(),
                  [handler = std::forward<Handler>(handler)]() mutable { handler(error_code{}); });
        return;
    }
    // The server ends the TCP connection first, as the protocol asks; until then what it still
    // sends is read and thrown away.
    DrainUntilEnd<std::decay_t<Handler>> drain{socket, std::forward<Handler>(handler)};
    socket.async_read_some(net::buffer(socket.drain), std::move(drain));
}

}  // namespace

struct WebSocketClient::Impl {
    net::io_context io{1};
    websocket::stream<LinkSocket> stream{io};

    // Messages whose writing has not finished, the front one being written.
    std::deque<std::string> outgoing;
    size_t unsentBytes = 0;
    bool writing = false;

    beast::flat_buffer readBuffer;
    bool reading = false;
    size_t readsLeft = 0;      // in this PumpReads
    bool pumpBounded = false;  // the last PumpReads stopped at a bound, not for want of data
    std::string partial;       // the message being read
    bool dropPartial = false;
    std::deque<std::string> inbox;
    size_t inboxBytes = 0;
    size_t droppedMessages = 0;

    bool closed = false;
    int64_t closeDeadline = INT64_MAX;

    LinkSocket& Socket() { return stream.next_layer(); }
    const LinkSocket& Socket() const { return stream.next_layer(); }

    void MarkClosed(const char* line) {
        if (closed) {
            return;
        }
        closed = true;
        std::fputs(line, stderr);
        error_code ignored;
        Socket().close(ignored);
    }

    // Runs what is ready, a bounded number of completions, without waiting.
    void RunReady() {
        if (io.stopped()) {
            io.restart();
        }
        size_t run = 0;
        while (run < kMaxHandlersPerPump && io.poll_one() > 0) {
            ++run;
        }
        if (run == kMaxHandlersPerPump) {
            pumpBounded = true;
        }
        if (!closed && MonotonicMilliseconds() >= closeDeadline) {
            // The server answered nothing to the closing handshake in time: end it here.
            MarkClosed("Connection closed!\n");
            if (io.stopped()) {
                io.restart();
            }
            io.poll();  // the aborted operations complete
        }
    }

    void StartWrite() {
        if (writing || closed || outgoing.empty()) {
            return;
        }
        writing = true;
        stream.text(true);
        stream.async_write(net::buffer(outgoing.front()), [this](error_code error, size_t) {
            writing = false;
            unsentBytes -= outgoing.front().size() + kFrameOverheadBytes;
            outgoing.pop_front();
            if (error) {
                MarkClosed(Socket().closeFrameSeen ? "Connection closed!\n"
                                                   : "Connection error!\n");
                return;
            }
            StartWrite();
        });
    }

    void StartRead() {
        if (reading || closed) {
            return;
        }
        if (readsLeft == 0 || inboxBytes >= kMaxUndispatchedBytes) {
            pumpBounded = true;
            return;
        }
        reading = true;
        --readsLeft;
        stream.async_read_some(readBuffer, kReadChunkBytes,
                               [this](error_code error, size_t size) { OnRead(error, size); });
    }

    void OnRead(error_code error, size_t size) {
        reading = false;
        if (error) {
            // A close from the server whose handshake ended, or a connection that failed.
            MarkClosed(error == websocket::error::closed || Socket().closeFrameSeen
                           ? "Connection closed!\n"
                           : "Connection error!\n");
            return;
        }
        if (stream.got_binary()) {
            dropPartial = true;
        }
        if (!dropPartial && partial.size() + size > kMaxReceivedMessageBytes) {
            dropPartial = true;
            partial = std::string();
        }
        if (!dropPartial) {
            const auto data = readBuffer.data();
            partial.append(static_cast<const char*>(data.data()), size);
        }
        readBuffer.consume(size);
        if (stream.is_message_done()) {
            if (dropPartial) {
                ++droppedMessages;
            } else {
                inboxBytes += partial.size() + kMessageOverheadBytes;
                inbox.push_back(std::move(partial));
            }
            partial = std::string();
            dropPartial = false;
        }
        StartRead();
    }
};

WebSocketClient::WebSocketClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketClient::~WebSocketClient() {
    error_code ignored;
    impl_->Socket().close(ignored);
    // The handlers still queued refer to the state; they run here, aborted, before it goes.
    impl_->closed = true;
    if (impl_->io.stopped()) {
        impl_->io.restart();
    }
    impl_->io.poll();
}

std::unique_ptr<WebSocketClient> WebSocketClient::Open(const std::string& url,
                                                       int timeoutMilliseconds) {
    const auto fail = [&](const char* what, const std::string& why) {
        ReportError(what, url, why);
        return nullptr;
    };
    const std::optional<WebSocketUrl> parsed = ParseWebSocketUrl(url);
    if (!parsed) {
        return fail("rejects the URL", "only ws://host[:port][/path] is supported");
    }
    auto impl = std::make_unique<Impl>();
    error_code error;
    tcp::resolver resolver(impl->io);
    const tcp::resolver::results_type endpoints =
        resolver.resolve(parsed->host, parsed->port, error);
    if (error) {
        return fail("cannot resolve", error.message());
    }

    Impl& state = *impl;
    state.stream.auto_fragment(false);
    // Too large a message is dropped here rather than failing the connection; Beast's own limit
    // is kept only for lengths with the top bit set, which the protocol forbids.
    state.stream.read_message_max(static_cast<size_t>(INT64_MAX));
    state.stream.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
    state.stream.control_callback([&state](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::close && !state.Socket().closeFrameSeen) {
            state.Socket().closeFrameSeen = true;
            state.closeDeadline = MonotonicMilliseconds() + kCloseTimeoutMilliseconds;
        }
    });

    // Connect and shake hands as one chain run to its end here, so that an open is bounded in
    // time; a server that accepts and then says nothing cannot hold the caller.
    bool finished = false;
    const std::string host = parsed->host + ":" + parsed->port;
    net::async_connect(
        state.Socket(), endpoints, [&](error_code connectError, const tcp::endpoint&) {
            if (connectError) {
                error = connectError;
                finished = true;
                return;
            }
            // Every request is one small message (a play above all) that must leave as it is
            // written: with the system's coalescing, one written right after another would wait
            // for the service's delayed acknowledgement of the first, up to 200 ms.
            error_code ignored;
            state.Socket().set_option(tcp::no_delay(true), ignored);
            state.stream.async_handshake(host, parsed->path, [&](error_code handshakeError) {
                error = handshakeError;
                finished = true;
            });
        });
    state.io.run_for(std::chrono::milliseconds(timeoutMilliseconds));
    if (!finished) {
        error_code ignored;
        state.Socket().close(ignored);
        state.io.restart();
        state.io.poll();
        return fail("could not open", "the handshake timed out");
    }
    if (error) {
        return fail("could not open", error.message());
    }
    state.Socket().non_blocking(true, error);
    return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(impl)));
}

bool WebSocketClient::QueueText(std::string_view message) {
    Impl& state = *impl_;
    if (state.closed || state.Socket().closeFrameSeen) {
        return false;
    }
    const size_t bytes = message.size() + kFrameOverheadBytes;
    if (state.unsentBytes + bytes > kMaxUnsentBytes) {
        return false;
    }
    state.outgoing.emplace_back(message);
    state.unsentBytes += bytes;
    state.StartWrite();
    return true;
}

bool WebSocketClient::SendText(std::string_view message) {
    if (!QueueText(message)) {
        return false;
    }
    impl_->RunReady();
    return true;
}

void WebSocketClient::PumpWrites() {
    impl_->StartWrite();
    impl_->RunReady();
}

size_t WebSocketClient::UnsentBytes() const {
    return impl_->unsentBytes;
}

void WebSocketClient::PumpReads() {
    impl_->readsLeft = kMaxReadsPerPump;
    impl_->pumpBounded = false;
    impl_->StartRead();
    impl_->RunReady();
}

void WebSocketClient::Poll() {
    PumpWrites();
    PumpReads();
    PumpWrites();
}

void WebSocketClient::Dispatch(const std::function<void(const std::string&)>& handler,
                               size_t maxMessages) {
    std::deque<std::string> ready;
    Impl& state = *impl_;
    if (maxMessages >= state.inbox.size()) {
        ready.swap(state.inbox);
        state.inboxBytes = 0;
    } else {
        for (size_t taken = 0; taken < maxMessages; ++taken) {
            state.inboxBytes -= state.inbox.front().size() + kMessageOverheadBytes;
            ready.push_back(std::move(state.inbox.front()));
            state.inbox.pop_front();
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

bool WebSocketClient::HasBacklog() const {
    return !impl_->closed && (impl_->pumpBounded || !impl_->inbox.empty());
}

bool WebSocketClient::IsClosed() const {
    return impl_->closed;
}

bool WebSocketClient::IsClosing() const {
    return impl_->closed || impl_->Socket().closeFrameSeen;
}

int64_t WebSocketClient::NextDeadline() const {
    return impl_->closed ? INT64_MAX : impl_->closeDeadline;
}

bool WebSocketClient::SendsWithoutDelay() const {
    tcp::no_delay option;
    error_code error;
    impl_->Socket().get_option(option, error);
    return !error && option.value();
}

}  // namespace SkyrimVR_Korvane
