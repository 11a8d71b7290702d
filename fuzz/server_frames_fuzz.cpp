// Whatever a server sends after the opening handshake, through the link's WebSocket client over a
// loopback connection: Beast reads and checks the frames; what the client adds by hand (keeping
// or dropping each message whole within its bounds, the closing handshake and how the TCP
// connection ends) must never fault, never hand over more than its bounds allow, and always end
// with the connection closed once the server has hung up.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "link/websocket_client.h"

namespace {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using SkyrimVR_Korvane::WebSocketClient;

struct Listener {
    net::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)};
    std::string url = "ws://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Listener* const listener = new Listener();
    // The server's side: a proper handshake, then the input as raw bytes, then it hangs up and
    // reads until the client has closed too.
    std::thread server([&] {
        boost::system::error_code error;
        tcp::socket socket = listener->acceptor.accept(error);
        if (error) {
            return;
        }
        websocket::stream<tcp::socket> stream(std::move(socket));
        stream.accept(error);
        if (error) {
            return;
        }
        net::write(stream.next_layer(), net::buffer(data, size), error);
        stream.next_layer().shutdown(tcp::socket::shutdown_send, error);
        char drain[4096];
        while (!error) {
            stream.next_layer().read_some(net::buffer(drain), error);
        }
    });
    std::unique_ptr<WebSocketClient> client = WebSocketClient::Open(listener->url, 2000);
    if (client == nullptr) {
        std::abort();  // the handshake itself is the server's own and always good
    }
    for (int poll = 0; poll < 100000 && !client->IsClosed(); ++poll) {
        client->Poll();
        client->Dispatch([](const std::string& message) {
            if (message.size() > WebSocketClient::kMaxReceivedMessageBytes) {
                std::abort();
            }
        });
    }
    if (!client->IsClosed()) {
        std::abort();  // the server hung up: the client must have seen it
    }
    client.reset();
    server.join();
    return 0;
}
