#include "support/memory_stream.h"

#include "http/connection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <cstring>
#include <regex>

namespace testing_support {

asio::awaitable<http::ReadResult> MemoryStream::readSome(std::span<char> into)
{
    if (closed || bytesRead == input_.size()) {
        co_return http::ReadResult{0, make_error_code(asio::error::eof)};
    }
    const std::size_t count = std::min({into.size(), chunk_, input_.size() - bytesRead});
    std::memcpy(into.data(), input_.data() + bytesRead, count);
    bytesRead += count;
    co_return http::ReadResult{count, {}};
}

asio::awaitable<std::error_code> MemoryStream::writeAll(std::string_view bytes)
{
    if (closed || halfClosed) {
        co_return make_error_code(asio::error::broken_pipe);
    }
    output.append(bytes);
    co_return std::error_code{};
}

asio::awaitable<platform::TransmitResult> MemoryStream::transmitFile(const platform::File&, std::int64_t,
                                                                     std::int64_t)
{
    co_return platform::TransmitResult{0, make_error_code(asio::error::operation_not_supported)};
}

asio::awaitable<void> MemoryStream::lingerAfterHalfClose()
{
    lingered = true;
    co_return;
}

Exchange serve(const http::Router& router, std::string input, std::size_t chunk)
{
    Exchange exchange;
    MemoryStream stream(std::move(input), chunk);
    http::Logger logger([&](std::string_view line) { exchange.logLines.emplace_back(line); },
                        [] { return platform::LocalTime{2026, 12, 14, 10, 0, 0}; });
    asio::io_context context;
    asio::co_spawn(context, http::serveConnection(stream, "192.0.2.7:4242", router, logger), asio::detached);
    context.run();
    exchange.output = std::move(stream.output);
    exchange.bytesRead = stream.bytesRead;
    exchange.halfClosed = stream.halfClosed;
    exchange.lingered = stream.lingered;
    exchange.closed = stream.closed;
    return exchange;
}

std::string withoutDates(std::string text)
{
    static const std::regex date(
        "\r\nDate: [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT\r\n");
    return std::regex_replace(text, date, "\r\nDate: <date>\r\n");
}

} // namespace testing_support
