/*
 * Implements Stream over one platform socket with asio coroutines. Read and wait errors come back
 * as values through redirect_error rather than as exceptions. shutdownSend and close ignore
 * errors. writeAll and transmitFile pass straight through to the platform helpers. The half-close,
 * the linger timer and the close are separate calls, so a caller can half-close, wait for the
 * linger and then close. peerText formats an endpoint for display and unwraps IPv4-mapped IPv6
 * addresses.
 */
#include "http/io/socket_stream.h"

#include <asio/buffer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>

namespace http {

namespace {

constexpr std::chrono::milliseconds kLingerAfterHalfClose{500};

} // namespace

std::string peerText(const asio::ip::tcp::endpoint& peer)
{
    asio::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    const std::string port = std::to_string(peer.port());
    return address.is_v6() ? "[" + address.to_string() + "]:" + port : address.to_string() + ":" + port;
}

asio::awaitable<ReadResult> SocketStream::readSome(std::span<char> into)
{
    std::error_code error;
    const std::size_t n = co_await socket_.async_read_some(asio::buffer(into.data(), into.size()),
                                                           asio::redirect_error(asio::use_awaitable, error));
    // The error is kept only when nothing arrived, so any bytes read are reported first.
    co_return ReadResult{n, n > 0 ? std::error_code{} : error};
}

asio::awaitable<std::error_code> SocketStream::writeAll(std::string_view bytes)
{
    co_return co_await platform::sendAll(socket_, bytes);
}

asio::awaitable<platform::TransmitResult> SocketStream::transmitFile(std::string_view head, const platform::File& file,
                                                                     std::int64_t offset, std::int64_t count)
{
    co_return co_await platform::transmitFile(socket_, head, file, offset, count);
}

void SocketStream::shutdownSend()
{
    // Errors are ignored; the close that follows ends the socket either way.
    std::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_send, ignored);
}

asio::awaitable<void> SocketStream::lingerAfterHalfClose()
{
    asio::steady_timer timer(co_await asio::this_coro::executor, kLingerAfterHalfClose);
    std::error_code ignored;
    // A cancelled or failed wait just ends the pause early.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

void SocketStream::close()
{
    std::error_code ignored;
    socket_.close(ignored);
}

} // namespace http
