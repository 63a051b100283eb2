#include "platform/sockets.h"

#include <asio/detail/socket_ops.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace platform {

void prepareListener(Listener& acceptor, std::chrono::seconds keepAliveIdle)
{
    // On POSIX this only lets a restart bind while old connections linger
    // in TIME_WAIT; a second live listener is still refused.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    // Connections are taken only when the event loop says one is there,
    // and until none is left: taking one must never wait.
    acceptor.native_non_blocking(true);
    // Linux copies these onto every connection it accepts.
    const int fd = acceptor.native_handle();
    const int on = 1;
    const int seconds = static_cast<int>(keepAliveIdle.count());
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
}

void configureAccepted(Socket&, std::chrono::seconds)
{
    // Inherited from the listener.
}

// Asio has no public way to be told this. Without it, the first wait of
// every connection would make the descriptor non-blocking once more (an
// ioctl), and closing it would deregister it from the event loop first (an
// epoll_ctl), in case another descriptor kept it open there: two calls in
// every new connection's eight or so. Both bits are Asio's own record of
// what it knows about the descriptor, and both are true of one that
// accept4 has just made with SOCK_NONBLOCK.
void Socket::markFreshlyAccepted()
{
    namespace ops = asio::detail::socket_ops;
    auto& state = impl_.get_implementation().state_;
    state = static_cast<ops::state_type>((state & ~ops::possible_dup) | ops::internal_non_blocking);
}

namespace {

/// A connection waiting on `listener`, taken without waiting for one,
/// non-blocking and closed on exec from the start; -1 with errno set when
/// none could be taken.
int takeWaiting(int listener, asio::ip::tcp::endpoint& peer)
{
    for (;;) {
        socklen_t length = static_cast<socklen_t>(peer.capacity());
        const int accepted = ::accept4(listener, peer.data(), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            peer.resize(length);
            return accepted;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace

asio::awaitable<std::error_code> acceptConnection(Listener& listener, Socket& socket, asio::ip::tcp::endpoint& peer)
{
    // The event loop reports the listener only when another connection
    // arrives, so whatever waits already is taken before it waits.
    for (;;) {
        std::error_code error;
        const int accepted = takeWaiting(listener.native_handle(), peer);
        if (accepted >= 0) {
            socket.assign(peer.protocol(), accepted, error);
            if (error) {
                ::close(accepted);
            } else {
                socket.markFreshlyAccepted();
            }
            co_return error;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            co_return std::error_code(errno, asio::error::get_system_category());
        }
        co_await listener.async_wait(asio::socket_base::wait_read, asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            co_return error;
        }
    }
}

int largestListenBacklog()
{
    std::ifstream limit("/proc/sys/net/core/somaxconn");
    int value = 0;
    if (limit >> value && value > 0) {
        return value;
    }
    return SOMAXCONN;
}

AcceptFailure classifyAcceptError(const std::error_code& error)
{
    if (error.category() != std::system_category() && error.category() != asio::system_category()) {
        return AcceptFailure::Fatal;
    }
    switch (error.value()) {
    case ECONNABORTED:
    case ECONNRESET:
    // Linux hands pending network errors of the new connection to accept();
    // they concern that connection only.
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return AcceptFailure::Dropped;
    case EINTR:
    case EMFILE:
    case ENFILE:
    case EAGAIN:
    case ETIMEDOUT:
        return AcceptFailure::Temporary;
    default:
        return AcceptFailure::Fatal;
    }
}

namespace {

asio::awaitable<std::error_code> waitWritable(Socket& socket)
{
    std::error_code error;
    co_await socket.async_wait(asio::socket_base::wait_write, asio::redirect_error(asio::use_awaitable, error));
    co_return error;
}

/// Sends all of `bytes` with `flags`, waiting only while the socket's
/// buffer is full.
asio::awaitable<std::error_code> sendWithFlags(Socket& socket, std::string_view bytes, int flags)
{
    if (!socket.native_non_blocking()) {
        socket.native_non_blocking(true);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::send(socket.native_handle(), bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const std::error_code error = co_await waitWritable(socket)) {
                co_return error;
            }
        } else if (errno != EINTR) {
            co_return std::error_code(errno, std::system_category());
        }
    }
    co_return std::error_code{};
}

/// Sends what the socket holds back, such as a head sent with MSG_MORE for
/// file bytes that never came.
void pushHeldBytes(Socket& socket)
{
    const int off = 0;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &off, sizeof off);
}

/// Up to this a transmission goes in one call. A longer one goes in pieces,
/// and other connections get a turn between them: a fast client lets the
/// socket's buffer grow to tens of megabytes, and one call then queues far
/// more than the caches hold before the client reads it. Measured on
/// loopback, files of 16 and 100 MiB sent whole went at about two thirds
/// of their speed in pieces; up to 2 MiB, pieces only cost.
constexpr std::int64_t kWholeUpTo = 2 * 1024 * 1024;
constexpr std::int64_t kPiece = 256 * 1024;

/// The bytes of the next sendfile call, `left` of `count` still to send.
std::size_t nextPiece(std::int64_t count, std::int64_t left)
{
    return static_cast<std::size_t>(count > kWholeUpTo ? std::min(left, kPiece) : left);
}

} // namespace

// Asio would hand even a send that completes at once to the next turn of
// the event loop; sending here first lets a short reply finish, and free
// what it holds, before the next connection's request starts.
asio::awaitable<std::error_code> sendAll(Socket& socket, std::string_view bytes)
{
    co_return co_await sendWithFlags(socket, bytes, 0);
}

asio::awaitable<TransmitResult> transmitFile(Socket& socket, std::string_view head,
                                             const File& file, std::int64_t offset, std::int64_t count)
{
    TransmitResult result;
    // No cork around the file: each sendfile call fills whole segments by
    // itself, and corking halved the speed of 256 KiB and 1 MiB files.
    // MSG_MORE holds the head back until the file's bytes join it; with
    // none to follow, nothing would ever push it out.
    result.error = co_await sendWithFlags(socket, head, count > 0 ? MSG_MORE : 0);
    off_t position = static_cast<off_t>(offset);
    while (!result.error && result.sent < count) {
        const std::size_t piece = nextPiece(count, count - result.sent);
        const ssize_t n = ::sendfile(socket.native_handle(), static_cast<int>(file.native()), &position, piece);
        if (n > 0) {
            result.sent += n;
            if (static_cast<std::size_t>(n) == piece && result.sent < count) {
                co_await asio::post(socket.get_executor(), asio::use_awaitable);
            }
            continue;
        }
        if (n == 0) {
            break; // the file is shorter than it was
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            result.error = std::error_code(errno, std::system_category());
            break;
        }
        result.error = co_await waitWritable(socket);
    }
    // A close with unread request bytes would reset the connection and take
    // a held head with it.
    if (result.sent < count) {
        pushHeldBytes(socket);
    }
    co_return result;
}

} // namespace platform
