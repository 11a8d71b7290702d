#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace SkyrimVR_Korvane {

// One client connection to a WebSocket server (ws:// only), with exactly what the service link
// needs: open synchronously, send text messages without waiting, read and check what arrives,
// hand the received messages over in arrival order, and tell when the connection is closed.
//
// Two sides, so that a game thread that sends never does the reading's work:
//  - the sending side (SendText, PumpWrites, UnsentBytes) is used by one thread at a time (the
//    service link's lock); SendText frames the message and makes one non-blocking write;
//  - the receiving side (PumpReads, Dispatch, TakeDroppedMessages) belongs to one thread (the
//    link thread), which reads, checks frames and collects messages without that lock.
// Poll() runs both, for a caller that is alone with the client. IsClosed() may be asked from any
// thread.
//
// The plugin lives inside the game's process, so memory and time are bounded whatever the server
// does:
//  - unsent bytes are capped at kMaxUnsentBytes; a message that does not fit is refused;
//  - a received message larger than kMaxReceivedMessageBytes is read to its end and dropped
//    whole, and so is a binary message: the connection stays up (TakeDroppedMessages counts them);
//  - one PumpReads reads at most kMaxReadsPerPump chunks of kReadChunkBytes, whether what they
//    hold is kept, dropped or control frames, and stops once kMaxUndispatchedBytes of received
//    messages (each counted with kMessageOverheadBytes on top) wait for Dispatch;
//  - a frame that breaks the protocol (masked, reserved bits, unknown opcode, a 64-bit length
//    with its top bit set, a control frame that is fragmented or longer than 125 bytes, a data
//    frame out of turn, invalid UTF-8 in a text or a close reason, a bad close code) fails the
//    connection at once ("Connection error!"); it is never left half open;
//  - after the server's close frame is answered, the server has kCloseTimeoutMilliseconds (on
//    the runtime's clock) to end the TCP connection; then it is ended here ("Connection closed!").
//
// Each text message leaves as one WebSocket frame, however long it is.
class WebSocketClient {
public:
    static constexpr size_t kMaxUnsentBytes = size_t{1} << 20;
    static constexpr size_t kMaxReceivedMessageBytes = size_t{1} << 20;
    static constexpr size_t kMaxUndispatchedBytes = size_t{4} << 20;
    static constexpr size_t kMessageOverheadBytes = 64;
    // Bytes asked of the socket per read, and reads per PumpReads.
    static constexpr size_t kReadChunkBytes = size_t{64} << 10;
    static constexpr size_t kMaxReadsPerPump = 16;
    // An open that has not finished its handshake within this time fails.
    static constexpr int kOpenTimeoutMilliseconds = 5000;
    // How long a closing handshake may keep the TCP connection open.
    static constexpr int64_t kCloseTimeoutMilliseconds = 2000;

    // Connects to `url` (ws://host[:port][/path]) and completes the opening handshake, with frame
    // masking and no Origin header, within `timeoutMilliseconds`. Null on any failure, after
    // writing the reason to standard error.
    static std::unique_ptr<WebSocketClient> Open(
        const std::string& url, int timeoutMilliseconds = kOpenTimeoutMilliseconds);

    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Sending side. Frames one text message, queues it and makes one non-blocking write of what
    // is queued. False (nothing queued) when the connection is closed or closing, or the message
    // would take the unsent bytes past their cap.
    bool SendText(std::string_view message);
    // Sending side: SendText in two steps, for a caller that notes the message between them.
    bool QueueText(std::string_view message);
    void WriteOnce();
    // Sending side. Queues the control frames the receiving side asked for (pong, close) and
    // writes what is queued, as far as the socket takes it without waiting.
    void PumpWrites();
    // Bytes queued and not yet handed to the socket.
    size_t UnsentBytes() const;

    // Receiving side. Reads what has arrived, as far as the socket allows without waiting and
    // within the bounds above, and keeps the complete text messages for Dispatch.
    void PumpReads();
    // Receiving side. Hands the complete messages received so far to `handler`, in arrival order,
    // at most `maxMessages` of them; the rest wait for the next Dispatch.
    void Dispatch(const std::function<void(const std::string&)>& handler,
                  size_t maxMessages = SIZE_MAX);
    // Receiving side. Messages dropped whole since the last call (too large, or binary), and
    // resets the count.
    size_t TakeDroppedMessages();

    // Both sides at once: writes, reads, writes the answers to what was read.
    void Poll();

    // True once the connection is lost or closed ("Connection error!" or "Connection closed!"
    // went to standard error). A closed connection stays closed.
    bool IsClosed() const;

private:
    struct Impl;
    explicit WebSocketClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace SkyrimVR_Korvane
