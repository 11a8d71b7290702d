#include "sim/service/player_service.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

// The thread sanitizer cannot see Asio's memory fences and GCC warns about each one; the fences
// only back up the locks that already order every hand-over between threads here.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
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

class Session;

}  // namespace

struct PlayerService::Impl {
    explicit Impl(EffectLibrary effects) : library(std::move(effects)) {}

    const EffectLibrary library;

    // Declared before everything that uses it, so that it is destroyed last.
    net::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<uint16_t> port{0};
    std::chrono::steady_clock::time_point started;

    // Used on the service thread only.
    std::set<std::shared_ptr<Session>> sessions;  // every accepted connection until it ends
    bool reading = true;

    // Shared with the callers' threads.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<ReceivedRequest> requests;
    size_t announcedRequests = 0;  // recorded and shown to the observer
    std::function<void(const ReceivedRequest&)> observer;
    size_t connections = 0;
    size_t pendingWrites = 0;

    void Accept();
    void HandleMessage(Session& session, const std::string& text);
    void AnswerRequest(Session& session, const ReceivedRequest& request,
                       const std::optional<std::string>& reqId);
    void ChangeConnections(int delta);
    void AddPendingWrites(size_t count);
    void FinishPendingWrites(size_t count);
    // Runs `task` on the service thread and waits for it; directly when not running.
    void RunOnServiceThread(const std::function<void()>& task);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(PlayerService::Impl& service, tcp::socket socket)
        : service_(service), ws_(std::move(socket)) {}

    void Start() {
        http::async_read(ws_.next_layer(), buffer_, request_,
                         [self = shared_from_this()](error_code error, size_t) {
                             self->OnUpgradeRequest(error);
                         });
    }

    bool IsOpen() const { return open_; }

    void Send(std::string text) {
        outbox_.push_back(std::move(text));
        WriteNext();
    }

    void ReadNext() {
        if (!open_ || reading_ || !service_.reading) {
            return;
        }
        reading_ = true;
        ws_.async_read(buffer_, [self = shared_from_this()](error_code error, size_t) {
            self->OnRead(error);
        });
    }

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
        if (open_) {
            open_ = false;
            service_.ChangeConnections(-1);
        }
        error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
        if (!writing_) {
            service_.FinishPendingWrites(outbox_.size());
            outbox_.clear();
        }
        service_.sessions.erase(shared_from_this());
    }

private:
    void OnUpgradeRequest(error_code error) {
        if (error) {
            End();
            return;
        }
        if (!websocket::is_upgrade(request_) || request_.target() != PlayerService::kPath) {
            Refuse(websocket::is_upgrade(request_) ? http::status::not_found
                                                   : http::status::bad_request);
            return;
        }
        ws_.async_accept(request_, [self = shared_from_this()](error_code acceptError) {
            self->OnAccepted(acceptError);
        });
    }

    void Refuse(http::status status) {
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
        if (error || ended_) {
            End();
            return;
        }
        open_ = true;
        service_.ChangeConnections(+1);
        ReadNext();
    }

    void OnRead(error_code error) {
        reading_ = false;
        if (error) {
            End();
            return;
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        service_.HandleMessage(*this, text);
        ReadNext();
    }

    void WriteNext() {
        if (!open_ || writing_ || outbox_.empty()) {
            if (ended_) {
                service_.FinishPendingWrites(outbox_.size());
                outbox_.clear();
            }
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(
            net::buffer(outbox_.front()),
            [self = shared_from_this()](error_code error, size_t) { self->OnWritten(error); });
    }

    void OnWritten(error_code error) {
        writing_ = false;
        if (error) {
            service_.FinishPendingWrites(outbox_.size());
            outbox_.clear();
            End();
            return;
        }
        outbox_.pop_front();
        service_.FinishPendingWrites(1);
        WriteNext();
    }

    PlayerService::Impl& service_;
    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::deque<std::string> outbox_;
    bool open_ = false;  // the WebSocket handshake is done and the connection not ended
    bool ended_ = false;
    bool closing_ = false;
    bool reading_ = false;
    bool writing_ = false;
};

std::string Answer(const std::string& method, const std::optional<std::string>& reqId,
                   const std::string& result) {
    json answer = {{"Method", method}, {"Result", result}};
    if (reqId) {
        answer["ReqId"] = *reqId;
    }
    return answer.dump();
}

}  // namespace

void PlayerService::Impl::Accept() {
    acceptor->async_accept([this](error_code error, tcp::socket socket) {
        if (error) {
            if (acceptor->is_open() && error != net::error::operation_aborted) {
                Accept();
            }
            return;
        }
        auto session = std::make_shared<Session>(*this, std::move(socket));
        sessions.insert(session);
        session->Start();
        Accept();
    });
}

void PlayerService::Impl::HandleMessage(Session& session, const std::string& text) {
    ReceivedRequest request;
    request.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    request.text = text;
    std::optional<std::string> reqId;
    const json envelope = json::parse(text, nullptr, false);
    if (envelope.is_object()) {
        if (auto method = envelope.find("Method");
            method != envelope.end() && method->is_string()) {
            request.method = method->get<std::string>();
        }
        if (auto id = envelope.find("ReqId"); id != envelope.end()) {
            reqId = id->is_string() ? id->get<std::string>() : id->dump();
            request.reqId = *reqId;
        }
        if (auto body = envelope.find("Body"); body != envelope.end() && body->is_string()) {
            request.body = DecodeBase64(body->get_ref<const std::string&>()).value_or("");
        }
    }

    std::function<void(const ReceivedRequest&)> notify;
    {
        std::lock_guard<std::mutex> guard(mutex);
        requests.push_back(request);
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
        const size_t separator = request.body.find(';');
        const std::string name =
            separator == std::string::npos ? request.body : request.body.substr(separator + 1);
        if (const json* description = library.Find(name)) {
            result = EncodeBase64(description->dump());
        }
    } else if (request.method != "register_app" && request.method != "play_effect_by_uuid" &&
               request.method != "play_effect_by_content") {
        return;
    }
    AddPendingWrites(1);
    session.Send(Answer(request.method, reqId, result));
}

void PlayerService::Impl::ChangeConnections(int delta) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        connections = static_cast<size_t>(static_cast<int64_t>(connections) + delta);
    }
    changed.notify_all();
}

void PlayerService::Impl::AddPendingWrites(size_t count) {
    std::lock_guard<std::mutex> guard(mutex);
    pendingWrites += count;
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

void PlayerService::Impl::RunOnServiceThread(const std::function<void()>& task) {
    if (!running || io.get_executor().running_in_this_thread()) {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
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
    impl_->port = impl_->acceptor->local_endpoint().port();
    impl_->started = std::chrono::steady_clock::now();
    impl_->io.restart();
    impl_->Accept();
    impl_->running = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
    return true;
}

void PlayerService::Stop() {
    if (!impl_->running) {
        return;
    }
    // Closing everything leaves the thread without work, so it ends by itself.
    net::post(impl_->io, [impl = impl_.get()] {
        error_code ignored;
        impl->acceptor->close(ignored);
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) {
            session->End();
        }
    });
    impl_->thread.join();
    impl_->acceptor.reset();
    impl_->running = false;
}

uint16_t PlayerService::Port() const {
    return impl_->port;
}

std::string PlayerService::Url() const {
    return "ws://127.0.0.1:" + std::to_string(Port()) + kPath;
}

std::chrono::steady_clock::time_point PlayerService::StartedAt() const {
    return impl_->started;
}

std::vector<ReceivedRequest> PlayerService::Requests() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->requests;
}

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

bool PlayerService::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->connections == count; });
}

void PlayerService::SetReading(bool reading) {
    impl_->RunOnServiceThread([impl = impl_.get(), reading] {
        impl->reading = reading;
        if (reading) {
            for (const auto& session : impl->sessions) {
                session->ReadNext();
            }
        }
    });
}

void PlayerService::CloseConnections() {
    impl_->RunOnServiceThread([impl = impl_.get()] {
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) {
            session->Close();
        }
    });
}

void PlayerService::DropConnections() {
    impl_->RunOnServiceThread([impl = impl_.get()] {
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) {
            session->End();
        }
    });
}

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

bool PlayerService::WaitUntilSent(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->pendingWrites == 0; });
}

}  // namespace SkyrimVR_Korvane::sim
