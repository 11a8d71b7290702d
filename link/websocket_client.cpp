#include "link/websocket_client.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <vector>

// The thread sanitizer cannot see Asio's memory fences and GCC warns about each one; the fences
// only back up the locks that already order every hand-over between threads here.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "link/base64.h"
#include "link/json_text.h"
#include "runtime/runtime.h"

// Asio carries the sockets (the same code on Windows and elsewhere); the WebSocket protocol
// itself is written here, so that sending is one write on the caller's thread and every check of
// what the server sends happens on the reading thread, each bounded.

namespace SkyrimVR_Korvane {
namespace {

namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

struct WebSocketUrl {
    std::string host;
    std::string port;
    std::string path;
};

// ws://host[:port][/path]; the port defaults to 80 and the path to "/".
std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view url) {
    constexpr std::string_view kScheme = "ws://";
    if (url.substr(0, kScheme.size()) != kScheme) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    const size_t pathStart = url.find('/');
    const std::string_view authority = url.substr(0, pathStart);
    WebSocketUrl parsed;
    parsed.path = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
    const size_t colon = authority.rfind(':');
    parsed.host = std::string(authority.substr(0, colon));
    parsed.port = colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));
    if (parsed.host.empty() || parsed.port.empty() || parsed.port.size() > 5 ||
        parsed.port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(parsed.port) == 0 || std::stoi(parsed.port) > 65535) {
        return std::nullopt;
    }
    return parsed;
}

void ReportError(const char* what, const std::string& url, const std::string& reason) {
    std::fprintf(stderr, "WebSocket %s %s: %s\n", what, url.c_str(), reason.c_str());
}

// SHA-1 (FIPS 180-4), only for the opening handshake's accept key.
std::array<uint8_t, 20> Sha1(std::string_view message) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string padded(message);
    padded += static_cast<char>(0x80);
    while (padded.size() % 64 != 56) {
        padded += '\0';
    }
    const uint64_t bits = static_cast<uint64_t>(message.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8) {
        padded += static_cast<char>((bits >> shift) & 0xFF);
    }
    const auto rotl = [](uint32_t value, int count) {
        return (value << count) | (value >> (32 - count));
    };
    for (size_t block = 0; block < padded.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(padded.data() + block + 4 * i);
            w[i] = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                   (uint32_t{bytes[2]} << 8) | bytes[3];
        }
        for (int i = 16; i < 80; ++i) {
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f = 0;
            uint32_t k = 0;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t next = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<uint8_t, 20> digest{};
    for (int i = 0; i < 20; ++i) {
        digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Empty when the server's answer completes the handshake for `key`, else why not.
std::string CheckHandshakeAnswer(std::string_view answer, const std::string& key) {
    static constexpr std::string_view kAcceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const size_t firstLineEnd = answer.find("\r\n");
    const std::string_view statusLine = answer.substr(0, firstLineEnd);
    if (statusLine.substr(0, 9) != "HTTP/1.1 " || statusLine.substr(9, 3) != "101") {
        return "the server answered " + std::string(statusLine);
    }
    const std::array<uint8_t, 20> digest = Sha1(key + std::string(kAcceptSuffix));
    const std::string expected =
        EncodeBase64(std::string_view(reinterpret_cast<const char*>(digest.data()), 20));
    bool upgraded = false;
    bool accepted = false;
    size_t lineStart = firstLineEnd + 2;
    while (lineStart < answer.size()) {
        const size_t lineEnd = std::min(answer.find("\r\n", lineStart), answer.size());
        const std::string_view line = answer.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string name = LowerCase(Trimmed(line.substr(0, colon)));
            const std::string_view value = Trimmed(line.substr(colon + 1));
            if (name == "upgrade") {
                upgraded = LowerCase(value) == "websocket";
            } else if (name == "sec-websocket-accept") {
                accepted = value == expected;
            }
        }
        lineStart = lineEnd + 2;
    }
    if (!upgraded || !accepted) {
        return "the server did not accept the WebSocket upgrade";
    }
    return {};
}

constexpr uint8_t kOpContinuation = 0x0;
constexpr uint8_t kOpText = 0x1;
constexpr uint8_t kOpBinary = 0x2;
constexpr uint8_t kOpClose = 0x8;
constexpr uint8_t kOpPing = 0x9;
constexpr uint8_t kOpPong = 0xA;
constexpr size_t kMaxControlPayload = 125;
constexpr uint16_t kCloseProtocolError = 1002;
constexpr uint16_t kCloseInvalidText = 1007;

// Close codes a server may send: the defined ones that are not reserved for local use (1004,
// 1005, 1006, 1015), and the ranges kept for libraries and applications.
bool IsValidCloseCode(uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

bool IsWouldBlock(const error_code& error) {
    return error == net::error::would_block || error == net::error::try_again;
}

}  // namespace

struct WebSocketClient::Impl {
    // Declared first so that it is destroyed last.
    net::io_context io;
    tcp::socket socket{io};

    // Closed for good (the line has been written); closing: the server's close frame was read.
    std::atomic<bool> closed{false};
    std::atomic<bool> closing{false};
    // The receiving side ended the connection; the sending side shuts the socket down once it has
    // written the close frame waiting for it (or the destructor does).
    std::atomic<bool> shutdownWanted{false};

    // Sending side.
    std::string outgoing;
    size_t outgoingStart = 0;  // bytes of `outgoing` already written
    uint64_t maskState = 0;    // masking keys: a generator seeded once from the random device

    // Handed from the receiving side to the sending side on the reading thread (Poll, or the
    // service link's poll under its lock).
    std::string pendingPong;   // only the latest ping is answered
    std::string pendingClose;  // the close frame to send, once
    bool closeFrameSent = false;

    // Receiving side.
    std::vector<char> readChunk = std::vector<char>(kReadChunkBytes);
    uint8_t header[14] = {};
    size_t headerHave = 0;
    size_t headerNeed = 2;
    bool inPayload = false;
    uint64_t payloadLeft = 0;
    uint8_t frameOpcode = 0;
    bool frameFinal = false;
    std::string control;      // payload of the control frame being read
    bool inMessage = false;   // a data message has begun and not ended
    bool discarding = false;  // the message being read is dropped whole (too large, binary)
    std::string partial;      // the text message being read
    std::deque<std::string> inbox;
    size_t inboxBytes = 0;
    size_t droppedMessages = 0;
    int64_t closeDeadline = 0;                // runtime milliseconds
    uint16_t failCode = kCloseProtocolError;  // the close code for a frame that broke the protocol

    uint32_t NextMaskKey() {
        // xorshift64*: the mask only keeps the bytes from looking like another protocol on the
        // wire; it guards nothing on a loopback connection, so a fast generator will do.
        maskState ^= maskState >> 12;
        maskState ^= maskState << 25;
        maskState ^= maskState >> 27;
        return static_cast<uint32_t>((maskState * 0x2545F4914F6CDD1DULL) >> 32);
    }

    // Appends one masked frame (final, as every frame this client sends) to `out`.
    void AppendFrame(std::string& out, uint8_t opcode, std::string_view payload) {
        char head[14];
        size_t headSize = 0;
        head[headSize++] = static_cast<char>(0x80 | opcode);
        if (payload.size() < 126) {
            head[headSize++] = static_cast<char>(0x80 | payload.size());
        } else if (payload.size() <= 0xFFFF) {
            head[headSize++] = static_cast<char>(0x80 | 126);
            head[headSize++] = static_cast<char>(payload.size() >> 8);
            head[headSize++] = static_cast<char>(payload.size() & 0xFF);
        } else {
            head[headSize++] = static_cast<char>(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8) {
                head[headSize++] =
                    static_cast<char>((static_cast<uint64_t>(payload.size()) >> shift) & 0xFF);
            }
        }
        const uint32_t key = NextMaskKey();
        uint8_t keyBytes[4];
        std::memcpy(keyBytes, &key, 4);
        std::memcpy(head + headSize, keyBytes, 4);
        headSize += 4;
        out.append(head, headSize);
        const size_t start = out.size();
        out.resize(start + payload.size());
        char* masked = out.data() + start;
        // Eight bytes at a time: the key repeated twice, in memory order.
        uint64_t wideKey = 0;
        std::memcpy(&wideKey, keyBytes, 4);
        std::memcpy(reinterpret_cast<char*>(&wideKey) + 4, keyBytes, 4);
        size_t position = 0;
        for (; position + 8 <= payload.size(); position += 8) {
            uint64_t word = 0;
            std::memcpy(&word, payload.data() + position, 8);
            word ^= wideKey;
            std::memcpy(masked + position, &word, 8);
        }
        for (; position < payload.size(); ++position) {
            masked[position] = static_cast<char>(payload[position] ^ keyBytes[position & 3]);
        }
    }

    size_t Unsent() const { return outgoing.size() - outgoingStart; }

    // One non-blocking write of what is queued. False when nothing more can go now.
    bool WriteOnce() {
        if (Unsent() == 0) {
            return false;
        }
        error_code error;
        const size_t written =
            socket.write_some(net::buffer(outgoing.data() + outgoingStart, Unsent()), error);
        if (error) {
            if (!IsWouldBlock(error)) {
                Fail(false);
            }
            return false;
        }
        outgoingStart += written;
        if (outgoingStart == outgoing.size()) {
            outgoing.clear();
            outgoingStart = 0;
        } else if (outgoingStart >= kReadChunkBytes && 2 * outgoingStart >= outgoing.size()) {
            outgoing.erase(0, outgoingStart);
            outgoingStart = 0;
        }
        return written > 0;
    }

    // Ends the connection for a fault: the line, and the socket shut down by the sending side
    // after a close frame with `code` when one may still be sent.
    void Fail(bool sendClose, uint16_t code = kCloseProtocolError) {
        if (closed.exchange(true)) {
            return;
        }
        std::fputs("Connection error!\n", stderr);
        if (sendClose && !closeFrameSent) {
            const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            pendingClose.clear();
            AppendFrame(pendingClose, kOpClose, std::string_view(payload, 2));
        }
        shutdownWanted = true;
    }

    // Ends a closing handshake: the server ended the TCP connection, or its time ran out.
    void FinishClose() {
        if (closed.exchange(true)) {
            return;
        }
        std::fputs("Connection closed!\n", stderr);
        shutdownWanted = true;
    }

    void ShutDown() {
        error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    }

    // A close frame from the server: answered with the same code, then the server ends the TCP
    // connection. False when the frame breaks the protocol.
    bool OnClose() {
        if (control.size() == 1) {
            return false;
        }
        std::string_view echo;
        if (control.size() >= 2) {
            const uint16_t code = static_cast<uint16_t>((static_cast<uint8_t>(control[0]) << 8) |
                                                        static_cast<uint8_t>(control[1]));
            if (!IsValidCloseCode(code)) {
                return false;
            }
            if (!IsValidUtf8(std::string_view(control).substr(2))) {
                failCode = kCloseInvalidText;
                return false;
            }
            echo = std::string_view(control).substr(0, 2);
        }
        closing = true;
        pendingClose.clear();
        AppendFrame(pendingClose, kOpClose, echo);
        closeDeadline = MonotonicMilliseconds() + kCloseTimeoutMilliseconds;
        return true;
    }

    // A frame header is complete. False when it breaks the protocol.
    bool BeginFrame() {
        const uint8_t first = header[0];
        const uint8_t opcode = first & 0x0F;
        const bool final = (first & 0x80) != 0;
        const uint8_t lengthCode = header[1] & 0x7F;
        uint64_t length = lengthCode;
        if (lengthCode == 126) {
            length = (uint64_t{header[2]} << 8) | header[3];
        } else if (lengthCode == 127) {
            if ((header[2] & 0x80) != 0) {
                return false;  // a 64-bit length must leave its top bit clear
            }
            length = 0;
            for (int i = 2; i < 10; ++i) {
                length = (length << 8) | header[i];
            }
        }
        switch (opcode) {
            case kOpContinuation:
                if (!inMessage) {
                    return false;
                }
                break;
            case kOpText:
            case kOpBinary:
                if (inMessage) {
                    return false;  // a new message inside a fragmented one
                }
                inMessage = true;
                discarding = opcode == kOpBinary;
                partial.clear();
                break;
            case kOpClose:
            case kOpPing:
            case kOpPong:
                if (!final || length > kMaxControlPayload) {
                    return false;
                }
                control.clear();
                break;
            default:
                return false;  // no such opcode
        }
        frameOpcode = opcode;
        frameFinal = final;
        payloadLeft = length;
        inPayload = true;
        return true;
    }

    void TakePayload(const char* data, size_t size) {
        if (frameOpcode >= kOpClose) {
            control.append(data, size);
            return;
        }
        if (discarding) {
            return;
        }
        if (partial.size() + size > kMaxReceivedMessageBytes) {
            discarding = true;
            std::string().swap(partial);  // give the memory back at once
            return;
        }
        partial.append(data, size);
    }

    // A frame's payload is complete. False when the frame breaks the protocol.
    bool EndFrame() {
        inPayload = false;
        switch (frameOpcode) {
            case kOpPing:
                pendingPong.clear();
                AppendFrame(pendingPong, kOpPong, control);
                return true;
            case kOpPong:
                return true;
            case kOpClose:
                return OnClose();
            default:
                break;
        }
        if (!frameFinal) {
            return true;
        }
        inMessage = false;
        if (discarding) {
            ++droppedMessages;
            discarding = false;
            return true;
        }
        if (!IsValidUtf8(partial)) {
            failCode = kCloseInvalidText;
            return false;
        }
        inboxBytes += partial.size() + kMessageOverheadBytes;
        inbox.push_back(std::move(partial));
        partial = std::string();
        return true;
    }

    // Reads the frames in `size` bytes. False (the caller fails the connection with failCode) at
    // the first that breaks the protocol.
    bool Feed(const char* data, size_t size) {
        while (!closing && (size > 0 || (inPayload && payloadLeft == 0))) {
            if (!inPayload) {
                const size_t take = std::min(size, headerNeed - headerHave);
                std::memcpy(header + headerHave, data, take);
                headerHave += take;
                data += take;
                size -= take;
                if (headerHave < headerNeed) {
                    continue;
                }
                if (headerNeed == 2) {
                    if ((header[0] & 0x70) != 0 || (header[1] & 0x80) != 0) {
                        return false;  // reserved bits, or a masked frame from the server
                    }
                    const uint8_t lengthCode = header[1] & 0x7F;
                    headerNeed = lengthCode == 126 ? 4 : lengthCode == 127 ? 10 : 2;
                    if (headerHave < headerNeed) {
                        continue;
                    }
                }
                headerHave = 0;
                headerNeed = 2;
                if (!BeginFrame()) {
                    return false;
                }
                continue;
            }
            const size_t take = static_cast<size_t>(std::min<uint64_t>(size, payloadLeft));
            TakePayload(data, take);
            data += take;
            size -= take;
            payloadLeft -= take;
            if (payloadLeft == 0 && !EndFrame()) {
                return false;
            }
        }
        return true;
    }

    void PumpReads() {
        if (closed) {
            return;
        }
        if (closing && MonotonicMilliseconds() >= closeDeadline) {
            FinishClose();
            return;
        }
        for (size_t reads = 0; reads < kMaxReadsPerPump && !closed; ++reads) {
            if (inboxBytes >= kMaxUndispatchedBytes) {
                return;
            }
            error_code error;
            const size_t size = socket.read_some(net::buffer(readChunk), error);
            if (error) {
                if (IsWouldBlock(error)) {
                    return;
                }
                if (closing && error == net::error::eof) {
                    FinishClose();
                } else {
                    Fail(false);
                }
                return;
            }
            if (!Feed(readChunk.data(), size)) {
                Fail(true, failCode);
                return;
            }
        }
    }

    void PumpWrites() {
        if (!closeFrameSent && !pendingClose.empty() && (closing || shutdownWanted)) {
            pendingPong.clear();  // nothing follows a close frame
            outgoing += pendingClose;
            pendingClose.clear();
            closeFrameSent = true;
        } else if (!pendingPong.empty() && !closed) {
            outgoing += pendingPong;
            pendingPong.clear();
        }
        for (size_t writes = 0; writes < kMaxReadsPerPump && WriteOnce(); ++writes) {
        }
        if (shutdownWanted) {
            ShutDown();
        }
    }
};

WebSocketClient::WebSocketClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketClient::~WebSocketClient() {
    impl_->ShutDown();
}

std::unique_ptr<WebSocketClient> WebSocketClient::Open(const std::string& url,
                                                       int timeoutMilliseconds) {
    const std::optional<WebSocketUrl> parsed = ParseWebSocketUrl(url);
    if (!parsed) {
        ReportError("rejects the URL", url, "only ws://host[:port][/path] is supported");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    error_code error;
    tcp::resolver resolver(impl->io);
    const tcp::resolver::results_type endpoints =
        resolver.resolve(parsed->host, parsed->port, error);
    if (error) {
        ReportError("cannot resolve", url, error.message());
        return nullptr;
    }

    std::random_device device;
    impl->maskState = (uint64_t{device()} << 32) | device() | 1;
    std::string keyBytes(16, '\0');
    for (char& byte : keyBytes) {
        byte = static_cast<char>(device() & 0xFF);
    }
    const std::string key = EncodeBase64(keyBytes);
    const std::string request = "GET " + parsed->path + " HTTP/1.1\r\nHost: " + parsed->host + ":" +
                                parsed->port +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: " +
                                key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";

    // Connect, ask and read the answer as one chain run to its end here, so that an open can be
    // bounded in time; a server that accepts and then says nothing cannot hold the caller.
    Impl& state = *impl;
    bool finished = false;
    net::streambuf answer(8192);
    size_t answerSize = 0;
    net::async_connect(state.socket, endpoints, [&](error_code connectError, const tcp::endpoint&) {
        if (connectError) {
            error = connectError;
            finished = true;
            return;
        }
        net::async_write(state.socket, net::buffer(request), [&](error_code writeError, size_t) {
            if (writeError) {
                error = writeError;
                finished = true;
                return;
            }
            net::async_read_until(state.socket, answer, "\r\n\r\n",
                                  [&](error_code readError, size_t size) {
                                      error = readError;
                                      answerSize = size;
                                      finished = true;
                                  });
        });
    });
    state.io.run_for(std::chrono::milliseconds(timeoutMilliseconds));
    if (!finished) {
        ReportError("could not open", url, "the handshake timed out");
        return nullptr;
    }
    if (error) {
        ReportError("could not open", url, error.message());
        return nullptr;
    }
    const std::string received(net::buffers_begin(answer.data()), net::buffers_end(answer.data()));
    const std::string reason = CheckHandshakeAnswer(received.substr(0, answerSize), key);
    if (!reason.empty()) {
        ReportError("could not open", url, reason);
        return nullptr;
    }
    state.socket.non_blocking(true, error);
    if (error) {
        ReportError("could not open", url, error.message());
        return nullptr;
    }
    // Frames the server sent right behind its answer were read with it.
    if (received.size() > answerSize &&
        !state.Feed(received.data() + answerSize, received.size() - answerSize)) {
        state.Fail(true, state.failCode);
    }
    return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(impl)));
}

bool WebSocketClient::SendText(std::string_view message) {
    if (!QueueText(message)) {
        return false;
    }
    WriteOnce();
    return true;
}

void WebSocketClient::WriteOnce() {
    impl_->WriteOnce();
}

bool WebSocketClient::QueueText(std::string_view message) {
    Impl& state = *impl_;
    if (state.closed || state.closing) {
        return false;
    }
    const size_t frameBytes = message.size() + 14;
    if (state.Unsent() + frameBytes > kMaxUnsentBytes) {
        return false;
    }
    state.AppendFrame(state.outgoing, kOpText, message);
    return true;
}

void WebSocketClient::PumpWrites() {
    impl_->PumpWrites();
}

size_t WebSocketClient::UnsentBytes() const {
    return impl_->Unsent();
}

void WebSocketClient::PumpReads() {
    impl_->PumpReads();
}

void WebSocketClient::Poll() {
    impl_->PumpWrites();
    impl_->PumpReads();
    impl_->PumpWrites();
}

void WebSocketClient::Dispatch(const std::function<void(const std::string&)>& handler,
                               size_t maxMessages) {
    std::deque<std::string> ready;
    if (maxMessages >= impl_->inbox.size()) {
        ready.swap(impl_->inbox);
        impl_->inboxBytes = 0;
    } else {
        for (size_t taken = 0; taken < maxMessages; ++taken) {
            impl_->inboxBytes -= impl_->inbox.front().size() + kMessageOverheadBytes;
            ready.push_back(std::move(impl_->inbox.front()));
            impl_->inbox.pop_front();
        }
    }
    for (const std::string& message : ready) {
        handler(message);
    }
}

size_t WebSocketClient::TakeDroppedMessages() {
    const size_t dropped = impl_->droppedMessages;
    impl_->droppedMessages = 0;
    return dropped;
}

bool WebSocketClient::IsClosed() const {
    return impl_->closed;
}

}  // namespace SkyrimVR_Korvane
