#pragma once

#include "http/core/logger.h"
#include "http/io/router.h"
#include "http/io/stream.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace testing_support {

/// What a connection did with one client's bytes.
struct Exchange {
    std::string output;
    std::size_t bytesRead = 0;
    bool halfClosed = false;
    bool lingered = false;
    bool closed = false;
    /// The server asked for more than the client sent: a real client that
    /// sent no more would leave it waiting there.
    bool waitedPastInput = false;
    std::vector<std::string> logLines;
};

/// A connection's stream in memory: the client's bytes are handed out at
/// most `chunk` bytes per read, then the stream ends; what the server does
/// is recorded in an Exchange that outlives the stream.
class MemoryStream final : public http::Stream {
public:
    MemoryStream(std::string input, std::size_t chunk, Exchange& record)
        : input_(std::move(input)), chunk_(chunk), record_(record)
    {
    }

    asio::awaitable<http::ReadResult> readSome(std::span<char> into) override;
    asio::awaitable<std::error_code> writeAll(std::string_view bytes) override;
    asio::awaitable<platform::TransmitResult> transmitFile(std::string_view head, const platform::File& file,
                                                           std::int64_t offset, std::int64_t count) override;
    void shutdownSend() override { record_.halfClosed = true; }
    asio::awaitable<void> lingerAfterHalfClose() override;
    void close() override { record_.closed = true; }

private:
    std::string input_;
    std::size_t chunk_;
    Exchange& record_;
};

/// Serves `input` as one connection from 192.0.2.7:4242 through `router`.
Exchange serve(const http::Router& router, std::string input,
               std::size_t chunk = std::numeric_limits<std::size_t>::max());

/// Serves each input as a connection of its own, all on one thread as a
/// worker serves its connections, started in the order given.
std::vector<Exchange> serveTogether(const http::Router& router, const std::vector<std::string>& inputs,
                                    std::size_t chunk = std::numeric_limits<std::size_t>::max());

} // namespace testing_support
