#include "platform/sockets.h"

#include <asio/async_result.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/windows/overlapped_ptr.hpp>
#include <asio/write.hpp>

#include <winsock2.h>

#include <mstcpip.h>
#include <mswsock.h>

#include <algorithm>

namespace platform {

namespace {

/// One TransmitFile call sends at most this many bytes.
constexpr std::int64_t kMaxTransmit = 2'147'483'646;

/// Starts one TransmitFile of `count` bytes from `offset` on the socket's
/// completion port.
template <typename CompletionToken>
auto asyncTransmit(Socket& socket, std::string_view head, HANDLE file, std::int64_t offset,
                   DWORD count, CompletionToken&& token)
{
    return asio::async_initiate<CompletionToken, void(std::error_code, std::size_t)>(
        [&socket, head, file, offset, count](auto handler) {
            asio::windows::overlapped_ptr overlapped(socket.get_executor(), std::move(handler));
            OVERLAPPED* position = overlapped.get();
            position->Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
            position->OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
            TRANSMIT_FILE_BUFFERS buffers{const_cast<char*>(head.data()), static_cast<DWORD>(head.size()), nullptr, 0};
            const BOOL ok = ::TransmitFile(socket.native_handle(), file, count, 0, position,
                                           head.empty() ? nullptr : &buffers, 0);
            const DWORD error = ::WSAGetLastError();
            if (!ok && error != ERROR_IO_PENDING && error != WSA_IO_PENDING) {
                overlapped.complete(std::error_code(static_cast<int>(error), asio::error::get_system_category()), 0);
            } else {
                overlapped.release();
            }
        },
        token);
}

} // namespace

void prepareListener(Listener&, std::chrono::seconds)
{
    // No address-reuse option: here it would let a second listener take the
    // port away from the first.
}

int largestListenBacklog() { return SOMAXCONN; }

void configureAccepted(Socket& socket, std::chrono::seconds idle)
{
    std::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    tcp_keepalive settings{};
    settings.onoff = 1;
    settings.keepalivetime = static_cast<ULONG>(std::chrono::milliseconds(idle).count());
    settings.keepaliveinterval = settings.keepalivetime;
    DWORD returned = 0;
    ::WSAIoctl(socket.native_handle(), SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0, &returned, nullptr,
               nullptr);
}

asio::awaitable<std::error_code> acceptConnection(Listener& listener, Socket& socket, asio::ip::tcp::endpoint& peer)
{
    std::error_code error;
    co_await listener.async_accept(socket, peer, asio::redirect_error(asio::use_awaitable, error));
    co_return error;
}

AcceptFailure classifyAcceptError(const std::error_code& error)
{
    // The system reports its own failures under codes of its own, none of
    // them temporary; only a connection lost before it was taken is.
    if (error == asio::error::connection_reset || error.value() == WSAECONNRESET
        || error.value() == ERROR_NETNAME_DELETED) {
        return AcceptFailure::Dropped;
    }
    return AcceptFailure::Fatal;
}

asio::awaitable<std::error_code> sendAll(Socket& socket, std::string_view bytes)
{
    std::error_code error;
    co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                               asio::redirect_error(asio::use_awaitable, error));
    co_return error;
}

asio::awaitable<TransmitResult> transmitFile(Socket& socket, std::string_view head, const File& file,
                                             std::int64_t offset, std::int64_t count)
{
    TransmitResult result;
    const auto fileHandle = reinterpret_cast<HANDLE>(file.native());
    // The head goes with the first call; the count it reports includes it.
    while (result.sent < count || !head.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(count - result.sent, kMaxTransmit));
        std::error_code error;
        // A count of 0 would send the whole file; without a file only the
        // head goes.
        const HANDLE source = chunk == 0 ? nullptr : fileHandle;
        const std::size_t transferred = co_await asyncTransmit(socket, head, source, offset + result.sent, chunk,
                                                               asio::redirect_error(asio::use_awaitable, error));
        const std::size_t sent = transferred - std::min(transferred, head.size());
        head = {};
        result.sent += static_cast<std::int64_t>(sent);
        if (error) {
            result.error = error;
            break;
        }
        if (sent < chunk) {
            break; // the file is shorter than it was
        }
    }
    co_return result;
}

} // namespace platform
