#pragma once

#include "http/logger.h"
#include "http/router.h"
#include "http/stream.h"

#include <asio/awaitable.hpp>

#include <string>

namespace http {

/// Serves the requests of one connection, one after another, until it is
/// closed. Never throws: a failure while handling a request is logged and
/// ends only this connection.
asio::awaitable<void> serveConnection(Stream& stream, std::string remoteAddress, const Router& router,
                                      Logger& logger);

} // namespace http
