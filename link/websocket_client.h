#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace SkyrimVR_Korvane {

// One client connection to a WebSocket server (ws:// only), on Boost.Beast, with exactly what the
// service link needs: open synchronously, send text messages without waiting, read and check what
// arrives, hand the received messages over in arrival order, and tell when the connection is
// closed.
//
// One owner: every call but Open is made by one thread at a time (the link thread, or a test
// standing in for it). Nothing here waits: each call runs what the socket allows at once and
// leaves the rest for the next call. Pings are answered, and a close from the server answered,
// while reading.
//
// The plugin lives inside the game's process, so memory and time are bounded whatever the server
// does:
//  - unsent bytes are capped at kMaxUnsentBytes; a message that does not fit is refused;
//  - a received message larger than kMaxReceivedMessageBytes is read to its end and dropped
//    whole, and so is a binary message: the connection stays up (TakeDroppedMessages counts them);
//  - one PumpReads reads at most kMaxReadsPerPump parts of at most kReadChunkBytes and runs at
//    most kMaxHandlersPerPump completions, and reading stops once kMaxUndispatchedBytes of
//    received messages (each counted with kMessageOverheadBytes on top) wait for Dispatch;
//  - a frame that breaks the protocol (masked, reserved bits, unknown opcode, a 64-bit length
//    with its top bit set, a control frame that is fragmented or longer than 125 bytes, a data
//    frame out of turn, invalid UTF-8 in a text or a close reason, a bad close code) fails the
//    connection at once ("Connection error!"): the TCP connection is ended, never left half open;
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
    // Bytes asked of the stream per read, reads per PumpReads, completions run per pump.
    static constexpr size_t kReadChunkBytes = size_t{64} << 10;
    static constexpr size_t kMaxReadsPerPump = 16;
    static constexpr size_t kMaxHandlersPerPump = 256;
    // An open that has not finished its handshake within this time fails.
    static constexpr int kOpenTimeoutMilliseconds = 5000;
    // How long a closing handshake may keep the TCP connection open.
    static constexpr int64_t kCloseTimeoutMilliseconds = 2000;
    // Framing a message adds at most this many bytes to it (as the unsent bytes count it).
    static constexpr size_t kFrameOverheadBytes = 14;

    // Connects to `url` (ws://host[:port][/path]) and completes the opening handshake, with frame
    // masking and no Origin header, within `timeoutMilliseconds`. Null on any failure, after
    // writing the reason to standard error.
    static std::unique_ptr<WebSocketClient> Open(
        const std::string& url, int timeoutMilliseconds = kOpenTimeoutMilliseconds);

    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Queues one text message and starts writing it, as far as the socket takes it at once.
    // False (nothing queued) when the connection is closed or closing, or the message would take
    // the unsent bytes past their cap.
    bool SendText(std::string_view message);
    // SendText without running what else is under way: a message behind one still being written
    // waits for the next PumpWrites. An owner queueing several messages pumps once after them,
    // rather than asking the system for the socket's readiness after each.
    bool QueueText(std::string_view message);
    // Goes on with what is under way (writes, the closing handshake, its time limit) as far as
    // it can without waiting.
    void PumpWrites();
    // Bytes of messages queued whose writing has not finished.
    size_t UnsentBytes() const;

    // Reads what has arrived, as far as the socket allows without waiting and within the bounds
    // above, and keeps the complete text messages for Dispatch.
    void PumpReads();
    // Hands the complete messages received so far to `handler`, in arrival order, at most
    // `maxMessages` of them; the rest wait for the next Dispatch. The handler may send.
    void Dispatch(const std::function<void(const std::string&)>& handler,
                  size_t maxMessages = SIZE_MAX);
    // Messages dropped whole since the last call (too large, or binary), and resets the count.
    size_t TakeDroppedMessages();
    // True when more may be read or dispatched at once: the last PumpReads stopped at one of its
    // bounds, or complete messages wait for Dispatch (read by a later pump of writes, say). A
    // closed connection has nothing left.
    bool HasBacklog() const;

    // Writes, reads, writes the answers to what was read.
    void Poll();

    // True once the connection is lost or closed ("Connection error!" or "Connection closed!"
    // went to standard error). A closed connection stays closed.
    bool IsClosed() const;
    // True once the server's close frame has come (the closing handshake is under way), or the
    // connection is closed: nothing more may be sent.
    bool IsClosing() const;
    // The runtime time by which PumpWrites must run again even if nothing happens (the closing
    // handshake's limit), or INT64_MAX when nothing is timed.
    int64_t NextDeadline() const;
    // True when the system sends each write at once, as the socket reports it: a small request
    // written right after another does not wait for the service to acknowledge that one.
    bool SendsWithoutDelay() const;

private:
    struct Impl;
    explicit WebSocketClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace SkyrimVR_Korvane
