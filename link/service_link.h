#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {

// The plugin's one WebSocket connection to the player service. The link thread alone owns it: it
// writes, reads, answers pings, closes and, where the settings ask, connects again. A thread that
// sends hands its request over through a bounded queue and wakes the link thread, so it never
// waits, takes no lock of the link's and makes no socket call; a request is lost only when the
// queue is full or the link is down.
//
// The owner steps (PollLink, ServeLink, RunLinkThread, IsLinkConnected) run on one thread at a
// time: the link thread, or a test standing in for it before any link thread runs.

inline constexpr char kApplicationId[] = "611670";
inline constexpr char kApplicationName[] = "Skyrim VR";
inline constexpr char kPlayerServiceUrl[] = "ws://127.0.0.1:18233/v1/tact/";

// The link thread's pace: a poll of what the service sent every 31 passes of 30 ms, as the
// design's pass counter gave it (the thread now sleeps until then, woken early only to send or
// to time the closing handshake, or to read on where a poll stopped at its bounds); 50 ms
// passes while the link is down.
inline constexpr int64_t kConnectedPassMilliseconds = 30;
inline constexpr int64_t kDownPassMilliseconds = 50;
inline constexpr int kPassesBeforePoll = 30;
inline constexpr int64_t kPollPeriodMilliseconds =
    (kPassesBeforePoll + 1) * kConnectedPassMilliseconds;
// Bytes of requests handed over and not yet taken by the link thread, each counted with
// kQueuedRequestOverheadBytes on top: past this a request is lost.
inline constexpr size_t kMaxQueuedRequestBytes = size_t{1} << 20;
inline constexpr size_t kQueuedRequestOverheadBytes = 64;
// Requests the link thread writes in one pass before it looks at its other work.
inline constexpr size_t kMaxRequestsPerPass = 256;
// Reconnection: off unless the settings ask for it; the interval is never shorter than this.
inline constexpr int64_t kMinReconnectIntervalMilliseconds = 100;
// Received messages handled per poll; the rest wait for the next one.
inline constexpr size_t kMaxMessagesPerPoll = 256;

// The URL that ConnectToPlayerService opens: kPlayerServiceUrl unless a test replaced it (to
// reach a service on an ephemeral port) before connecting.
std::string PlayerServiceUrl();
void ReplacePlayerServiceUrl(const std::string& url);

// Starts the sockets layer and opens the connection; logs "is connected" on success, and once
// why the service could not be reached on failure. Only the first call does anything.
void ConnectToPlayerService();

// Called once at start-up, before the link thread starts. When `enabled`, a link that is down
// (never reached, or lost) is tried again every `intervalMilliseconds` by the link thread; once
// back it registers the application again and asks for the descriptions the cache does not have.
// Off by default: the connection is then tried once per process.
void ConfigureLinkReconnection(bool enabled, int64_t intervalMilliseconds);

// Owner step: false when the link is down. A connection that reports closed is destroyed here
// and the link is down (for good, unless reconnection is on).
bool IsLinkConnected();

// Any thread, without waiting: true while a connection exists (it may have closed since the link
// thread last looked). Before connecting and while the link is down, false.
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
    kQueued,     // handed to the link thread
    kQueueFull,  // the link thread has not taken what waits yet: lost
    kLinkDown,   // no connection: lost
};

// Hands one serialised request to the link thread and wakes it, or loses it when the link is
// down or the queue is full; never waits. A request handed over is logged as "request" followed
// by its text. `lines`, when given, are the caller's own lines (a play's): they are written first,
// in the same write, whatever becomes of the request. The first request lost to a full queue
// after one that was not leaves one line for the whole run of losses.
SendOutcome SendRequest(const std::string& text, LogLines* lines = nullptr);

// Build one request each ({"Body":<Base64 of the body>,"Method":...,"ReqId":...}) and send it,
// writing `lines` first as SendRequest does. Only one "register_app" answer is taken per
// registration handed over here; later ones are dropped.
void SendRegisterApp();
void SendPlayEffectByUuid(const std::string& name, LogLines* lines = nullptr);
void SendPlayEffectByContent(const std::string& content, LogLines* lines = nullptr);
// SendPlayEffectByContent for a content already in Base64.
void SendPlayEffectByEncodedContent(const std::string& encodedContent, LogLines* lines = nullptr);
SendOutcome SendSeekEffectByUUid(const std::string& name, LogLines* lines = nullptr);

// The dropped-message line is written for the first kDroppedLinesPerWindow drops of a window of
// kDroppedLineWindowMilliseconds (runtime time); the drops past them are counted and written as
// one summary line once the window is over, so the service cannot fill the log.
inline constexpr size_t kDroppedLinesPerWindow = 5;
inline constexpr int64_t kDroppedLineWindowMilliseconds = 1000;

// Owner step, one poll: writes what waits, reads and checks what arrived (a bounded amount), hands
// the messages received so far to HandleServiceMessage and writes the requests they made.
void PollLink();

// Owner step: writes the requests handed over, as far as the socket takes them, reading nothing.
void SendHandedOverRequests();

// Owner step, one pass of the link thread: writes the requests handed over, polls when the pace
// says so, goes on with the closing handshake, notices a lost link and, where asked, connects
// again. Returns how long the thread may sleep unless woken to send.
int64_t ServeLink();

// Handles one message from the service: a "seek_by_uuid" answer is stored in the effect cache
// under its description's own uuid; a "register_app" answer asks for every cached name. Anything
// malformed is dropped whole.
void HandleServiceMessage(const std::string& text);

// Notes one message from the service dropped unread: logs it, or counts it for the summary.
void NoteDroppedMessage();

// Body of the link thread, started once through the runtime seam; never returns.
void RunLinkThread();

// Bytes of requests handed over and not yet taken by the link thread, as the queue's bound counts
// them. Any thread.
size_t QueuedRequestBytes();
// Owner step: bytes of requests taken by the link thread whose writing has not finished.
size_t UnsentRequestBytes();

}  // namespace SkyrimVR_Korvane
