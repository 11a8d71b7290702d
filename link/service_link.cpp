#include "link/service_link.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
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

// The requests handed to the link thread: many threads push, the link thread alone pops. Pushing
// is one exchange on the head, so a sender never waits for another sender or for the link thread.
class RequestQueue {
public:
    RequestQueue() : head_(&stub_), tail_(&stub_) {}

    void Push(std::string text) {
        Node* node = new Node;
        node->text = std::move(text);
        Node* previous = head_.exchange(node, std::memory_order_acq_rel);
        previous->next.store(node, std::memory_order_release);
    }

    // Link thread only. False when nothing is there yet (a push under way is seen next time).
    bool Pop(std::string& text) {
        Node* tail = tail_;
        Node* next = tail->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            return false;
        }
        text = std::move(next->text);
        tail_ = next;
        if (tail != &stub_) {
            delete tail;
        }
        return true;
    }

private:
    struct Node {
        std::atomic<Node*> next{nullptr};
        std::string text;
    };
    Node stub_;
    std::atomic<Node*> head_;
    Node* tail_;  // the link thread's
};

struct LinkState {
    // The owner's: touched only by the thread running the owner steps.
    std::unique_ptr<WebSocketClient> connection;
    std::optional<std::string> heldRequest;  // taken, and not yet accepted by the connection
    int64_t nextPollAt = INT64_MIN;          // set by the link thread when it starts
    int64_t nextReconnectAt = 0;
    bool everConnected = false;

    RequestQueue queue;
    std::atomic<size_t> queuedBytes{0};
    WakeSignal wake;
    std::atomic<bool> up{false};  // a connection object exists
    std::atomic<bool> losingRequests{false};
    std::atomic<int32_t> requestCounter{0};
    std::atomic<bool> connectTried{false};
    std::atomic<bool> unreachableSaid{false};
    // "register_app" requests handed over and not answered yet: each allows one seek burst.
    std::atomic<int32_t> registrationsAwaitingAnswer{0};
    // The next registration answer asks only for the descriptions the cache does not have.
    std::atomic<bool> reRegistered{false};

    std::atomic<bool> reconnect{false};
    std::atomic<int64_t> reconnectInterval{0};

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

// True while a thread runs an owner step: the requests it makes itself (the seeks of a
// registration answer) are written by that same step, so it does not wake the link thread.
thread_local bool t_serving = false;

class ServingMarker {
public:
    ServingMarker() : outer_(t_serving) { t_serving = true; }
    ~ServingMarker() { t_serving = outer_; }
    ServingMarker(const ServingMarker&) = delete;
    ServingMarker& operator=(const ServingMarker&) = delete;

private:
    bool outer_;
};

constexpr const char* kLostRequestsLine =
    "requests to the player service are being lost: the link cannot keep up";
constexpr const char* kLinkLostLine = "the link to the player service was lost";
constexpr const char* kLinkBackLine = "the link to the player service is back";

std::string ApplicationBody(const std::string& name) {
    return std::string(kApplicationId) + ";" + name;
}

SendOutcome SendEnvelope(const char* method, const std::string& body, LogLines* lines) {
    const std::string encodedBody = EncodeBase64(body);
    return SendRequest(ServiceRequestText(method, encodedBody, NextReqId()), lines);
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
        // After a reconnection only what the cache still lacks is asked for again.
        const bool onlyMissing = link.reRegistered.exchange(false);
        for (const std::string& name : CachedEffectNames()) {
            if (!onlyMissing || GetCachedEffect(name).uuid.empty()) {
                SendSeekEffectByUUid(name);
            }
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

namespace {

// Opens the connection; true when it is up. The first failure of the process is said in the log:
// the client writes its reason only to standard error, which the game does not keep.
bool OpenConnection(LinkState& link) {
    const std::string url = PlayerServiceUrl();
    std::unique_ptr<WebSocketClient> client = WebSocketClient::Open(url);
    if (!client) {
        // The reason, in the system's words, stays on standard error beside it.
        if (!link.unreachableSaid.exchange(true)) {
            LogMessage("the player service could not be reached at %s", url.c_str());
        }
        return false;
    }
    link.connection = std::move(client);
    link.up.store(true);
    return true;
}

// Requests handed over while the link went down are lost with it.
void DropQueuedRequests(LinkState& link) {
    std::string text;
    while (link.queue.Pop(text)) {
        link.queuedBytes.fetch_sub(text.size() + kQueuedRequestOverheadBytes);
    }
    link.heldRequest.reset();
}

// Moves the requests handed over onto the connection, as far as it takes them and at most
// kMaxRequestsPerPass: players that hand requests over as fast as they are written must not keep
// the link thread from its polls. The first starts leaving at once; the caller pumps the rest.
// True when more wait.
bool QueueHandedOverRequests(LinkState& link) {
    WebSocketClient* connection = link.connection.get();
    if (connection == nullptr) {
        DropQueuedRequests(link);
        return false;
    }
    bool more = false;
    for (size_t written = 0;; ++written) {
        if (written == kMaxRequestsPerPass) {
            more = true;
            break;
        }
        if (!link.heldRequest) {
            std::string text;
            if (!link.queue.Pop(text)) {
                break;
            }
            link.queuedBytes.fetch_sub(text.size() + kQueuedRequestOverheadBytes);
            link.heldRequest = std::move(text);
        }
        if (!connection->QueueText(*link.heldRequest)) {
            if (connection->IsClosed()) {
                DropQueuedRequests(link);
            }
            break;  // full: the rest waits for the socket
        }
        link.heldRequest.reset();
    }
    return more;
}

// QueueHandedOverRequests, then one pump for all of them.
bool WriteQueuedRequests(LinkState& link) {
    const bool more = QueueHandedOverRequests(link);
    if (link.connection != nullptr) {
        link.connection->PumpWrites();
    }
    return more;
}

// A connection that has closed is destroyed, and the link is down; one that is closing takes no
// more requests.
void NoteClosedConnection(LinkState& link) {
    if (link.connection == nullptr) {
        return;
    }
    if (!link.connection->IsClosed()) {
        if (link.connection->IsClosing()) {
            link.up.store(false);
        }
        return;
    }
    link.up.store(false);
    link.connection.reset();
    DropQueuedRequests(link);
    if (link.reconnect.load()) {
        LogMessage("%s", kLinkLostLine);
        link.nextReconnectAt = MonotonicMilliseconds() + link.reconnectInterval.load();
    }
}

// Tries the service again; once back, registers again and asks for what the cache lacks.
void Reconnect(LinkState& link) {
    if (!OpenConnection(link)) {
        return;
    }
    LogMessage("%s", link.everConnected ? kLinkBackLine : "is connected");
    link.everConnected = true;
    link.reRegistered.store(true);
    SendRegisterApp();
    WriteQueuedRequests(link);
}

}  // namespace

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
    if (OpenConnection(link)) {
        link.everConnected = true;
        LogMessage("is connected");
    }
}

void ConfigureLinkReconnection(bool enabled, int64_t intervalMilliseconds) {
    LinkState& link = Link();
    link.reconnectInterval.store(std::max(intervalMilliseconds, kMinReconnectIntervalMilliseconds));
    link.reconnect.store(enabled);
}

bool IsLinkConnected() {
    LinkState& link = Link();
    NoteClosedConnection(link);
    return link.connection != nullptr;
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

SendOutcome SendRequest(const std::string& text, LogLines* lines) {
    LinkState& link = Link();
    LogLines own;
    LogLines& batch = lines != nullptr ? *lines : own;
    if (!link.up.load()) {
        batch.Write();
        return SendOutcome::kLinkDown;
    }
    const size_t bytes = text.size() + kQueuedRequestOverheadBytes;
    if (link.queuedBytes.fetch_add(bytes) + bytes > kMaxQueuedRequestBytes) {
        link.queuedBytes.fetch_sub(bytes);
        if (!link.losingRequests.exchange(true)) {
            batch.Add("%s", kLostRequestsLine);
        }
        batch.Write();
        return SendOutcome::kQueueFull;
    }
    if (link.losingRequests.load(std::memory_order_relaxed)) {
        link.losingRequests.store(false);
    }
    // The lines go before the bytes, so the service never sees a request the log does not have.
    batch.Add("request");
    batch.AddText(text);
    batch.Write();
    link.queue.Push(text);
    if (!t_serving) {
        link.wake.Signal();
    }
    return SendOutcome::kQueued;
}

void SendRegisterApp() {
    // Counted before the request leaves: the link thread may read the service's answer before
    // this thread runs again, and an answer nobody awaits is dropped with its seek burst.
    std::atomic<int32_t>& awaiting = Link().registrationsAwaitingAnswer;
    ++awaiting;
    const SendOutcome outcome =
        SendEnvelope("register_app", ApplicationBody(kApplicationName), nullptr);
    if (outcome != SendOutcome::kQueued) {
        --awaiting;
    }
}

void SendPlayEffectByUuid(const std::string& name, LogLines* lines) {
    SendEnvelope("play_effect_by_uuid", ApplicationBody(name), lines);
}

void SendPlayEffectByContent(const std::string& content, LogLines* lines) {
    SendEnvelope("play_effect_by_content", content, lines);
}

void SendPlayEffectByEncodedContent(const std::string& encodedContent, LogLines* lines) {
    SendRequest(ServiceRequestText("play_effect_by_content", encodedContent, NextReqId()), lines);
}

SendOutcome SendSeekEffectByUUid(const std::string& name, LogLines* lines) {
    LogLines own;
    LogLines& batch = lines != nullptr ? *lines : own;
    batch.Add("SendSeekEffectByUUid");
    batch.AddText(EscapeControlCharacters(name));
    return SendEnvelope("seek_by_uuid", ApplicationBody(name), &batch);
}

void SendHandedOverRequests() {
    while (WriteQueuedRequests(Link())) {
    }
}

void PollLink() {
    ServingMarker serving;
    LinkState& link = Link();
    {
        // The drops of a window that is over are summed up even when nothing else comes.
        std::lock_guard<std::mutex> dropGuard(link.dropLock);
        CloseDropWindowIfOver(link, MonotonicMilliseconds());
    }
    WebSocketClient* connection = link.connection.get();
    if (connection == nullptr) {
        DropQueuedRequests(link);
        return;
    }
    // One pump reads and finishes the writes queued before it: each pump asks the system for the
    // socket's readiness at least once, which is most of what an idle poll costs.
    QueueHandedOverRequests(link);
    connection->PumpReads();
    connection->Dispatch(HandleServiceMessage, kMaxMessagesPerPoll);
    // Messages the client skipped whole (too large, or binary) are dropped as unreadable ones.
    for (size_t dropped = connection->TakeDroppedMessages(); dropped > 0; --dropped) {
        NoteDroppedMessage();
    }
    // What the answers asked for (the seeks of a registration) leaves now.
    WriteQueuedRequests(link);
    NoteClosedConnection(link);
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

int64_t ServeLink() {
    ServingMarker serving;
    LinkState& link = Link();
    const int64_t now = MonotonicMilliseconds();
    if (link.nextPollAt == INT64_MIN) {
        link.nextPollAt = now + kPollPeriodMilliseconds;
    }
    NoteClosedConnection(link);
    if (link.connection == nullptr) {
        DropQueuedRequests(link);
        if (!link.reconnect.load()) {
            return kDownPassMilliseconds;
        }
        if (now < link.nextReconnectAt) {
            return link.nextReconnectAt - now;
        }
        link.nextReconnectAt = now + link.reconnectInterval.load();
        Reconnect(link);
        if (link.connection == nullptr) {
            return link.reconnectInterval.load();
        }
        link.nextPollAt = now + kPollPeriodMilliseconds;
    }
    const bool moreToWrite = WriteQueuedRequests(link);
    if (now >= link.nextPollAt) {
        PollLink();
        link.nextPollAt = now + kPollPeriodMilliseconds;
    } else if (link.connection->HasBacklog()) {
        // What the last poll left at its bounds is read on at the pace of passes, so a backlog
        // (a closing handshake behind a flood of pings, say) is not read one poll at a time.
        PollLink();
    }
    NoteClosedConnection(link);
    if (link.connection == nullptr || moreToWrite) {
        return 0;  // the next pass finds it down, or writes on
    }
    int64_t until = link.nextPollAt;
    if (link.connection->UnsentBytes() > 0 || link.heldRequest || link.connection->HasBacklog()) {
        // The socket took only part, or reading stopped at its bounds: on again soon rather
        // than at the next poll.
        until = std::min(until, now + kConnectedPassMilliseconds);
    }
    until = std::min(until, link.connection->NextDeadline());
    return std::max<int64_t>(until - now, 0);
}

void RunLinkThread() {
    LinkState& link = Link();
    for (;;) {
        const int64_t sleep = ServeLink();
        if (sleep > 0) {
            SleepMillisecondsUnlessSignalled(sleep, link.wake);
        }
    }
}

size_t QueuedRequestBytes() {
    return Link().queuedBytes.load();
}

size_t UnsentRequestBytes() {
    LinkState& link = Link();
    return link.connection == nullptr ? 0 : link.connection->UnsentBytes();
}

}  // namespace SkyrimVR_Korvane
