#pragma once

#include "http/io/stream.h"


#include <string>

namespace http {

/// A peer as "host:port", an IPv6 host in brackets, an IPv4 peer of a
/// dual-stack socket in dotted form.
std::string peerText(const asio::ip::tcp::endpoint& peer);

/// A connection's stream over its TCP socket.
class SocketStream final : public Stream {
public:
    explicit SocketStream(platform::Socket socket) : socket_(std::move(socket)) {}

    platform::Socket& socket() { return socket_; }

    asio::awaitable<ReadResult> readSome(std::span<char> into) override;
    asio::awaitable<std::error_code> writeAll(std::string_view bytes) override;
    asio::awaitable<platform::TransmitResult> transmitFile(std::string_view head, const platform::File& file,
                                                           std::int64_t offset, std::int64_t count) override;
    void shutdownSend() override;
    asio::awaitable<void> lingerAfterHalfClose() override;
    void close() override;

private:
    platform::Socket socket_;
};

} // namespace http
