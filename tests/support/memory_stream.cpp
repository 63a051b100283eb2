#include "support/memory_stream.h"

#include "http/io/connection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <cstring>

namespace testing_support {

asio::awaitable<http::ReadResult> MemoryStream::readSome(std::span<char> into)
{
    std::size_t& read = record_.bytesRead;
    if (record_.closed || read == input_.size()) {
        record_.waitedPastInput = record_.waitedPastInput || !record_.closed;
        co_return http::ReadResult{0, make_error_code(asio::error::eof)};
    }
    const std::size_t count = std::min({into.size(), chunk_, input_.size() - read});
    std::memcpy(into.data(), input_.data() + read, count);
    read += count;
    co_return http::ReadResult{count, {}};
}

asio::awaitable<std::error_code> MemoryStream::writeAll(std::string_view bytes)
{
    if (record_.closed || record_.halfClosed) {
        co_return make_error_code(asio::error::broken_pipe);
    }
    record_.output.append(bytes);
    co_return std::error_code{};
}

asio::awaitable<platform::TransmitResult> MemoryStream::transmitFile(std::string_view head, const platform::File& file,
                                                                     std::int64_t offset, std::int64_t count)
{
    if (const std::error_code error = co_await writeAll(head)) {
        co_return platform::TransmitResult{0, error};
    }
    platform::TransmitResult result;
    char buffer[4096];
    while (result.sent < count) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count - result.sent, sizeof buffer));
        const std::int64_t got = platform::readAt(file, offset + result.sent, buffer, want);
        if (got <= 0) {
            break;
        }
        record_.output.append(buffer, static_cast<std::size_t>(got));
        result.sent += got;
    }
    co_return result;
}

asio::awaitable<void> MemoryStream::lingerAfterHalfClose()
{
    record_.lingered = true;
    co_return;
}

Exchange serve(const http::Router& router, std::string input, std::size_t chunk)
{
    Exchange exchange;
    http::Logger logger([&](std::string_view line) { exchange.logLines.emplace_back(line); },
                        [] { return platform::LocalTime{2026, 12, 14, 10, 0, 0}; });
    asio::io_context context;
    MemoryStream stream(std::move(input), chunk, exchange);
    http::ConnectionState state;
    state.remoteAddress = "192.0.2.7:4242";
    // The client's bytes are all there at once: a pause only means that the
    // next read is due.
    const auto serveAll = [&]() -> asio::awaitable<void> {
        while (co_await http::serveRequests(stream, state, router, logger) == http::Pause::Idle) {
        }
    };
    asio::co_spawn(context, serveAll(), asio::detached);
    context.run();
    return exchange;
}

} // namespace testing_support
