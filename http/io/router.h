#pragma once

#include "http/core/request.h"
#include "http/io/reply.h"
#include "http/io/request_body.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

/// Answers a request on its reply; the body is there for a handler that
/// reads it.
using Handler = std::function<asio::awaitable<void>(Reply&, const Request&, RequestBody&)>;

/// Sends each request to a handler by the longest matching path pattern,
/// after redirecting paths that are not in canonical form.
class Router {
public:
    /// Registers `handler` under `pattern`: a pattern ending in "/" names a
    /// subtree, any other one exact path. A subtree pattern also gets its
    /// path without the last "/" redirected to it. Returns false for an
    /// empty pattern, a missing handler or a pattern registered before.
    /// All registration happens before the first request is dispatched.
    bool handle(std::string pattern, Handler handler);

    asio::awaitable<void> dispatch(Reply& reply, const Request& request, RequestBody& body) const;

private:
    struct Entry {
        std::string pattern;
        Handler handler;        ///< empty for a redirect entry
        std::string redirectTo; ///< the escaped target of a redirect entry
    };

    const Entry* match(std::string_view path) const;

    std::vector<Entry> entries_;
};

/// Writes a redirect with status 301 to `target`, resolved against the
/// request's path, with a short note for GET.
asio::awaitable<void> sendRedirect(Reply& reply, const Request& request, std::string_view target);

} // namespace http
