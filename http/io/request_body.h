#pragma once

#include "http/core/chunked.h"
#include "http/core/reply_head.h"
#include "http/core/request.h"
#include "http/io/connection_io.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

namespace http {

/// The body of the request being handled, read from the connection as its
/// framing says. Handlers read it; the reply drains or closes what is left.
class RequestBody {
public:
    /// Most that is thrown away of an unread body so the connection can
    /// carry the next request.
    static constexpr std::int64_t kDrainLimit = 262'144;

    enum class Status { Data, End, Failed };
    struct Read {
        std::size_t bytes = 0;
        Status status = Status::End;
    };

    RequestBody(ConnectionIo& io, const Request& request);

    /// Reads body bytes into `into`. The first read of a body whose client
    /// waits for "100-continue" sends the interim reply.
    asio::awaitable<Read> read(std::span<char> into);

    /// The client waits for the interim reply before it sends the body.
    void expectContinue() { continueExpected_ = continuePending_ = true; }
    /// The final head has gone out; an interim reply may no longer follow.
    void withdrawContinue() { continuePending_ = false; }
    /// The client waits for "100-continue" and the body was not read to its end.
    bool continueExpectedAndUnread() const { return continueExpected_ && !sawEnd_; }

    /// Throws the unread rest away before the reply's head goes out, so the
    /// connection can carry the next request.
    asio::awaitable<DrainOutcome> drainForReuse();
    /// Throws away a bounded rest once the reply is complete.
    asio::awaitable<void> close();
    /// Whether close gave up on a rest too large to throw away.
    bool closedEarly() const { return closedEarly_; }

private:
    enum class Kind { Empty, Fixed, Chunked };

    asio::awaitable<Read> pull(std::size_t limit, char* copyTo);
    asio::awaitable<Read> pullFixed(std::size_t limit, char* copyTo);
    asio::awaitable<Read> pullChunked(std::size_t limit, char* copyTo);
    void take(const char* from, std::size_t count, char* copyTo);
    /// Reads and drops up to `limit` bytes; the count dropped, or -1 on failure.
    asio::awaitable<std::int64_t> discard(std::int64_t limit);
    Read finish(Status status);
    /// Whether the declared rest is too large to throw away, so none of it
    /// is read: the head and the close decide alike.
    bool declaredRestTooLarge() const { return kind_ == Kind::Fixed && remaining_ >= kDrainLimit; }

    ConnectionIo& io_;
    Kind kind_;
    std::int64_t remaining_ = 0; ///< of a fixed-length body
    ChunkedDecoder decoder_;
    bool inputEnded_ = false; ///< the connection brought nothing more
    bool sawEnd_ = false;
    bool failed_ = false;
    bool closed_ = false;
    bool closedEarly_ = false;
    bool continueExpected_ = false;
    bool continuePending_ = false;
};

} // namespace http
