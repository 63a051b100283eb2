/*
 * Builds plain-text error replies: the given status, a text type with nosniff, and the message
 * followed by a newline as the body.
 */
#include "http/io/error_reply.h"

#include "http/core/not_found.h"

#include <string>

namespace http {

asio::awaitable<void> sendError(Reply& reply, std::string_view message, int status)
{
    reply.header().set("Content-Type", "text/plain; charset=utf-8");
    reply.header().set("X-Content-Type-Options", "nosniff");
    reply.setStatus(status);
    std::string body(message);
    // The trailing newline makes the body a single complete line.
    body.push_back('\n');
    co_await reply.write(body);
}

asio::awaitable<void> sendNotFound(Reply& reply) { co_await sendError(reply, kNotFoundMessage, 404); }

} // namespace http
