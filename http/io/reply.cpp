/*
 * Builds one HTTP reply: body bytes collect in a fixed buffer, and the head is written lazily,
 * when the first bytes leave that buffer, when a file is copied, or when the reply finishes.
 * Setting the status freezes the head's header map and reads its declared length. sendHead then
 * asks planHead for the framing and for whether to drain the request body first. After that, frame
 * sends each piece chunked, raw or not at all. finish ends the body, flushes the connection and
 * closes the request body, and keepConnection and lingerBeforeClose read the state those steps
 * leave.
 */
#include "http/io/reply.h"

#include "http/core/date.h"
#include "http/io/buffer_pool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace http {

namespace {

/// The current time as an HTTP date, written once a second per thread.
std::string_view currentHttpDate()
{
    // The second the cached text was formatted for; -1 until this thread first formats it.
    thread_local std::int64_t writtenFor = -1;
    thread_local std::array<char, kHttpDateLength> text;
    using namespace std::chrono;
    const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    if (now != writtenFor) {
        formatHttpDate(now, text);
        writtenFor = now;
    }
    // The view points into thread-local storage, so it stays valid only until this thread calls
    // again in a later second.
    return {text.data(), text.size()};
}

bool isHttp10(const HttpVersion& version) { return version.major == 1 && version.minor == 0; }

} // namespace

// The Connection tokens are read once here. "keep-alive" counts only for an HTTP/1.0 request.
Reply::Reply(const Request& request, ConnectionIo& io, RequestBody& body)
    : request_(request)
    , io_(io)
    , body_(body)
    , isHead_(request.method == "HEAD")
    , keepAliveToken_(isHttp10(request.version) && hasToken(request.header.get("Connection"), "keep-alive"))
    , closeToken_(hasToken(request.header.get("Connection"), "close"))
{
}

void Reply::setStatus(int code)
{
    // The first status wins. Because the declared length is read at that moment, a
    // "Content-Length" set afterwards lands in the late copy and never limits write.
    if (status_ != 0) {
        return;
    }
    status_ = code;
    // A result of -1 turns off write's length check.
    declaredLength_ = parseDeclaredLength(header_.get("Content-Length"));
}

// Rarely wanted, so the copy is made only then rather than for every reply.
HeaderMap& Reply::lateHeader()
{
    // The first call after the status is set copies the frozen map, so handler changes go to the
    // copy and header_ stays as the head was planned.
    if (!lateHeader_) {
        lateHeader_.emplace(header_);
    }
    return *lateHeader_;
}

asio::awaitable<WriteResult> Reply::write(std::string_view bytes)
{
    if (status_ == 0) {
        setStatus(200);
    }
    if (bytes.empty()) {
        co_return WriteResult{};
    }
    if (!statusAllowsBody(status_)) {
        co_return WriteResult{0, WriteError::BodyNotAllowed};
    }
    // The count is raised before the check, so a refused over-long write still shows in
    // bytesWritten_, which keepConnection passes on.
    bytesWritten_ += static_cast<std::int64_t>(bytes.size());
    if (declaredLength_ != -1 && bytesWritten_ > declaredLength_) {
        co_return WriteResult{0, WriteError::ContentLengthExceeded};
    }
    const std::size_t total = bytes.size();
    std::size_t taken = 0;
    // Example: with 2000 bytes buffered and 100 arriving, 48 fill the buffer, the full 2048 go
    // out, and the remaining 52 are buffered.
    while (bytes.size() > kBufferSize - buffered_) {
        // When the buffer is empty, an oversized rest goes out directly without a copy. On
        // failure, only the bytes already handed over in earlier full buffers count as accepted.
        if (buffered_ == 0) {
            const bool ok = co_await passOn(bytes);
            co_return ok ? WriteResult{total, WriteError::None} : WriteResult{taken, WriteError::ConnectionFailed};
        }
        const std::size_t part = kBufferSize - buffered_;
        std::memcpy(buffer_.data() + buffered_, bytes.data(), part);
        buffered_ = 0;
        bytes.remove_prefix(part);
        taken += part;
        if (!co_await passOn(std::string_view(buffer_.data(), kBufferSize))) {
            co_return WriteResult{taken, WriteError::ConnectionFailed};
        }
    }
    std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
    co_return WriteResult{total, WriteError::None};
}

asio::awaitable<std::int64_t> Reply::copyFile(const platform::File& file, std::int64_t offset, std::int64_t count)
{
    if (status_ == 0) {
        setStatus(200);
    }
    // Buffered body bytes must leave before the file's bytes so the body stays in order. Their
    // passing on also sends the head.
    if (buffered_ > 0) {
        const std::size_t length = std::exchange(buffered_, 0);
        co_await passOn(std::string_view(buffer_.data(), length));
    }
    if (!headWritten_) {
        co_await sendHead({});
    }
    // No framing means no body goes out, so nothing of the file is read.
    if (framing_ == ReplyFraming::None) {
        co_return 0;
    }
    // Chunked framing needs each piece wrapped, so the file goes through write rather than the
    // system's transmission.
    if (framing_ == ReplyFraming::Chunked) {
        co_return co_await writeFromFile(file, offset, count);
    }
    const std::int64_t sent = co_await io_.transmitFile(file, offset, count);
    bytesWritten_ += sent;
    co_return sent;
}

asio::awaitable<std::int64_t> Reply::writeFromFile(const platform::File& file, std::int64_t offset,
                                                   std::int64_t count)
{
    // Example: a count of 70000 is read as 32768, 32768 and 4464 bytes, each at its absolute
    // offset.
    PooledBuffer<32 * 1024> buffer;
    std::int64_t written = 0;
    while (written < count) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(count - written, static_cast<std::int64_t>(buffer.size())));
        const std::int64_t got = platform::readAt(file, offset + written, buffer.data(), want);
        if (got <= 0) {
            break; // the file ended early or could not be read
        }
        const WriteResult result = co_await write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        written += static_cast<std::int64_t>(result.accepted);
        if (result.error != WriteError::None) {
            break;
        }
    }
    co_return written;
}

// Connection: close is added only while header_ can still change. After the status is set, the
// head's map is frozen. bodyLimitHit_ makes lingerBeforeClose true.
void Reply::markRequestTooLarge()
{
    closeAfterReply_ = true;
    bodyLimitHit_ = true;
    if (status_ == 0) {
        header_.set("Connection", "close");
    }
}

asio::awaitable<void> Reply::finish()
{
    // Set before any head can go out, so sendHead's facts show that the handler has returned.
    handlingFinished_ = true;
    if (status_ == 0) {
        setStatus(200);
    }
    // Leftover bytes carry the head out with them; otherwise the head is sent alone.
    if (buffered_ > 0) {
        const std::size_t length = std::exchange(buffered_, 0);
        co_await passOn(std::string_view(buffer_.data(), length));
    } else if (!headWritten_) {
        co_await sendHead({});
    }
    if (framing_ == ReplyFraming::Chunked) {
        // A zero-size chunk with an empty trailer ends a chunked body.
        co_await io_.write("0\r\n\r\n");
    }
    co_await io_.flush();
    // The unread request body is thrown away only after the reply is flushed, so the client is not
    // kept waiting for it.
    co_await body_.close();
}

bool Reply::keepConnection() const
{
    return mayReuseConnection({
        .closeAfterReply = closeAfterReply_,
        .isHead = isHead_,
        .bodyAllowed = statusAllowsBody(status_),
        .declaredLength = declaredLength_,
        .bytesWritten = bytesWritten_,
        .writeFailed = io_.writeFailed(),
        .bodyClosedEarly = body_.closedEarly(),
    });
}

bool Reply::lingerBeforeClose() const { return bodyLimitHit_ || body_.closedEarly(); }

asio::awaitable<bool> Reply::passOn(std::string_view bytes)
{
    // The first bytes to leave the buffer carry the head. sendHead sees the same bytes so the plan
    // can take them into account.
    if (!headWritten_) {
        co_await sendHead(bytes);
    }
    co_return co_await frame(bytes);
}

asio::awaitable<void> Reply::sendHead(std::string_view passedOn)
{
    // Cancels any pending interim 100 reply, since none may follow the final head.
    body_.withdrawContinue();
    const HeadFacts facts{
        .status = status_,
        .version = request_.version,
        .isHead = isHead_,
        .keepAliveToken = keepAliveToken_,
        .closeToken = closeToken_,
        .handlingFinished = handlingFinished_,
        .expectContinueUnread = body_.continueExpectedAndUnread(),
        .requestDeclaredLength = request_.framing.declaredLength,
    };
    HeadPlan plan = planHead(facts, passedOn, declaredLength_, closeAfterReply_, header_);
    // GCC 12 miscompiles co_await inside a conditional expression.
    DrainOutcome drain = DrainOutcome::Drained;
    // The drain's outcome goes into completeHead, so the head can still change, for example to
    // close the connection.
    if (plan.drainRequestBody) {
        drain = co_await body_.drainForReuse();
    }
    completeHead(plan, facts, drain, passedOn, header_);

    headWritten_ = true;
    framing_ = plan.framing;
    declaredLength_ = plan.declaredLength;
    closeAfterReply_ = plan.closeAfterReply;
    // Or-ed so that an earlier markRequestTooLarge is not lost.
    bodyLimitHit_ = bodyLimitHit_ || plan.bodyLimitHit;

    const std::string_view date = currentHttpDate();
    const std::size_t length = headLength(request_.version, status_, header_, plan.added, date);
    // The exact head length is computed first so that the head can be written straight into the
    // connection's buffer. If no room is offered, the head is built in a string instead.
    if (char* at = io_.writeSpace(length)) {
        writeHead(at, request_.version, status_, header_, plan.added, date);
        co_return;
    }
    std::string head;
    writeHead(head, request_.version, status_, header_, plan.added, date);
    co_await io_.write(head);
}

asio::awaitable<bool> Reply::frame(std::string_view bytes)
{
    // Empty bytes are skipped because a zero-size chunk would end a chunked body.
    if (framing_ == ReplyFraming::None || bytes.empty()) {
        co_return !io_.writeFailed(); // a HEAD reply drops its body
    }
    if (framing_ == ReplyFraming::Chunked) {
        co_await io_.write(chunkSizeLine(bytes.size()));
        co_await io_.write(bytes);
        co_await io_.write("\r\n");
    } else {
        co_await io_.write(bytes);
    }
    co_return !io_.writeFailed();
}

} // namespace http
