#pragma once

#include "http/core/header.h"
#include "http/core/reply_head.h"
#include "http/core/request.h"
#include "http/io/connection_io.h"
#include "http/io/request_body.h"

#include <asio/awaitable.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

/// Why a body write was refused.
enum class WriteError {
    None,
    BodyNotAllowed,        ///< the method or status allows no body
    ContentLengthExceeded, ///< more bytes than the declared "Content-Length"
    ConnectionFailed,      ///< writing to the client failed
};

struct WriteResult {
    std::size_t accepted = 0;
    WriteError error = WriteError::None;
};

/// The reply to one request. Handlers set headers and the status and write
/// the body; the head goes out with the first bytes that leave the reply
/// buffer, or when the reply is finished, and is framed then.
class Reply {
public:
    static constexpr std::size_t kBufferSize = 2048;

    Reply(const Request& request, ConnectionIo& io, RequestBody& body);

    /// The handler's header map. The head is written from it as it is when
    /// the status is set; later changes reach nobody.
    HeaderMap& header() { return status_ == 0 ? header_ : lateHeader(); }

    /// Fixes the status; later calls have no effect.
    void setStatus(int code);
    int status() const { return status_; }

    asio::awaitable<WriteResult> write(std::string_view bytes);

    /// Sends `count` bytes of a regular file from `offset`, by the system's
    /// file transmission when the framing allows. Returns the count sent,
    /// which falls short when the file has shrunk or the client has gone.
    asio::awaitable<std::int64_t> copyFile(const platform::File& file, std::int64_t offset, std::int64_t count);

    /// Writes `count` bytes of a file from `offset` through the reply's own
    /// writes, a pooled buffer at a time. Returns the count written.
    asio::awaitable<std::int64_t> writeFromFile(const platform::File& file, std::int64_t offset,
                                                std::int64_t count);

    /// The connection ends after this reply.
    void markCloseAfterReply() { closeAfterReply_ = true; }
    /// The handler gave up on a request body too large to take.
    void markRequestTooLarge();

    /// Completes the reply once the handler has returned.
    asio::awaitable<void> finish();

    /// Whether the connection may carry the next request.
    bool keepConnection() const;
    /// Whether the connection must be half-closed, with a pause, before it
    /// closes, because unread request bytes may still be arriving.
    bool lingerBeforeClose() const;

private:
    /// Where the handler's changes go once the status is set.
    HeaderMap& lateHeader();
    asio::awaitable<bool> passOn(std::string_view bytes);
    asio::awaitable<void> sendHead(std::string_view passedOn);
    asio::awaitable<bool> frame(std::string_view bytes);

    const Request& request_;
    ConnectionIo& io_;
    RequestBody& body_;
    const bool isHead_;
    const bool keepAliveToken_;
    const bool closeToken_;

    HeaderMap header_; ///< the head's own once the status is set
    std::optional<HeaderMap> lateHeader_;
    int status_ = 0;
    std::int64_t declaredLength_ = -1;
    std::int64_t bytesWritten_ = 0;
    bool handlingFinished_ = false;
    bool headWritten_ = false;
    ReplyFraming framing_ = ReplyFraming::None;
    bool closeAfterReply_ = false;
    bool bodyLimitHit_ = false;

    std::array<char, kBufferSize> buffer_;
    std::size_t buffered_ = 0;
};

} // namespace http
