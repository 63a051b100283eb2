#pragma once

#include "http/io/reply.h"

#include <asio/awaitable.hpp>

#include <string_view>

namespace http {

/// Replies with `status` and `message` as a one-line plain-text body.
/// Headers set on the reply before stay, but for the type.
asio::awaitable<void> sendError(Reply& reply, std::string_view message, int status);

/// The error reply for a path that names nothing.
asio::awaitable<void> sendNotFound(Reply& reply);

} // namespace http
