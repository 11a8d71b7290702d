/*
 * Runs a WebSocket server on the loopback address that records what clients ask, answers the known
 * methods, and lets a test disturb the connections at will. One thread runs the io_context; it
 * accepts sockets, and each Session on it does its handshake, reads messages into
 * Impl::HandleMessage and writes its outbox one entry at a time. Public calls that touch sessions
 * are posted to that thread and waited for. Records and counters sit behind a mutex, and a
 * condition variable wakes the Wait functions. Every counted write is added before it is queued
 * and taken off when it finishes or is given up.
 */
#include "sim/service/player_service.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

// The thread sanitizer cannot see Asio's memory fences and GCC warns about each one; the fences
// only back up the locks that already order every hand-over between threads here.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "link/base64.h"

// The only translation unit of the simulated service that includes Beast: it costs much compile
// time.

namespace SkyrimVR_Korvane::sim {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;
using nlohmann::json;

// Declared ahead because Impl keeps a set of sessions, while the class itself needs Impl complete
// and so follows it.
class Session;

// Follows the frame headers in the bytes a client sends, so that the service can tell how many
// frames each message arrived in; Beast hands over only whole messages.
class FrameCounter {
public:
    // Takes the stream in pieces of any size: a header or payload may be split anywhere, so all
    // progress lives in the members and carries over to the next call.
    void Feed(const unsigned char* data, size_t size) {
        while (size > 0) {
            if (payloadLeft_ > 0) {
                // The minimum is taken in 64 bits, so a payload length beyond size_t is not cut
                // short before the comparison; the result never exceeds size.
                const size_t skipped = static_cast<size_t>(std::min<uint64_t>(payloadLeft_, size));
                payloadLeft_ -= skipped;
                data += skipped;
                size -= skipped;
                continue;
            }
            header_[have_++] = *data++;
            --size;
            if (have_ == 2) {
                const uint8_t length = header_[1] & 0x7F;
                // The second byte settles the header's full size: a masked frame with length code
                // 126 needs 2 + 2 + 4 = 8 bytes, a masked one of 5 bytes needs 2 + 0 + 4 = 6.
                need_ = 2 +
                        (length == 126   ? 2
                         : length == 127 ? 8
                                         : 0) +
                        ((header_[1] & 0x80) != 0 ? 4 : 0);
            }
            if (have_ >= 2 && have_ == need_) {
                EndHeader();
            }
        }
    }

    // Frames of the next whole data message, in order; 0 when none was seen (not counting).
    size_t TakeMessageFrames() {
        // To be called once for each whole message read, so that the queue's front stays in step
        // with the messages.
        if (completed_.empty()) {
            return 0;
        }
        const size_t frames = completed_.front();
        completed_.pop_front();
        return frames;
    }

private:
    // Runs when the header is complete and sets up the skipping of its payload. A text frame
    // without the final bit followed by a final continuation frame puts one entry of 2 in the
    // queue.
    void EndHeader() {
        const uint8_t opcode = header_[0] & 0x0F;
        const bool final = (header_[0] & 0x80) != 0;
        uint64_t length = header_[1] & 0x7F;
        if (length == 126) {
            // Extended lengths arrive with the high byte first: 0x01 0x2C is 1 * 256 + 44 = 300.
            length = uint64_t{header_[2]} << 8 | header_[3];
        } else if (length == 127) {
            length = 0;
            for (int i = 2; i < 10; ++i) {
                length = length << 8 | header_[i];
            }
        }
        // Control frames may come between the fragments of a message, so they neither count nor
        // end it; their payload is still skipped below.
        if (opcode < 0x8) {  // text, binary or continuation: part of a data message
            ++framesInMessage_;
            if (final) {
                completed_.push_back(framesInMessage_);
                framesInMessage_ = 0;
            }
        }
        // The masking key was read as part of the header and is not in this length. With a length
        // of zero the next byte already begins a new header.
        payloadLeft_ = length;
        have_ = 0;
        need_ = 2;
    }

    // The longest header is 2 bytes, 8 of extended length and 4 of masking key, 14 in all.
    std::array<unsigned char, 14> header_{};
    size_t have_ = 0;
    size_t need_ = 2;
    uint64_t payloadLeft_ = 0;
    size_t framesInMessage_ = 0;
    std::deque<size_t> completed_;
};

// The connection's socket with a frame counter watching what is read from it once counting is
// on (after the opening handshake: the upgrade request is no frame).
class CountingSocket {
public:
    using executor_type = tcp::socket::executor_type;
    using next_layer_type = tcp::socket;

    explicit CountingSocket(tcp::socket socket) : socket_(std::move(socket)) {}

    // The executor and next_layer are what Beast needs to stack its stream on this class. They
    // also let get_lowest_layer pass through to the plain TCP socket.
    executor_type get_executor() { return socket_.get_executor(); }
    tcp::socket& next_layer() { return socket_; }
    const tcp::socket& next_layer() const { return socket_; }

    // The bytes are counted before the handler runs, because the handler may complete a whole
    // message, and OnRead then takes that message's frame count at once. The buffer sequence is
    // copied into the completion so that it can still be walked there.
    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        socket_.async_read_some(buffers, [this, buffers, handler = std::forward<Handler>(handler)](
                                             error_code error, size_t size) mutable {
            if (counting) {
                size_t left = size;
                // The bytes read fill the buffers in order, and the last one used may be only
                // partly filled: 10 bytes read into pieces of 6 and 8 are fed as 6 and then 4.
                for (auto it = net::buffer_sequence_begin(buffers);
                     left > 0 && it != net::buffer_sequence_end(buffers); ++it) {
                    const net::const_buffer piece(*it);
                    const size_t used = std::min(left, piece.size());
                    counter.Feed(static_cast<const unsigned char*>(piece.data()), used);
                    left -= used;
                }
            }
            std::move(handler)(error, size);
        });
    }

    // Writes pass straight through, as only the client's frames are counted.
    template <class Buffers, class Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler) {
        socket_.async_write_some(buffers, std::forward<Handler>(handler));
    }

    // Switched on by the session once the handshake is done; from then on every byte read must
    // reach the counter, or it would take payload for headers.
    bool counting = false;
    FrameCounter counter;

private:
    tcp::socket socket_;
};

// The WebSocket stream tears the connection down through these, found by argument lookup.
[[maybe_unused]] void teardown(beast::role_type role, CountingSocket& socket, error_code& error) {
    websocket::teardown(role, socket.next_layer(), error);
}

template <class Handler>
void async_teardown(beast::role_type role, CountingSocket& socket, Handler&& handler) {
    websocket::async_teardown(role, socket.next_layer(), std::forward<Handler>(handler));
}

}  // namespace

// Builds an unmasked frame, as a server sends it, with the shortest length form that fits: a
// payload of 300 bytes gives the length bytes 126, 0x01, 0x2C. Passing final as false makes a
// fragment that a later frame has to continue.
std::string ServerFrame(FrameOpcode opcode, std::string_view payload, bool final) {
    std::string frame;
    frame += static_cast<char>((final ? 0x80 : 0x00) | static_cast<uint8_t>(opcode));
    if (payload.size() < 126) {
        frame += static_cast<char>(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xFF);
    } else {
        frame += static_cast<char>(127);
        // Eight length bytes, highest first. The size is widened to 64 bits because shifting a
        // 32-bit size_t by 56 would be undefined.
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame += static_cast<char>((static_cast<uint64_t>(payload.size()) >> shift) & 0xFF);
        }
    }
    frame += payload;
    return frame;
}

struct PlayerService::Impl {
    explicit Impl(EffectLibrary effects) : library(std::move(effects)) {}

    const EffectLibrary library;

    // Declared before everything that uses it, so that it is destroyed last.
    net::io_context io;
    // Made anew by each Start and removed by Stop after the thread has ended; in between, the
    // service thread uses it.
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<uint16_t> port{0};
    std::chrono::steady_clock::time_point started;

    // Used on the service thread only.
    std::set<std::shared_ptr<Session>> sessions;  // every accepted connection until it ends
    // While false, no session starts another read, so what clients send stays in the socket's
    // buffers.
    bool reading = true;
    bool answeringHandshakes = true;
    // Answers to requests read while answering is off, in the order they were read.
    bool answering = true;
    // Weak references, so that a held answer does not keep an ended connection alive.
    std::vector<std::pair<std::weak_ptr<Session>, std::string>> heldAnswers;
    std::string flood;  // written again and again while not empty

    // Shared with the callers' threads.
    mutable std::mutex mutex;
    // Signalled after changes to the counters the Wait functions look at; mutable, like the mutex,
    // because those functions are const.
    mutable std::condition_variable changed;
    std::vector<ReceivedRequest> requests;
    // Runs behind the size of requests while a request is being observed and answered.
    size_t announcedRequests = 0;  // recorded and shown to the observer
    std::function<void(const ReceivedRequest&)> observer;
    size_t connections = 0;
    // Messages, raw bytes and pings queued but not finished, over all sessions. Flood writes and
    // held answers are not in it.
    size_t pendingWrites = 0;
    size_t floodsWritten = 0;
    // The payload of the pings now awaited, and how many of their pongs are still to come.
    std::string pingPayload;
    size_t pongsAwaited = 0;

    void Accept();
    void HandleMessage(Session& session, const std::string& text, size_t frames);
    void AnswerRequest(Session& session, const ReceivedRequest& request,
                       const std::optional<std::string>& reqId);
    void ChangeConnections(int delta);
    void AddPendingWrites(size_t count);
    void CountFloodWritten();
    void FinishPendingWrites(size_t count);
    void NotePong(std::string_view payload);
    // Runs `task` on the service thread and waits for it; directly when not running.
    void RunOnServiceThread(const std::function<void()>& task);
};

namespace {

// One accepted connection, used on the service thread only. Each asynchronous operation's handler
// holds a shared pointer to the session, so it outlives its removal from the service's set until
// the last handler has run.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(PlayerService::Impl& service, tcp::socket socket)
        : service_(service), ws_(std::move(socket)) {}

    void Start() {
        if (!service_.answeringHandshakes) {
            return;  // the connection stays open, unanswered, until the service stops
        }
        // Reads the request through the counting socket while counting is still off, so its bytes
        // are not taken for frames.
        http::async_read(ws_.next_layer(), buffer_, request_,
                         [self = shared_from_this()](error_code error, size_t) {
                             self->OnUpgradeRequest(error);
                         });
    }

    bool IsOpen() const { return open_; }

    // The caller first adds one pending write, which OnWritten or DropOutbox takes off again;
    // without it the unsigned counter would wrap. On an ended session WriteNext gives the entry
    // up, so the count still comes out right.
    void Send(std::string text) {
        outbox_.push_back({std::move(text), Outgoing::kMessage});
        WriteNext();
    }

    // Bytes written to the socket as they are, in turn with the messages.
    void SendBytes(std::string bytes, bool flood) {
        outbox_.push_back({std::move(bytes), flood ? Outgoing::kFlood : Outgoing::kBytes});
        WriteNext();
    }

    // A ping, written in turn with the messages.
    void SendPing(std::string payload) {
        outbox_.push_back({std::move(payload), Outgoing::kPing});
        WriteNext();
    }

    // Closes the socket at once with a TCP reset.
    void Reset() {
        if (ended_) {
            return;
        }
        error_code ignored;
        // With linger on and a time of zero, closing discards unsent data and sends a reset in
        // place of the orderly shutdown.
        beast::get_lowest_layer(ws_).set_option(net::socket_base::linger(true, 0), ignored);
        End();
    }

    // Keeps at most one read under way, as the stream requires. It is called after each message
    // and again by SetReading, which restarts sessions whose chain of reads had stopped.
    void ReadNext() {
        if (!open_ || reading_ || !service_.reading) {
            return;
        }
        reading_ = true;
        ws_.async_read(buffer_, [self = shared_from_this()](error_code error, size_t) {
            self->OnRead(error);
        });
    }

    // Starts the WebSocket closing handshake and ends the session when that finishes, whether or
    // not it succeeded. A connection still in its opening handshake is left alone.
    void Close() {
        if (!open_ || closing_) {
            return;
        }
        closing_ = true;
        ws_.async_close(websocket::close_code::normal,
                        [self = shared_from_this()](error_code) { self->End(); });
    }

    // Ends the connection at once; idempotent.
    void End() {
        if (ended_) {
            return;
        }
        ended_ = true;
        // Only a connection that completed its handshake was counted, so only such a one is
        // counted off.
        if (open_) {
            open_ = false;
            service_.ChangeConnections(-1);
        }
        error_code ignored;
        // Cancelled first: under Wine, closing alone leaves a write to a peer that stopped
        // reading pending for ever, and the service's thread never runs out of work.
        beast::get_lowest_layer(ws_).cancel(ignored);
        beast::get_lowest_layer(ws_).close(ignored);
        // A write in flight still refers to the front entry's bytes. In that case the outbox stays
        // until the write's completion reaches OnWritten, which empties it.
        if (!writing_) {
            DropOutbox();
        }
        // This may release the set's last hold on the session; the caller has to hold a reference
        // of its own, as the handlers and the copied sets do.
        service_.sessions.erase(shared_from_this());
    }

private:
    void OnUpgradeRequest(error_code error) {
        if (error) {
            End();
            return;
        }
        if (!websocket::is_upgrade(request_) || request_.target() != PlayerService::kPath) {
            // An upgrade request for another path gets 404, anything that is no upgrade request
            // gets 400.
            Refuse(websocket::is_upgrade(request_) ? http::status::not_found
                                                   : http::status::bad_request);
            return;
        }
        ws_.async_accept(request_, [self = shared_from_this()](error_code acceptError) {
            self->OnAccepted(acceptError);
        });
    }

    void Refuse(http::status status) {
        // The write refers to the response until it completes, so the handler shares its
        // ownership.
        auto response =
            std::make_shared<http::response<http::string_body>>(status, request_.version());
        response->set(http::field::content_type, "text/plain");
        response->keep_alive(false);
        response->body() = std::string("this service serves WebSocket connections on ") +
                           PlayerService::kPath + "\n";
        response->prepare_payload();
        http::async_write(
            ws_.next_layer(), *response,
            [self = shared_from_this(), response](error_code, size_t) { self->End(); });
    }

    void OnAccepted(error_code error) {
        // The connection may have been ended by Stop or DropConnections while the handshake was
        // under way; it must not be opened or counted then.
        if (error || ended_) {
            End();
            return;
        }
        open_ = true;
        // Has to come before the first ReadNext, so that the counter begins at a frame boundary.
        ws_.next_layer().counting = true;
        // Called only from within this session's reads, which hold the session alive.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) {
                service_.NotePong(std::string_view(payload.data(), payload.size()));
            }
        });
        service_.ChangeConnections(+1);
        ReadNext();
    }

    void OnRead(error_code error) {
        // Cleared first, or the ReadNext at the end would take this finished read for one still
        // under way and the session would read no more.
        reading_ = false;
        if (error) {
            End();
            return;
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        // The buffer is emptied before the next read, which appends to what it holds; otherwise
        // the next message would begin with this one's text.
        buffer_.consume(buffer_.size());
        service_.HandleMessage(*this, text, ws_.next_layer().counter.TakeMessageFrames());
        ReadNext();
    }

    // Starts the front entry if nothing is being written. One write at a time keeps raw bytes,
    // which go around the WebSocket stream, from landing in the middle of a frame the stream is
    // writing.
    void WriteNext() {
        if (!open_ || writing_ || outbox_.empty()) {
            // A write still in flight reads the front entry's bytes: what is queued is given up
            // only once it has finished (its completion comes back here).
            if (ended_ && !writing_) {
                DropOutbox();
            }
            return;
        }
        writing_ = true;
        const auto written = [self = shared_from_this()](error_code error, size_t) {
            self->OnWritten(error);
        };
        if (outbox_.front().kind == Outgoing::kMessage) {
            ws_.text(true);
            ws_.async_write(net::buffer(outbox_.front().bytes), written);
        } else if (outbox_.front().kind == Outgoing::kPing) {
            ws_.async_ping(
                websocket::ping_data(outbox_.front().bytes.c_str()),
                [self = shared_from_this()](error_code error) { self->OnWritten(error); });
        } else {
            // Written below the WebSocket stream, so no header is added: the bytes have to carry
            // their own frames, such as those ServerFrame builds.
            net::async_write(beast::get_lowest_layer(ws_), net::buffer(outbox_.front().bytes),
                             written);
        }
    }

    void OnWritten(error_code error) {
        writing_ = false;
        if (error) {
            // The failed entry is still at the front of the queue, so it is counted off here
            // together with the rest.
            DropOutbox();
            End();
            return;
        }
        Outgoing done = std::move(outbox_.front());
        outbox_.pop_front();
        if (done.kind == Outgoing::kFlood) {
            service_.CountFloodWritten();
            // The next round goes to the back of the queue, so messages queued meanwhile get their
            // turn. It copies the service's present flood bytes, which is how a changed flood
            // takes over and an empty one stops.
            if (!service_.flood.empty() && open_) {
                outbox_.push_back({service_.flood, Outgoing::kFlood});
            }
        } else {
            service_.FinishPendingWrites(1);
        }
        WriteNext();
    }

    // Everything still queued is given up; the flood was never counted as pending.
    void DropOutbox() {
        // A queue of a message, a flood and a ping takes 2 off the pending writes.
        size_t counted = 0;
        for (const Outgoing& outgoing : outbox_) {
            counted += outgoing.kind == Outgoing::kFlood ? 0 : 1;
        }
        service_.FinishPendingWrites(counted);
        outbox_.clear();
    }

    struct Outgoing {
        enum Kind { kMessage, kBytes, kFlood, kPing };
        std::string bytes;
        Kind kind;
    };

    PlayerService::Impl& service_;
    websocket::stream<CountingSocket> ws_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    // A deque, because adding at the back does not move the existing entries: the write in flight
    // keeps pointing into the front one's string.
    std::deque<Outgoing> outbox_;
    bool open_ = false;  // the WebSocket handshake is done and the connection not ended
    bool ended_ = false;
    bool closing_ = false;
    bool reading_ = false;
    bool writing_ = false;
};

// The request's identifier goes back as a string, and the member is left out when the request had
// none.
std::string Answer(const std::string& method, const std::optional<std::string>& reqId,
                   const std::string& result) {
    json answer = {{"Method", method}, {"Result", result}};
    if (reqId) {
        answer["ReqId"] = *reqId;
    }
    return answer.dump();
}

}  // namespace

// Keeps one accept waiting and starts the next after each connection. An error is retried unless
// the acceptor was closed, in which case the chain ends and leaves the thread without this work.
void PlayerService::Impl::Accept() {
    acceptor->async_accept([this](error_code error, tcp::socket socket) {
        if (error) {
            if (acceptor->is_open() && error != net::error::operation_aborted) {
                Accept();
            }
            return;
        }
        // Answers leave as they are written, as from the vest's own service: two in a row do
        // not wait for the plugin's acknowledgement of the first.
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto session = std::make_shared<Session>(*this, std::move(socket));
        // Stored before Start, because with handshakes left unanswered Start begins no operation
        // and the set alone keeps the connection alive.
        sessions.insert(session);
        session->Start();
        Accept();
    });
}

void PlayerService::Impl::HandleMessage(Session& session, const std::string& text, size_t frames) {
    ReceivedRequest request;
    request.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    request.text = text;
    request.frames = frames;
    std::optional<std::string> reqId;
    // Parsing without exceptions: malformed text yields a value that is no object, so the request
    // is recorded with its raw text and no method, and gets no answer.
    const json envelope = json::parse(text, nullptr, false);
    if (envelope.is_object()) {
        if (auto method = envelope.find("Method");
            method != envelope.end() && method->is_string()) {
            request.method = method->get<std::string>();
        }
        if (auto id = envelope.find("ReqId"); id != envelope.end()) {
            // An identifier that is no string is kept as its JSON text: the number 7 becomes "7".
            reqId = id->is_string() ? id->get<std::string>() : id->dump();
            request.reqId = *reqId;
        }
        if (auto body = envelope.find("Body"); body != envelope.end() && body->is_string()) {
            // A body that cannot be decoded is recorded as empty.
            request.body = DecodeBase64(body->get_ref<const std::string&>()).value_or("");
        }
    }

    std::function<void(const ReceivedRequest&)> notify;
    {
        std::lock_guard<std::mutex> guard(mutex);
        requests.push_back(request);
        // The observer is copied under the lock and called without it, so it may itself call
        // Requests or SetRequestObserver without locking the mutex twice. It runs on the service
        // thread, and nothing else is read or written until it returns.
        notify = observer;
    }
    if (notify) {
        notify(request);
    }
    AnswerRequest(session, request, reqId);
    // Waiters are released only once the observer has seen the request and its answer is on its
    // way, so that WaitUntilSent after WaitForRequests covers that answer too.
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++announcedRequests;
    }
    changed.notify_all();
}

void PlayerService::Impl::AnswerRequest(Session& session, const ReceivedRequest& request,
                                        const std::optional<std::string>& reqId) {
    std::string result;
    if (request.method == "seek_by_uuid") {
        // The name is what follows the first semicolon: "app;Hit" asks for "Hit", "app;a;b" for
        // "a;b", and a body without a semicolon is the name as a whole.
        const size_t separator = request.body.find(';');
        const std::string name =
            separator == std::string::npos ? request.body : request.body.substr(separator + 1);
        // An unknown name is still answered, with an empty result.
        if (const json* description = library.Find(name)) {
            result = EncodeBase64(description->dump());
        }
    } else if (request.method != "register_app" && request.method != "play_effect_by_uuid" &&
               request.method != "play_effect_by_content") {
        // Any other method, the empty one included, is recorded but not answered.
        return;
    }
    if (!answering) {
        // The answer is made now and only its sending waits. It is not a pending write until
        // SetAnswering releases it, so WaitUntilSent does not wait for it.
        heldAnswers.emplace_back(session.weak_from_this(), Answer(request.method, reqId, result));
        return;
    }
    AddPendingWrites(1);
    session.Send(Answer(request.method, reqId, result));
}

void PlayerService::Impl::ChangeConnections(int delta) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Computed in signed 64 bits so that a delta of -1 subtracts.
        connections = static_cast<size_t>(static_cast<int64_t>(connections) + delta);
    }
    changed.notify_all();
}

// Nobody is woken, because the waiters look for the count to reach zero and an increase cannot
// bring that about.
void PlayerService::Impl::AddPendingWrites(size_t count) {
    std::lock_guard<std::mutex> guard(mutex);
    pendingWrites += count;
}

void PlayerService::Impl::CountFloodWritten() {
    std::lock_guard<std::mutex> guard(mutex);
    ++floodsWritten;
}

void PlayerService::Impl::FinishPendingWrites(size_t count) {
    if (count == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        pendingWrites -= count;
    }
    changed.notify_all();
}

void PlayerService::Impl::NotePong(std::string_view payload) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (pongsAwaited == 0 || payload != pingPayload) {
            return;  // unasked, or the answer to a ping whose wait is over
        }
        --pongsAwaited;
    }
    changed.notify_all();
}

void PlayerService::Impl::RunOnServiceThread(const std::function<void()>& task) {
    // Called from the service thread itself, for example by the request observer, the task runs in
    // place: posting it and waiting would block the only thread that could run it.
    if (!running || io.get_executor().running_in_this_thread()) {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // Capturing by reference is sound because the caller stays in this function until the task has
    // run.
    net::post(io, [&] {
        task();
        done.set_value();
    });
    finished.wait();
}

PlayerService::PlayerService(EffectLibrary library)
    : impl_(std::make_unique<Impl>(std::move(library))) {}

PlayerService::~PlayerService() {
    Stop();
}

bool PlayerService::Start(uint16_t port, std::string* error) {
    const auto fail = [&](const std::string& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        impl_->acceptor.reset();
        return false;
    };
    if (impl_->running) {
        return fail("the service is already running");
    }
    error_code code;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    impl_->acceptor.emplace(impl_->io);
    impl_->acceptor->open(endpoint.protocol(), code);
    if (!code) {
        // Has to be set before the bind, which is the step it affects.
        impl_->acceptor->set_option(net::socket_base::reuse_address(true), code);
    }
    if (!code) {
        impl_->acceptor->bind(endpoint, code);
    }
    if (!code) {
        impl_->acceptor->listen(net::socket_base::max_listen_connections, code);
    }
    if (code) {
        return fail("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + code.message());
    }
    // With port 0 the system picks a free port, so the real number is read back from the socket.
    impl_->port = impl_->acceptor->local_endpoint().port();
    impl_->started = std::chrono::steady_clock::now();
    // After an earlier Stop the context has run out of work and counts as stopped; without the
    // restart, run would return at once.
    impl_->io.restart();
    // The first accept is queued before the thread starts, since run returns as soon as there is
    // no work.
    impl_->Accept();
    impl_->running = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
    return true;
}

// Has to be called from a thread other than the service's, which it joins. The recorded requests
// and the observer are kept for a later Start.
void PlayerService::Stop() {
    if (!impl_->running) {
        return;
    }
    // Closing everything leaves the thread without work, so it ends by itself.
    net::post(impl_->io, [impl = impl_.get()] {
        error_code ignored;
        impl->acceptor->close(ignored);
        // A copy, because End removes the session from the set being walked; the copy also keeps
        // each session alive during its End.
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) {
            session->End();
        }
    });
    impl_->thread.join();
    // Only after the join, as handlers on the service thread use the acceptor until they have
    // finished.
    impl_->acceptor.reset();
    impl_->running = false;
}

// Zero before the first successful Start; the last port remains after Stop.
uint16_t PlayerService::Port() const {
    return impl_->port;
}

std::string PlayerService::Url() const {
    return "ws://127.0.0.1:" + std::to_string(Port()) + kPath;
}

std::chrono::steady_clock::time_point PlayerService::StartedAt() const {
    return impl_->started;
}

// Returns a copy. It may already contain a request that WaitForRequests does not count yet, since
// that one is recorded before it is answered.
std::vector<ReceivedRequest> PlayerService::Requests() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->requests;
}

// The count is the total since the service was made, not the number of new requests; false on
// timeout.
bool PlayerService::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout,
                                   [&] { return impl_->announcedRequests >= count; });
}

void PlayerService::SetRequestObserver(std::function<void(const ReceivedRequest&)> observer) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->observer = std::move(observer);
}

size_t PlayerService::ConnectionCount() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->connections;
}

// Waits for exactly this many open connections, so 0 waits until all have ended. Connections still
// in their handshake are not counted.
bool PlayerService::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->connections == count; });
}

// Switching off does not cancel a read already under way, so each session may still deliver one
// more message.
void PlayerService::SetReading(bool reading) {
    impl_->RunOnServiceThread([impl = impl_.get(), reading] {
        impl->reading = reading;
        if (reading) {
            for (const auto& session : impl->sessions) {
                // Starting a read never runs its handler on the spot, so the set cannot change
                // during this walk and needs no copy.
                session->ReadNext();
            }
        }
    });
}

// Returns once the closing handshakes have begun; WaitForConnections(0) tells when they are over.
void PlayerService::CloseConnections() {
    impl_->RunOnServiceThread([impl = impl_.get()] {
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) {
            session->Close();
        }
    });
}

// Also ends connections whose handshake is unfinished or was left unanswered. The open ones are
// counted off by the time this returns.
void PlayerService::DropConnections() {
    impl_->RunOnServiceThread([impl = impl_.get()] {
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) {
            session->End();
        }
    });
}

// Sends the text unchecked as one text message to every open connection. It returns when the
// messages are queued; WaitUntilSent waits for the writes.
void PlayerService::SendRaw(const std::string& text) {
    impl_->RunOnServiceThread([impl = impl_.get(), &text] {
        for (const auto& session : impl->sessions) {
            if (session->IsOpen()) {
                impl->AddPendingWrites(1);
                session->Send(text);
            }
        }
    });
}

// True when every connection open at the call has answered. Pongs are noticed only while a session
// has a read under way, so with reading off and no read left the wait times out.
bool PlayerService::PingAndWaitForPongs(std::chrono::milliseconds timeout) {
    // Each wait's pings carry a payload of their own, so a late pong to an earlier one is not
    // taken for an answer to these.
    static std::atomic<uint64_t> rounds{0};
    const std::string payload = "korvane-" + std::to_string(++rounds);
    size_t pinged = 0;
    impl_->RunOnServiceThread([impl = impl_.get(), &payload, &pinged] {
        for (const auto& session : impl->sessions) {
            pinged += session->IsOpen() ? 1 : 0;
        }
        {
            // The number awaited is set before the first ping goes out, so no pong can find it at
            // zero and be ignored. With two open connections and one in its handshake, two are
            // awaited.
            std::lock_guard<std::mutex> guard(impl->mutex);
            impl->pingPayload = payload;
            impl->pongsAwaited = pinged;
        }
        for (const auto& session : impl->sessions) {
            if (session->IsOpen()) {
                impl->AddPendingWrites(1);
                session->SendPing(payload);
            }
        }
    });
    if (pinged == 0) {
        return false;
    }
    std::unique_lock<std::mutex> lock(impl_->mutex);
    const bool answered =
        impl_->changed.wait_for(lock, timeout, [&] { return impl_->pongsAwaited == 0; });
    // After a timeout, pongs that still arrive find nothing awaited and are ignored.
    impl_->pongsAwaited = 0;
    return answered;
}

// An entry counts as finished when its write completed or it was given up with its connection, so
// true does not mean that the client received it.
bool PlayerService::WaitUntilSent(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->pendingWrites == 0; });
}

}  // namespace SkyrimVR_Korvane::sim

namespace SkyrimVR_Korvane::sim {

// Lets a test send fragments, control frames or broken frames: the bytes go out as given, as one
// pending write for each open connection.
void PlayerService::SendFrames(const std::string& bytes) {
    impl_->RunOnServiceThread([impl = impl_.get(), &bytes] {
        for (const auto& session : impl->sessions) {
            if (session->IsOpen()) {
                impl->AddPendingWrites(1);
                session->SendBytes(bytes, false);
            }
        }
    });
}

void PlayerService::Flood(const std::string& bytes) {
    impl_->RunOnServiceThread([impl = impl_.get(), &bytes] {
        // Only a flood that begins needs a first entry in each outbox. For one already running,
        // replacing the bytes is enough, because OnWritten queues the new ones after the current
        // write. Connections opened later are not flooded.
        const bool starting = impl->flood.empty() && !bytes.empty();
        impl->flood = bytes;
        if (starting) {
            for (const auto& session : impl->sessions) {
                if (session->IsOpen()) {
                    session->SendBytes(bytes, true);
                }
            }
        }
    });
}

// Counts completed flood writes over all connections since the service was made. Its changes wake
// no waiter, so callers have to ask repeatedly.
size_t PlayerService::FloodsWritten() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->floodsWritten;
}

void PlayerService::ResetConnections() {
    impl_->RunOnServiceThread([impl = impl_.get()] {
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) {
            session->Reset();
        }
    });
}

void PlayerService::SetAnswering(bool answering) {
    impl_->RunOnServiceThread([impl = impl_.get(), answering] {
        impl->answering = answering;
        if (!answering) {
            return;
        }
        // The list is taken out whole and left empty, and the answers go out in the order their
        // requests were read. Those whose connection is gone are dropped.
        for (auto& [connection, answer] : std::exchange(impl->heldAnswers, {})) {
            if (const std::shared_ptr<Session> session = connection.lock()) {
                impl->AddPendingWrites(1);
                session->Send(std::move(answer));
            }
        }
    });
}

// Looked at only when a connection is accepted: one left unanswered stays so after this is
// switched back on.
void PlayerService::SetAnsweringHandshakes(bool answering) {
    impl_->RunOnServiceThread(
        [impl = impl_.get(), answering] { impl->answeringHandshakes = answering; });
}

}  // namespace SkyrimVR_Korvane::sim
