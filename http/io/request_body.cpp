/*
 * Reads the request body from the connection's input buffer in one of three modes fixed at
 * construction: empty, a fixed length counted down in remaining_, or chunked through
 * ChunkedDecoder. Every read goes through pull, which returns at once after a failure or the end,
 * since both flags stay set. Handlers use read, which first sends any pending 100 Continue.
 * discard pulls with no destination, so it never sends one. drainForReuse runs before the reply's
 * head, and close runs after the reply; both give up on rests bounded by kDrainLimit.
 */
#include "http/io/request_body.h"

#include <algorithm>
#include <cstring>

namespace http {

namespace {

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

RequestBody::RequestBody(ConnectionIo& io, const Request& request) : io_(io)
{
    // A declared length of zero wins over chunked framing and leaves nothing to read.
    if (request.preface || request.framing.declaredLength == 0) {
        kind_ = Kind::Empty;
        sawEnd_ = true;
    } else if (request.framing.chunked) {
        kind_ = Kind::Chunked;
    } else {
        kind_ = Kind::Fixed;
        remaining_ = request.framing.declaredLength;
    }
}

asio::awaitable<RequestBody::Read> RequestBody::read(std::span<char> into)
{
    // The flag is cleared first so the interim reply goes out only once. It is flushed because the
    // client sends no body until it sees the reply.
    if (continuePending_) {
        continuePending_ = false;
        co_await io_.write(kContinue);
        co_await io_.flush();
    }
    co_return co_await pull(into.size(), into.data());
}

// Takes up to `limit` body bytes, copying them to `copyTo` unless it is null.
asio::awaitable<RequestBody::Read> RequestBody::pull(std::size_t limit, char* copyTo)
{
    if (failed_) {
        co_return Read{0, Status::Failed};
    }
    if (sawEnd_) {
        co_return Read{0, Status::End};
    }
    // A zero limit reports Data with no bytes and does not touch the connection.
    if (limit == 0) {
        co_return Read{0, Status::Data};
    }
    if (kind_ == Kind::Fixed) {
        co_return co_await pullFixed(limit, copyTo);
    }
    co_return co_await pullChunked(limit, copyTo);
}

asio::awaitable<RequestBody::Read> RequestBody::pullFixed(std::size_t limit, char* copyTo)
{
    // The connection is filled only when its buffer is empty. A fill that brings nothing before
    // the declared length is a failure.
    if (io_.buffered().empty() && co_await io_.fill() == 0) {
        co_return finish(Status::Failed); // the client ended before the declared length
    }
    const std::string_view buffered = io_.buffered();
    // Example: with 10 bytes remaining, a limit of 4096 and 3000 buffered, 10 are taken. Bytes
    // past the body stay buffered for the next request.
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(std::min(limit, buffered.size()))));
    take(buffered.data(), count, copyTo);
    remaining_ -= static_cast<std::int64_t>(count);
    sawEnd_ = remaining_ == 0;
    co_return Read{count, Status::Data};
}

asio::awaitable<RequestBody::Read> RequestBody::pullChunked(std::size_t limit, char* copyTo)
{
    for (;;) {
        // The decoder skips framing bytes through step.skip, so the data then sits at the front of
        // the buffer.
        const ChunkedDecoder::Step step = decoder_.next(io_.buffered(), ConnectionIo::kBufferSize, inputEnded_);
        io_.consume(step.skip);
        switch (step.status) {
        case ChunkedDecoder::Status::Data: {
            const std::size_t count = std::min(step.data, limit);
            take(io_.buffered().data(), count, copyTo);
            decoder_.consumed(count);
            co_return Read{count, Status::Data};
        }
        case ChunkedDecoder::Status::End:
            co_return finish(Status::End);
        case ChunkedDecoder::Status::Failed:
            co_return finish(Status::Failed);
        case ChunkedDecoder::Status::NeedMore:
            // An empty fill marks the input ended, so the decoder can fail rather than wait for
            // more.
            inputEnded_ = co_await io_.fill() == 0;
            break;
        }
    }
}

void RequestBody::take(const char* from, std::size_t count, char* copyTo)
{
    // A null destination drops the bytes, which is how discard reads.
    if (copyTo != nullptr) {
        std::memcpy(copyTo, from, count);
    }
    io_.consume(count);
}

RequestBody::Read RequestBody::finish(Status status)
{
    sawEnd_ = status == Status::End;
    failed_ = status == Status::Failed;
    return Read{0, status};
}

asio::awaitable<std::int64_t> RequestBody::discard(std::int64_t limit)
{
    std::int64_t dropped = 0;
    while (dropped < limit) {
        // Pieces are at most one connection buffer in size. Because pull is used rather than read,
        // no 100 Continue is sent.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(limit - dropped, ConnectionIo::kBufferSize));
        const Read read = co_await pull(want, nullptr);
        if (read.status == Status::Failed) {
            co_return -1;
        }
        if (read.status == Status::End) {
            break;
        }
        dropped += static_cast<std::int64_t>(read.bytes);
    }
    co_return dropped;
}

asio::awaitable<DrainOutcome> RequestBody::drainForReuse()
{
    if (declaredRestTooLarge()) {
        co_return DrainOutcome::TooLarge;
    }
    // One byte past the limit tells the two cases apart. If the end is seen within the limit, the
    // body is Drained. If the extra byte is taken without reaching the end, it is TooLarge.
    const std::int64_t dropped = co_await discard(kDrainLimit + 1);
    if (dropped < 0) {
        co_return DrainOutcome::Failed;
    }
    co_return sawEnd_ ? DrainOutcome::Drained : DrainOutcome::TooLarge;
}

asio::awaitable<void> RequestBody::close()
{
    // Only the first close does anything.
    if (closed_) {
        co_return;
    }
    closed_ = true;
    if (sawEnd_ || failed_) {
        co_return;
    }
    // A rest of exactly the limit would be marked closed early once thrown
    // away, so reading it changes nothing but to wait on a client that may
    // never send it after a reply that already said the connection closes.
    if (declaredRestTooLarge()) {
        closedEarly_ = true;
        co_return;
    }
    // A failed discard returns -1, which is not the limit, so it does not count as closed early.
    closedEarly_ = co_await discard(kDrainLimit) == kDrainLimit;
}

} // namespace http
