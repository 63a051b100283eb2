#pragma once

#include "platform/sockets.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

namespace http {

struct ReadResult {
    std::size_t bytes = 0;
    std::error_code error; ///< set when nothing was read; end of stream is asio::error::eof
};

/// The byte stream of one connection. The server's is a TCP socket; tests
/// put an in-memory one in its place.
class Stream {
public:
    virtual ~Stream() = default;

    virtual asio::awaitable<ReadResult> readSome(std::span<char> into) = 0;
    virtual asio::awaitable<std::error_code> writeAll(std::string_view bytes) = 0;
    /// Sends `head`, then file bytes by the system's file transmission.
    virtual asio::awaitable<platform::TransmitResult> transmitFile(std::string_view head, const platform::File& file,
                                                                   std::int64_t offset, std::int64_t count) = 0;
    /// Ends our sending side so that the client sees the end of the stream.
    virtual void shutdownSend() = 0;
    /// The pause between a half-close and the close, which lets the client
    /// read our reply before its unread bytes make the system reset the
    /// connection.
    virtual asio::awaitable<void> lingerAfterHalfClose() = 0;
    virtual void close() = 0;
};

} // namespace http
