#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace SkyrimVR_Korvane {

// The plugin's one WebSocket connection to the player service, tried once per process and never
// re-opened. Every write to the connection happens under the link lock, which is held only to hand
// bytes over; reading, checking and handling what the service sends happen on the link thread
// outside it. Senders only try that lock and drop their request when it is busy or the link is
// down, so no game thread ever waits for the service or pays for what it sends.

inline constexpr char kApplicationId[] = "611670";
inline constexpr char kApplicationName[] = "Skyrim VR";
inline constexpr char kPlayerServiceUrl[] = "ws://127.0.0.1:18233/v1/tact/";

// Link thread passes: 30 ms while connected, with a poll once the pass counter exceeds 30 (so
// every 31st pass); 50 ms while the link is down.
inline constexpr int64_t kConnectedPassMilliseconds = 30;
inline constexpr int64_t kDownPassMilliseconds = 50;
inline constexpr int kPassesBeforePoll = 30;
// Received messages handled per poll; the rest wait for the next one.
inline constexpr size_t kMaxMessagesPerPoll = 256;

// The URL that ConnectToPlayerService opens: kPlayerServiceUrl unless a test replaced it (to
// reach a service on an ephemeral port) before connecting.
std::string PlayerServiceUrl();
void ReplacePlayerServiceUrl(const std::string& url);

// Starts the sockets layer and opens the connection; logs "is connected" on success. Only the
// first call does anything.
void ConnectToPlayerService();

// Link thread only: false when the link is down. A connection that reports closed is destroyed
// here, under the link lock (the one place that waits for it), and the link is down for good.
bool IsLinkConnected();

// Any thread, without waiting: true while a connection exists (it may have closed since the link
// thread last looked). Before connecting and once the link is down for good, false.
bool IsLinkUp();

// The next request id as decimal text: "0" for the first request of the process, then "1", ...
std::string NextReqId();

// The serialised envelope {"Body":...,"Method":...,"ReqId":...} of one request, exactly as the
// JSON library writes it compactly. Only for texts that need no escaping in JSON: the Base64 of
// the body, the fixed method names and decimal request ids.
std::string ServiceRequestText(std::string_view method, std::string_view encodedBody,
                               std::string_view reqId);

// What became of a request handed to SendRequest.
enum class SendOutcome {
    kQueued,    // on its way
    kLockBusy,  // another thread held the link lock: dropped
    kLinkDown,  // no connection, and none will come: dropped
    kRefused,   // the connection could not take more: dropped
};

// Sends one serialised request as a text message with one write to the socket (never a read), or
// drops it silently when the link lock is held by another thread, the link is down or closing, or
// the connection cannot take more. A sent request is logged as "request" followed by its text.
// Callers that do not care what became of it may ignore the outcome.
SendOutcome SendRequest(const std::string& text);

// Build one request each ({"Body":<Base64 of the body>,"Method":...,"ReqId":...}) and send it.
// Only one "register_app" answer is taken per registration queued here; later ones are dropped.
// A registration that finds the link lock held is sent by the link thread at its next poll.
void SendRegisterApp();
void SendPlayEffectByUuid(const std::string& name);
void SendPlayEffectByContent(const std::string& content);
// SendPlayEffectByContent for a content already in Base64.
void SendPlayEffectByEncodedContent(const std::string& encodedContent);
SendOutcome SendSeekEffectByUUid(const std::string& name);

// The dropped-message line is written for the first kDroppedLinesPerWindow drops of a window of
// kDroppedLineWindowMilliseconds (runtime time); the drops past them are counted and written as
// one summary line once the window is over, so the service cannot fill the log.
inline constexpr size_t kDroppedLinesPerWindow = 5;
inline constexpr int64_t kDroppedLineWindowMilliseconds = 1000;

// One poll-and-dispatch step: when the link lock is free, writes what waits, reads and checks what
// arrived (without the lock; a bounded amount) and hands the messages received so far to
// HandleServiceMessage. Requests the handler sends wait for the link lock instead of trying it.
void PollLink();

// Handles one message from the service: a "seek_by_uuid" answer is stored in the effect cache
// under its description's own uuid; a "register_app" answer asks for every cached name. Anything
// malformed is dropped whole.
void HandleServiceMessage(const std::string& text);

// Notes one message from the service dropped unread: logs it, or counts it for the summary.
void NoteDroppedMessage();

// Whether the link tries again while it is down, and how often; off unless the player's settings
// ask for it. Start-up calls it once, before StartVestLink; the link thread reads the values.
void ConfigureLinkReconnection(bool enabled, int64_t intervalMilliseconds);

// Body of the link thread, started once through the runtime seam; never returns.
void RunLinkThread();

// The link lock, for the connection check above and for tests that hold it from another thread.
std::mutex& LinkLock();

// Bytes of requests queued on the connection and not yet handed to the socket (0 when the link is
// down). Waits for the link lock: for tests and diagnostics, never for a game thread.
size_t UnsentRequestBytes();

}  // namespace SkyrimVR_Korvane
