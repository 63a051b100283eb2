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

namespace platform {

/// An accepted connection. Its executor is its worker's own context, which
/// keeps the socket small: a server holds thousands of them.
using Socket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

/// Options a listening socket gets before it binds. A second instance must
/// still fail to bind while the first one holds the port.
void prepareListener(asio::ip::tcp::acceptor& acceptor);

/// The largest listen backlog the system allows.
int largestListenBacklog();

/// TCP keep-alive with the first probe after `idle` without traffic and
/// further probes `idle` apart. Failures are ignored.
void enableKeepAlive(Socket& socket, std::chrono::seconds idle);

enum class AcceptFailure {
    Dropped,   ///< the pending connection failed before it could be accepted
    Temporary, ///< worth retrying after a pause
    Fatal,     ///< listening must end
};
AcceptFailure classifyAcceptError(const std::error_code& error);

struct TransmitResult {
    std::int64_t sent = 0;   ///< bytes that reached the socket
    std::error_code error;   ///< a socket failure; a short file is no error
};

/// Sends `head`, then `count` bytes of `file` from `offset`, to `socket` by
/// the system's own file transmission, so that a short reply leaves in one
/// segment. Stops early, without error, at the end of the file; `sent`
/// counts file bytes only.
asio::awaitable<TransmitResult> transmitFile(Socket& socket, std::string_view head,
                                             const File& file, std::int64_t offset, std::int64_t count);

} // namespace platform
