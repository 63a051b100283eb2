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
    friend std::error_code acceptWaiting(Listener&, Socket&, asio::ip::tcp::endpoint&);
    /// Tells Asio what accepting made sure of, which it would otherwise
    /// find out with calls of its own: the descriptor is non-blocking
    /// already, and no other descriptor shares it, so that closing it takes
    /// it out of the event loop without a call to deregister it.
    void markFreshlyAccepted();
};

/// A worker's own handle on the listening socket, watched by the worker's
/// own event loop.
class Listener : public asio::basic_socket_acceptor<asio::ip::tcp, asio::io_context::executor_type> {
public:
    using basic_socket_acceptor::basic_socket_acceptor;
};

/// Whether each worker takes its connections from the listener itself, so
/// that a connection is accepted on the thread that serves it, with no
/// hand-over between threads. Where the system cannot have several event
/// loops watch one listener, one thread accepts for every worker.
bool workersAccept();

/// Gives `handle`, on its worker's context, a descriptor of its own for the
/// listening socket `listener`. Only where workersAccept().
std::error_code shareListener(asio::ip::tcp::acceptor& listener, Listener& handle);

/// Takes a connection that waits on `listener`, without waiting for one:
/// asio::error::would_block when none is there. The socket is non-blocking
/// and closed on exec from the start. Only where workersAccept().
std::error_code acceptWaiting(Listener& listener, Socket& socket, asio::ip::tcp::endpoint& peer);

/// Options a listening socket gets before it binds. A second instance must
/// still fail to bind while the first one holds the port. Where the system
/// passes options on to accepted connections, the listener also gets theirs
/// (see configureAccepted), which spares every connection its own calls.
void prepareListener(asio::ip::tcp::acceptor& acceptor, std::chrono::seconds keepAliveIdle);

/// Gives an accepted connection TCP no-delay and keep-alive with the first
/// probe after `keepAliveIdle` without traffic and further probes that far
/// apart, unless it has them from the listener already. Failures are ignored.
void configureAccepted(Socket& socket, std::chrono::seconds keepAliveIdle);

/// The largest listen backlog the system allows.
int largestListenBacklog();

AcceptFailure classifyAcceptError(const std::error_code& error);

/// Sends `head`, then `count` bytes of `file` from `offset`, to `socket` by
/// the system's own file transmission, so that a short reply leaves in one
/// segment. Stops early, without error, at the end of the file; `sent`
/// counts file bytes only.
asio::awaitable<TransmitResult> transmitFile(Socket& socket, std::string_view head,
                                             const File& file, std::int64_t offset, std::int64_t count);

} // namespace platform
