#pragma once

#include "http/core/logger.h"
#include "http/io/moment.h"
#include "http/io/router.h"
#include "http/io/stream.h"

#include <asio/awaitable.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <system_error>

namespace http {

/// What a connection keeps between its requests.
struct ConnectionState {
    /// Room for the first bytes of the next request, read by the very wait
    /// for them: a short request then costs a single read.
    static constexpr std::size_t kArrivalRoom = 256;

    std::string remoteAddress; ///< of the peer, taken when the connection was accepted
    bool afterPost = false;    ///< the last request was a POST
    std::array<char, kArrivalRoom> arrived;
    std::size_t arrivedLength = 0;
    Moment arrivedAt = 0;
    std::error_code arrivalError; ///< why nothing arrived
};

enum class Pause {
    Idle,   ///< every request sent so far is answered; nothing is buffered
    Closed, ///< the connection has ended
};

/// Serves the requests of one connection, one after another, for as long as
/// they come without a pause: while it waits for the next request a
/// connection holds no buffer and no coroutine, only its socket and its
/// state. Never throws: a failure while handling a request is logged and
/// ends only this connection.
asio::awaitable<Pause> serveRequests(Stream& stream, ConnectionState& state, const Router& router,
                                     Logger& logger);

} // namespace http
