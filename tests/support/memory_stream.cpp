/*
 * Runs the HTTP connection code against client input held in memory instead of a socket.
 * MemoryStream hands out its input at most `chunk` bytes per read and records the output, the
 * bytes read and the close flags in record_. serveTogether gives each input its own stream, logger
 * and connection state, spawns serveAll for each on a single io_context, and returns once run has
 * drained them all. serve is the one-input case.
 */
#include "support/memory_stream.h"

#include "http/io/connection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

namespace testing_support {

asio::awaitable<http::ReadResult> MemoryStream::readSome(std::span<char> into)
{
    std::size_t& read = record_.bytesRead;
    // Once the input is used up or the stream is closed, every read returns eof with no bytes.
    // waitedPastInput notes a read past the input while the stream was still open.
    if (record_.closed || read == input_.size()) {
        record_.waitedPastInput = record_.waitedPastInput || !record_.closed;
        co_return http::ReadResult{0, make_error_code(asio::error::eof)};
    }
    // A small `chunk` makes the server see a request split across many reads; chunk 1 feeds it one
    // byte at a time.
    const std::size_t count = std::min({into.size(), chunk_, input_.size() - read});
    std::memcpy(into.data(), input_.data() + read, count);
    read += count;
    co_return http::ReadResult{count, {}};
}

asio::awaitable<std::error_code> MemoryStream::writeAll(std::string_view bytes)
{
    // After a close or half close, writes fail with broken_pipe and nothing is recorded.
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
    // The file is copied in 4096-byte reads from `offset`. A read that returns nothing or fails
    // ends the loop, and `sent` counts only the file bytes copied, never the head.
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

namespace {

// The client's bytes are all there at once: a pause only means that the
// next read is due. The pause goes through a variable: GCC 12 miscompiled
// this loop with the co_await in its condition.
asio::awaitable<void> serveAll(http::Stream& stream, http::ConnectionState& state, const http::Router& router,
                               http::Logger& logger)
{
    for (;;) {
        const http::Pause pause = co_await http::serveRequests(stream, state, router, logger);
        // Idle means serve again, since the rest of the input is already there; any other pause
        // ends this connection.
        if (pause != http::Pause::Idle) {
            co_return;
        }
    }
}

} // namespace

Exchange serve(const http::Router& router, std::string input, std::size_t chunk)
{
    return serveTogether(router, {std::move(input)}, chunk).front();
}

std::vector<Exchange> serveTogether(const http::Router& router, const std::vector<std::string>& inputs,
                                    std::size_t chunk)
{
    std::vector<Exchange> exchanges(inputs.size());
    std::vector<std::unique_ptr<http::Logger>> loggers;
    std::vector<std::unique_ptr<MemoryStream>> streams;
    // `exchanges` is sized up front and never resized, so the references held by the loggers and
    // streams stay valid. Loggers and streams live behind unique_ptr so their addresses stay fixed
    // while the coroutines run.
    std::vector<http::ConnectionState> states(inputs.size());
    asio::io_context context;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        Exchange& exchange = exchanges[i];
        loggers.push_back(std::make_unique<http::Logger>(
            [&exchange](std::string_view line) { exchange.logLines.emplace_back(line); },
            [] { return platform::LocalTime{2026, 12, 14, 10, 0, 0}; }));
        streams.push_back(std::make_unique<MemoryStream>(inputs[i], chunk, exchange));
        states[i].remoteAddress = "192.0.2.7:4242";
        asio::co_spawn(context, serveAll(*streams[i], states[i], router, *loggers[i]), asio::detached);
    }
    // run returns once every spawned coroutine has finished, so each exchange is complete when
    // returned.
    context.run();
    return exchanges;
}

} // namespace testing_support
