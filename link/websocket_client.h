#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace SkyrimVR_Korvane {

// One client connection to a WebSocket server (ws:// only), with exactly what the service link
// needs: open synchronously, queue text messages, pump the socket without ever waiting, hand the
// received messages over in arrival order, and tell when the connection is closed.
//
// Not thread-safe: the service link serialises every use under its link lock. Only IsClosed()
// may be asked from any thread.
//
// The plugin lives inside the game's process, so memory is bounded whatever the server does:
//  - unsent bytes are capped at kMaxUnsentBytes; a message that does not fit is refused;
//  - a received message larger than kMaxReceivedMessageBytes is read to its end and dropped
//    whole, and so is a binary message: the connection stays up (TakeDroppedMessages counts them);
//  - once kMaxUndispatchedBytes of received messages (each counted with kMessageOverheadBytes
//    on top, so that a flood of tiny ones is bounded too) wait for Dispatch, reading pauses
//    until they have been handed over.
// and so is time: one Poll runs at most kMaxHandlersPerPoll completions, control frames
// included, so a peer that never stops sending cannot hold the caller.
//
// Each text message leaves as one WebSocket frame, however long it is.
class WebSocketClient {
public:
    static constexpr size_t kMaxUnsentBytes = size_t{1} << 20;
    static constexpr size_t kMaxReceivedMessageBytes = size_t{1} << 20;
    static constexpr size_t kMaxUndispatchedBytes = size_t{4} << 20;
    static constexpr size_t kMessageOverheadBytes = 64;
    static constexpr size_t kMaxHandlersPerPoll = 64;
    // Bytes asked of the socket per read; a message larger than this arrives in several reads.
    static constexpr size_t kReadChunkBytes = size_t{64} << 10;
    // An open that has not finished its handshake within this time fails.
    static constexpr int kOpenTimeoutMilliseconds = 5000;

    // Connects to `url` (ws://host[:port][/path]) and completes the opening handshake, with frame
    // masking and no Origin header, within `timeoutMilliseconds`. Null on any failure, after
    // writing the reason to standard error.
    static std::unique_ptr<WebSocketClient> Open(
        const std::string& url, int timeoutMilliseconds = kOpenTimeoutMilliseconds);

    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Queues one text message. False (nothing queued) when the connection is closed or the
    // message would take the unsent bytes past their cap.
    bool SendText(std::string message);

    // Sends what is queued and reads what has arrived, as far as the socket allows without
    // waiting and at most kMaxHandlersPerPoll completions; what is left goes on at the next Poll.
    void Poll();

    // Hands the complete messages received so far to `handler`, in arrival order, at most
    // `maxMessages` of them; the rest wait for the next Dispatch. Messages that arrive while the
    // handler runs (it may send and so pump) wait for the next Dispatch too.
    void Dispatch(const std::function<void(const std::string&)>& handler,
                  size_t maxMessages = SIZE_MAX);

    // Messages dropped whole since the last call (too large, or binary), and resets the count.
    size_t TakeDroppedMessages();

    // True once the connection is lost or closed ("Connection error!" or "Connection closed!"
    // went to standard error). A closed connection stays closed.
    bool IsClosed() const;

    // Bytes queued or being written and not yet handed to the socket.
    size_t UnsentBytes() const;

private:
    struct Impl;
    explicit WebSocketClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace SkyrimVR_Korvane
