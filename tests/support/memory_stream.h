#pragma once

#include "http/logger.h"
#include "http/router.h"
#include "http/stream.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace testing_support {

/// A connection's stream in memory: the client's bytes are handed out at
/// most `chunk` bytes per read, then the stream ends; what the server
/// writes is collected.
class MemoryStream final : public http::Stream {
public:
    explicit MemoryStream(std::string input, std::size_t chunk = std::numeric_limits<std::size_t>::max())
        : input_(std::move(input)), chunk_(chunk)
    {
    }

    asio::awaitable<http::ReadResult> readSome(std::span<char> into) override;
    asio::awaitable<std::error_code> writeAll(std::string_view bytes) override;
    asio::awaitable<platform::TransmitResult> transmitFile(const platform::File& file, std::int64_t offset,
                                                           std::int64_t count) override;
    void shutdownSend() override { halfClosed = true; }
    asio::awaitable<void> lingerAfterHalfClose() override;
    void close() override { closed = true; }

    std::string output;
    std::size_t bytesRead = 0; ///< of the client's input
    bool halfClosed = false;
    bool lingered = false;
    bool closed = false;

private:
    std::string input_;
    std::size_t chunk_;
};

/// What a connection did with one client's bytes.
struct Exchange {
    std::string output;
    std::size_t bytesRead = 0;
    bool halfClosed = false;
    bool lingered = false;
    bool closed = false;
    std::vector<std::string> logLines;
};

/// Serves `input` as one connection from 192.0.2.7:4242 through `router`.
Exchange serve(const http::Router& router, std::string input,
               std::size_t chunk = std::numeric_limits<std::size_t>::max());

/// `text` with the value of every "Date" line replaced by "<date>", so
/// replies compare byte for byte.
std::string withoutDates(std::string text);

} // namespace testing_support
