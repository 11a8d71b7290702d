#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/service/effect_library.h"

namespace SkyrimVR_Korvane::sim {

// One message the service received, as the plugin sent it.
struct ReceivedRequest {
    int64_t milliseconds = 0;  // real time since the service started
    std::string method;        // "Method", empty when the message is not a request envelope
    std::string reqId;         // "ReqId", empty when absent
    std::string body;          // "Body" decoded from Base64; empty when absent or not Base64
    std::string text;          // the message exactly as received
    size_t frames = 0;         // WebSocket frames the message arrived in (1 unless fragmented)
};

// WebSocket frame opcodes, for the frames a test writes itself.
enum class FrameOpcode : uint8_t {
    kContinuation = 0x0,
    kText = 0x1,
    kBinary = 0x2,
    kClose = 0x8,
    kPing = 0x9,
    kPong = 0xA,
};

// One frame as a server sends it (unmasked): for tests that send what Beast itself would not,
// such as a fragment, a ping between fragments, a stray continuation or invalid UTF-8.
std::string ServerFrame(FrameOpcode opcode, std::string_view payload, bool final = true);

// A stand-in for the vest's own player service: a WebSocket server on 127.0.0.1 serving the path
// "/v1/tact/" (other paths are refused with HTTP 404). Every received request is recorded and
// answered:
//  - "register_app": {"Method":"register_app","ReqId":<id>,"Result":""};
//  - "seek_by_uuid" (body "<app id>;<name>"): the library's description of the name, serialised
//    as stored and Base64-encoded, in "Result". For a name missing from the library "Result" is
//    the empty text: that is no description, so the plugin drops the answer and keeps its empty
//    entry, as it does for any answer it cannot read;
//  - "play_effect_by_uuid" and "play_effect_by_content": accepted, answered with an empty
//    "Result";
//  - anything else (other methods, messages that are not envelopes): recorded, not answered.
// Answers carry the request's "ReqId" when it had one (as a string).
//
// It runs on a thread of its own, in-process for tests or as the korvane-service program.
class PlayerService {
public:
    static constexpr uint16_t kDefaultPort = 18233;
    static constexpr const char* kPath = "/v1/tact/";
    static constexpr std::chrono::milliseconds kGenerousWait{20000};

    explicit PlayerService(EffectLibrary library = {});
    ~PlayerService();  // stops
    PlayerService(const PlayerService&) = delete;
    PlayerService& operator=(const PlayerService&) = delete;

    // Listens on 127.0.0.1:`port` (0 picks a free port) and serves on a thread of its own. False,
    // with the reason in `error`, when the port cannot be bound or the service already runs.
    bool Start(uint16_t port = kDefaultPort, std::string* error = nullptr);
    // Closes every connection and the listening socket and ends the thread. Idempotent.
    void Stop();
    // The bound port once started.
    uint16_t Port() const;
    // "ws://127.0.0.1:<port>/v1/tact/".
    std::string Url() const;
    // When the service started: the zero of ReceivedRequest::milliseconds.
    std::chrono::steady_clock::time_point StartedAt() const;

    // Every request received so far, in arrival order. Thread-safe.
    std::vector<ReceivedRequest> Requests() const;
    // Waits (real time) until at least `count` requests have arrived and been shown to the
    // observer, and their answers are queued (so WaitUntilSent covers them); false on timeout.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = kGenerousWait) const;
    // Called on the service's thread for every request, after it is recorded. May be set at any
    // time; it must not call the switches below (they wait for that thread).
    void SetRequestObserver(std::function<void(const ReceivedRequest&)> observer);

    // Pings every open connection, after whatever is queued for it, and waits (real time) until
    // each has answered with its pong: the client has then read everything sent before the ping.
    // False when no connection is open or on timeout. One caller at a time.
    bool PingAndWaitForPongs(std::chrono::milliseconds timeout = kGenerousWait);

    // Open WebSocket connections, and a wait (real time) until there are exactly `count`.
    size_t ConnectionCount() const;
    bool WaitForConnections(size_t count, std::chrono::milliseconds timeout = kGenerousWait) const;

    // Test switches. Each takes effect before it returns.
    // Stops (false) or resumes (true) reading from every connection, present and later, so that
    // a client's sends pile up in the socket buffers.
    void SetReading(bool reading);
    // Starts the WebSocket closing handshake on every connection.
    void CloseConnections();
    // Closes every connection's socket at once, without a closing handshake.
    void DropConnections();
    // Queues `text` as one text message to every open connection.
    void SendRaw(const std::string& text);
    // Waits (real time) until every message queued so far (answers and raw ones) has been written
    // to its socket or dropped with its connection; false on timeout.
    bool WaitUntilSent(std::chrono::milliseconds timeout = kGenerousWait) const;
    // Queues `bytes` to be written as they are to every open connection's socket, after what is
    // queued before them: whole frames built with ServerFrame. WaitUntilSent covers them.
    void SendFrames(const std::string& bytes);
    // Writes `bytes` (whole frames) to every open connection again and again, without pause,
    // until called with an empty text. Reading and answering go on meanwhile.
    void Flood(const std::string& bytes);
    // Times the flood's bytes have been written in whole, over all connections.
    size_t FloodsWritten() const;
    // Resets every connection: its socket is closed at once with a TCP reset.
    void ResetConnections();
    // While false, requests are read and recorded but their answers are held; true sends the
    // held ones, in the order their requests came, to the connections still open.
    void SetAnswering(bool answering);
    // While false, new connections are accepted but their opening handshake is never answered.
    void SetAnsweringHandshakes(bool answering);

    // The service's inner state, defined next to its connections in player_service.cpp.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace SkyrimVR_Korvane::sim
