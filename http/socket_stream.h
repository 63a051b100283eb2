#pragma once

#include "http/stream.h"

#include <asio/ip/tcp.hpp>

#include <string>

namespace http {

/// A connection's stream over its TCP socket.
class SocketStream final : public Stream {
public:
    explicit SocketStream(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

    /// The peer as "host:port", an IPv6 host in brackets, an IPv4 peer of a
    /// dual-stack socket in dotted form.
    std::string remoteAddress() const;

    asio::awaitable<ReadResult> readSome(std::span<char> into) override;
    asio::awaitable<std::error_code> writeAll(std::string_view bytes) override;
    asio::awaitable<platform::TransmitResult> transmitFile(const platform::File& file, std::int64_t offset,
                                                           std::int64_t count) override;
    void shutdownSend() override;
    asio::awaitable<void> lingerAfterHalfClose() override;
    void close() override;

private:
    asio::ip::tcp::socket socket_;
};

} // namespace http
