#pragma once

// Socket matters that differ between systems, in the terms of Asio's types.

#include "platform/platform.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

namespace platform {

class Listener;

/// An accepted connection. Its executor is its worker's own context, which
/// keeps the socket small: a server holds thousands of them.
class Socket : public asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type> {
public:
    using basic_stream_socket::basic_stream_socket;
    Socket(basic_stream_socket&& other) : basic_stream_socket(std::move(other)) {}

private:
    friend asio::awaitable<std::error_code> acceptConnection(Listener&, Socket&, asio::ip::tcp::endpoint&);
    /// Where accepting made the descriptor non-blocking and new (see
    /// acceptConnection), tells Asio so, which would otherwise find it out
    /// with calls of its own.
    void markFreshlyAccepted();
};

/// The listening socket, watched by the event loop of the thread that
/// accepts.
class Listener : public asio::basic_socket_acceptor<asio::ip::tcp, asio::io_context::executor_type> {
public:
    using basic_socket_acceptor::basic_socket_acceptor;
};

/// Takes the next connection from `listener` into `socket`, whose executor
/// may be another context's, waiting for one when none is there. Where the
/// system allows, the connection is non-blocking and closed on exec from
/// the start, and connections already waiting are taken without a wait.
asio::awaitable<std::error_code> acceptConnection(Listener& listener, Socket& socket, asio::ip::tcp::endpoint& peer);

/// Options a listening socket gets before it binds. A second instance must
/// still fail to bind while the first one holds the port. Where the system
/// passes options on to accepted connections, the listener also gets theirs
/// (see configureAccepted), which spares every connection its own calls.
void prepareListener(Listener& acceptor, std::chrono::seconds keepAliveIdle);

/// Gives an accepted connection TCP no-delay and keep-alive with the first
/// probe after `keepAliveIdle` without traffic and further probes that far
/// apart, unless it has them from the listener already. Failures are ignored.
void configureAccepted(Socket& socket, std::chrono::seconds keepAliveIdle);

/// The largest listen backlog the system allows.
int largestListenBacklog();

AcceptFailure classifyAcceptError(const std::error_code& error);

/// Sends all of `bytes` to `socket`. Where the system allows, the bytes
/// leave at once, within the caller's turn of the event loop, and the
/// caller waits only while the socket's buffer is full.
asio::awaitable<std::error_code> sendAll(Socket& socket, std::string_view bytes);

/// Sends `head`, then `count` bytes of `file` from `offset`, to `socket` by
/// the system's own file transmission, so that a short reply leaves in one
/// segment. Stops early, without error, at the end of the file; `sent`
/// counts file bytes only.
asio::awaitable<TransmitResult> transmitFile(Socket& socket, std::string_view head,
                                             const File& file, std::int64_t offset, std::int64_t count);

} // namespace platform
