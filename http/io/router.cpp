/*
 * Routes requests by scanning registered patterns for the longest match. Registering a subtree
 * also adds an implicit redirect from its path without the final "/", unless that path is taken.
 * dispatch handles the "*" target first: OPTIONS is answered and anything else gets 400. Next it
 * redirects non-canonical paths, except for CONNECT. Finally it runs the matched entry's handler
 * or redirect, or sends not found. Handlers and helpers set headers before the status, because the
 * reply freezes its head's map once the status is set.
 */
#include "http/io/router.h"

#include "http/core/escape.h"
#include "http/core/url_path.h"
#include "http/io/error_reply.h"
#include "http/io/request_body.h"

#include <algorithm>
#include <array>

namespace http {

namespace {

constexpr int kMovedPermanently = 301;
/// Most of a request body that an OPTIONS "*" request may carry.
constexpr std::int64_t kOptionsBodyLimit = 4096;

// Example: "/a/" matches "/a/" and "/a/b" but not "/a"; "/a" matches only "/a".
bool matches(std::string_view pattern, std::string_view path)
{
    if (!pattern.empty() && pattern.back() == '/') {
        return path.substr(0, pattern.size()) == pattern;
    }
    return path == pattern;
}

asio::awaitable<void> sendOptionsReply(Reply& reply, const Request& request, RequestBody& body)
{
    // Set before the status so it reaches the head.
    reply.header().set("Content-Length", "0");
    if (request.framing.declaredLength != 0) {
        std::array<char, 1024> scratch;
        std::int64_t taken = 0;
        // One byte past the limit tells a body that is too long from one
        // that is exactly as long as allowed.
        while (taken <= kOptionsBodyLimit) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(scratch.size()), kOptionsBodyLimit + 1 - taken));
            const RequestBody::Read read = co_await body.read(std::span<char>(scratch.data(), want));
            if (read.status != RequestBody::Status::Data) {
                break;
            }
            taken += static_cast<std::int64_t>(read.bytes);
        }
        if (taken > kOptionsBodyLimit) {
            // Called before setStatus, so its Connection: close still reaches the head's map.
            reply.markRequestTooLarge();
        }
    }
    reply.setStatus(200);
}

void sendStarRefusal(Reply& reply, const Request& request)
{
    // Only HTTP/1.1 and later requests get an explicit Connection: close here.
    if (request.version.atLeast(1, 1)) {
        reply.header().set("Connection", "close");
    }
    reply.setStatus(400);
}

} // namespace

bool Router::handle(std::string pattern, Handler handler)
{
    if (pattern.empty() || !handler) {
        return false;
    }
    const auto existing = std::find_if(entries_.begin(), entries_.end(),
                                       [&](const Entry& e) { return e.pattern == pattern; });
    // A pattern already registered with a handler is refused.
    if (existing != entries_.end() && existing->handler) {
        return false;
    }
    if (existing != entries_.end()) {
        entries_.erase(existing); // an explicit entry replaces an implicit redirect
    }
    // Example: registering "/docs/" also adds "/docs" redirecting to the escaped "/docs/", unless
    // "/docs" is already registered.
    if (pattern.back() == '/') {
        std::string shorter = pattern.substr(0, pattern.size() - 1);
        const bool taken = std::any_of(entries_.begin(), entries_.end(),
                                       [&](const Entry& e) { return e.pattern == shorter; });
        if (!taken) {
            entries_.push_back(Entry{std::move(shorter), {}, escapePath(pattern)});
        }
    }
    entries_.push_back(Entry{std::move(pattern), std::move(handler), {}});
    return true;
}

const Router::Entry* Router::match(std::string_view path) const
{
    const Entry* best = nullptr;
    for (const Entry& entry : entries_) {
        // Only a strictly longer pattern replaces the current best, and redirect entries compete
        // like handlers.
        if (matches(entry.pattern, path) && (best == nullptr || entry.pattern.size() > best->pattern.size())) {
            best = &entry;
        }
    }
    return best;
}

asio::awaitable<void> Router::dispatch(Reply& reply, const Request& request, RequestBody& body) const
{
    // The "*" target is handled before path cleaning, which would not apply to it.
    if (request.target == "*") {
        if (request.method == "OPTIONS") {
            co_await sendOptionsReply(reply, request, body);
        } else {
            sendStarRefusal(reply, request);
        }
        co_return;
    }
    // CONNECT names a host, not a path: its path is matched as it came.
    if (request.method != "CONNECT" && !isCleanRequestPath(request.url.path)) {
        // The redirect points to the cleaned path, and the handler is never reached.
        co_await sendRedirect(reply, request, cleaningTarget(request.url, cleanRequestPath(request.url.path)));
        co_return;
    }
    const Entry* entry = match(request.url.path);
    if (entry == nullptr) {
        co_await sendNotFound(reply);
    } else if (entry->handler) {
        co_await entry->handler(reply, request, body);
    } else {
        co_await sendRedirect(reply, request, entry->redirectTo);
    }
}

asio::awaitable<void> sendRedirect(Reply& reply, const Request& request, std::string_view target)
{
    const std::string location = redirectLocation(target, request.url.path);
    // Location is set before the status so that it is part of the frozen head.
    reply.header().set("Location", location);
    reply.setStatus(kMovedPermanently);
    // Only GET gets the note.
    if (request.method == "GET") {
        co_await reply.write(redirectNote(location));
    }
}

} // namespace http
