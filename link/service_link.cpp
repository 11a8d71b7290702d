#include "link/service_link.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "link/base64.h"
#include "link/effect_cache.h"
#include "link/effect_description.h"
#include "link/effect_json.h"
#include "link/websocket_client.h"
#include "runtime/diagnostic_log.h"
#include "runtime/log_text.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

using nlohmann::json;

struct LinkState {
    std::mutex lock;
    // The receiving side of the connection: one poller at a time, without the link lock.
    std::mutex pollLock;
    // Owned; replaced only under `pollLock` and `lock`, taken in that order. Read without them
    // only by the link thread, the one thread that destroys it.
    std::atomic<WebSocketClient*> connection{nullptr};
    std::atomic<int32_t> requestCounter{0};
    std::atomic<bool> connectTried{false};
    std::atomic<bool> up{false};  // a connection object exists
    // "register_app" requests queued and not answered yet: each allows one seek burst.
    std::atomic<int32_t> registrationsAwaitingAnswer{0};
    // A registration that found the link lock held: the link thread sends it at its next poll,
    // or the descriptions would never be fetched and directed effects would go out empty.
    std::atomic<bool> registrationWaiting{false};

    // The dropped-message line's window (see NoteDroppedMessage).
    std::mutex dropLock;
    bool dropWindowOpen = false;
    int64_t dropWindowStart = 0;
    size_t dropLinesInWindow = 0;
    size_t dropsUnlogged = 0;

    std::mutex urlLock;
    std::string url = kPlayerServiceUrl;
};

// Threads of the plugin may still use the link while the process exits, so it is never destroyed.
LinkState& Link() {
    static LinkState* const link = new LinkState();
    return *link;
}

// True on the link thread while it hands received messages to their handler: the requests it
// sends from there (the seeks of a registration answer) wait for the link lock, which game
// threads hold only for a moment, rather than be dropped. A marker of this thread alone.
thread_local bool t_dispatching = false;

class DispatchMarker {
public:
    DispatchMarker() { t_dispatching = true; }
    ~DispatchMarker() { t_dispatching = false; }
    DispatchMarker(const DispatchMarker&) = delete;
    DispatchMarker& operator=(const DispatchMarker&) = delete;
};

std::string ApplicationBody(const std::string& name) {
    return std::string(kApplicationId) + ";" + name;
}

SendOutcome SendEnvelope(const char* method, const std::string& body) {
    const std::string encodedBody = EncodeBase64(body);
    return SendRequest(ServiceRequestText(method, encodedBody, NextReqId()));
}

constexpr const char* kDroppedMessageLine =
    "dropped a message from the player service that could not be read";

// Ends the dropped-message window once its time is over, writing the summary of the drops it did
// not log. Called with the drop lock held.
void CloseDropWindowIfOver(LinkState& link, int64_t now) {
    if (!link.dropWindowOpen || now - link.dropWindowStart < kDroppedLineWindowMilliseconds) {
        return;
    }
    if (link.dropsUnlogged > 0) {
        LogMessage("dropped %zu more messages from the player service that could not be read",
                   link.dropsUnlogged);
    }
    link.dropWindowOpen = false;
    link.dropLinesInWindow = 0;
    link.dropsUnlogged = 0;
}

// The envelope's text member `key`, or nullopt when it is missing or not a text.
std::optional<std::string> TextMember(const json& envelope, const char* key) {
    const auto found = envelope.find(key);
    if (found == envelope.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// False when the message must be dropped.
bool HandleEnvelope(const std::string& text) {
    const json envelope = json::parse(text, nullptr, false);
    if (!envelope.is_object()) {
        return false;
    }
    const std::optional<std::string> method = TextMember(envelope, "Method");
    const std::optional<std::string> result = TextMember(envelope, "Result");
    if (!method || !result) {
        return false;
    }
    if (const auto reqId = envelope.find("ReqId"); reqId != envelope.end() && !reqId->is_string()) {
        return false;
    }

    if (*method == "seek_by_uuid") {
        const std::optional<std::string> decoded = DecodeBase64(*result);
        if (!decoded) {
            return false;
        }
        const json description = json::parse(*decoded, nullptr, false);
        if (description.is_discarded()) {
            return false;
        }
        try {
            if (!StoreCachedEffect(ReadEffectDescription(description))) {
                return false;  // under a name never asked for, past the cache's bound
            }
        } catch (const EffectReadError&) {
            return false;
        }
    } else if (*method == "register_app") {
        // One burst per registration sent: an answer nobody asked for would flood the service
        // and the log with another round of seeks.
        LinkState& link = Link();
        int32_t awaiting = link.registrationsAwaitingAnswer.load();
        do {
            if (awaiting <= 0) {
                return false;
            }
        } while (!link.registrationsAwaitingAnswer.compare_exchange_weak(awaiting, awaiting - 1));
        for (const std::string& name : CachedEffectNames()) {
            SendSeekEffectByUUid(name);
        }
    }
    return true;
}

}  // namespace

void NoteDroppedMessage() {
    LinkState& link = Link();
    const int64_t now = MonotonicMilliseconds();
    std::lock_guard<std::mutex> guard(link.dropLock);
    CloseDropWindowIfOver(link, now);
    if (!link.dropWindowOpen) {
        link.dropWindowOpen = true;
        link.dropWindowStart = now;
    }
    if (link.dropLinesInWindow < kDroppedLinesPerWindow) {
        ++link.dropLinesInWindow;
        LogMessage("%s", kDroppedMessageLine);
    } else {
        ++link.dropsUnlogged;
    }
}

std::string PlayerServiceUrl() {
    LinkState& link = Link();
    std::lock_guard<std::mutex> guard(link.urlLock);
    return link.url;
}

void ReplacePlayerServiceUrl(const std::string& url) {
    LinkState& link = Link();
    std::lock_guard<std::mutex> guard(link.urlLock);
    link.url = url;
}

void ConnectToPlayerService() {
    LinkState& link = Link();
    if (link.connectTried.exchange(true)) {
        return;
    }
    if (!platform::StartSocketLayer()) {
        std::fputs("WSAStartup Failed.\n", stdout);
        std::fflush(stdout);
        return;
    }
    std::unique_ptr<WebSocketClient> client = WebSocketClient::Open(PlayerServiceUrl());
    if (!client) {
        return;  // the client has said why on standard error
    }
    {
        std::lock_guard<std::mutex> guard(link.lock);
        link.connection.store(client.release());
        link.up.store(true);
    }
    LogMessage("is connected");
}

bool IsLinkConnected() {
    LinkState& link = Link();
    WebSocketClient* connection = link.connection.load();
    if (connection == nullptr) {
        return false;
    }
    if (!connection->IsClosed()) {
        return true;
    }
    // Never destroy the connection under a dispatch that is still using it.
    if (!t_dispatching) {
        std::lock_guard<std::mutex> pollGuard(link.pollLock);
        std::lock_guard<std::mutex> guard(link.lock);
        link.up.store(false);
        delete link.connection.exchange(nullptr);
    }
    return false;
}

bool IsLinkUp() {
    return Link().up.load();
}

std::string ServiceRequestText(std::string_view method, std::string_view encodedBody,
                               std::string_view reqId) {
    // None of the three texts needs escaping, so the JSON library's compact output is the plain
    // join, keys in the ascending byte order of its sorted objects.
    static constexpr std::string_view kBodyKey = "{\"Body\":\"";
    static constexpr std::string_view kMethodKey = "\",\"Method\":\"";
    static constexpr std::string_view kReqIdKey = "\",\"ReqId\":\"";
    static constexpr std::string_view kEnd = "\"}";
    std::string text;
    text.reserve(kBodyKey.size() + encodedBody.size() + kMethodKey.size() + method.size() +
                 kReqIdKey.size() + reqId.size() + kEnd.size());
    text += kBodyKey;
    text += encodedBody;
    text += kMethodKey;
    text += method;
    text += kReqIdKey;
    text += reqId;
    text += kEnd;
    return text;
}

std::string NextReqId() {
    return std::to_string(Link().requestCounter.fetch_add(1));
}

SendOutcome SendRequest(const std::string& text) {
    LinkState& link = Link();
    std::unique_lock<std::mutex> guard(link.lock, std::defer_lock);
    if (t_dispatching) {
        guard.lock();
    } else if (!guard.try_lock()) {
        return SendOutcome::kLockBusy;
    }
    WebSocketClient* connection = link.connection.load();
    if (connection == nullptr || connection->IsClosed()) {
        return SendOutcome::kLinkDown;
    }
    // The client writes the frame at once, without reading: whatever the service sends is read on
    // the link thread. The lines go before the bytes, so the service never sees a request the log
    // does not have yet.
    if (!connection->QueueText(text)) {
        return SendOutcome::kRefused;
    }
    LogMessage("request");
    LogMessage("%s", text.c_str());
    connection->WriteOnce();
    return SendOutcome::kQueued;
}

void SendRegisterApp() {
    // Counted before the request leaves: the link thread may read the service's answer before
    // this thread runs again, and an answer nobody awaits is dropped with its seek burst.
    std::atomic<int32_t>& awaiting = Link().registrationsAwaitingAnswer;
    ++awaiting;
    const SendOutcome outcome = SendEnvelope("register_app", ApplicationBody(kApplicationName));
    if (outcome != SendOutcome::kQueued) {
        --awaiting;
    }
    Link().registrationWaiting.store(outcome == SendOutcome::kLockBusy);
}

void SendPlayEffectByUuid(const std::string& name) {
    SendEnvelope("play_effect_by_uuid", ApplicationBody(name));
}

void SendPlayEffectByContent(const std::string& content) {
    SendEnvelope("play_effect_by_content", content);
}

void SendPlayEffectByEncodedContent(const std::string& encodedContent) {
    SendRequest(ServiceRequestText("play_effect_by_content", encodedContent, NextReqId()));
}

SendOutcome SendSeekEffectByUUid(const std::string& name) {
    LogMessage("SendSeekEffectByUUid");
    LogMessage("%s", EscapeControlCharacters(name).c_str());
    return SendEnvelope("seek_by_uuid", ApplicationBody(name));
}

void PollLink() {
    if (t_dispatching) {
        return;  // already inside a dispatch on this thread
    }
    LinkState& link = Link();
    {
        // The drops of a window that is over are summed up even when nothing else comes.
        std::lock_guard<std::mutex> dropGuard(link.dropLock);
        CloseDropWindowIfOver(link, MonotonicMilliseconds());
    }
    std::unique_lock<std::mutex> pollGuard(link.pollLock, std::try_to_lock);
    if (!pollGuard.owns_lock()) {
        return;
    }
    WebSocketClient* connection = nullptr;
    {
        std::unique_lock<std::mutex> guard(link.lock, std::try_to_lock);
        if (!guard.owns_lock()) {
            return;
        }
        connection = link.connection.load();
        if (connection == nullptr) {
            return;
        }
        connection->PumpWrites();
    }
    // Reading and checking frames happen outside the link lock, so senders are never held by
    // them; a bounded amount per poll, whatever arrives.
    connection->PumpReads();
    {
        // Answers to what was read (pong, close) leave now if the lock is free, else next time.
        std::unique_lock<std::mutex> guard(link.lock, std::try_to_lock);
        if (guard.owns_lock()) {
            connection->PumpWrites();
        }
    }
    DispatchMarker marker;
    connection->Dispatch(HandleServiceMessage, kMaxMessagesPerPoll);
    // Messages the client skipped whole (too large, or binary) are dropped as unreadable ones.
    for (size_t dropped = connection->TakeDroppedMessages(); dropped > 0; --dropped) {
        NoteDroppedMessage();
    }
    // After the answers read now, so none of them is taken for this registration's. On this
    // thread a send waits for the lock rather than finding it busy.
    if (link.registrationWaiting.exchange(false)) {
        SendRegisterApp();
    }
}

void HandleServiceMessage(const std::string& text) {
    bool handled = false;
    try {
        handled = HandleEnvelope(text);
    } catch (const std::exception&) {
        // Nothing from the service may end the link thread.
    }
    if (!handled) {
        NoteDroppedMessage();
    }
}

namespace {
// The player's choice of reconnection, kept for the link thread, which is to read it.
std::atomic<bool> g_reconnectEnabled{false};
std::atomic<int64_t> g_reconnectIntervalMilliseconds{0};
}  // namespace

void ConfigureLinkReconnection(bool enabled, int64_t intervalMilliseconds) {
    g_reconnectEnabled.store(enabled);
    g_reconnectIntervalMilliseconds.store(intervalMilliseconds);
}

void RunLinkThread() {
    int passes = 0;
    for (;;) {
        if (IsLinkConnected()) {
            if (passes > kPassesBeforePoll) {
                PollLink();
                passes = 0;
            }
            SleepMilliseconds(kConnectedPassMilliseconds);
            ++passes;
        } else {
            SleepMilliseconds(kDownPassMilliseconds);
        }
    }
}

std::mutex& LinkLock() {
    return Link().lock;
}

size_t UnsentRequestBytes() {
    LinkState& link = Link();
    std::lock_guard<std::mutex> guard(link.lock);
    WebSocketClient* connection = link.connection.load();
    return connection == nullptr ? 0 : connection->UnsentBytes();
}

}  // namespace SkyrimVR_Korvane
