/*
 * Buffers a connection's reads and writes in two pooled 4096-byte buffers over its stream. Reads
 * land in the read buffer between readStart_ and readEnd_ and are consumed by advancing
 * readStart_; fill compacts what is left before each read. Writes gather in the write buffer until
 * it fills or is flushed; a write too large to gather goes straight out through send, which also
 * yields the thread after every 256 KiB sent. The first write failure closes the stream and turns
 * every later buffered write into a no-op.
 */
#include "http/io/connection_io.h"

#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

namespace http {

void ConnectionIo::preload(std::string_view bytes, const std::error_code& error, Moment readAt)
{
    lastReadAt_ = readAt;
    // With no bytes, an empty error leaves the stream readable, so the first fill reads; only a
    // real error or end makes it return 0 at once.
    if (bytes.empty()) {
        readFailed_ = static_cast<bool>(error);
        readError_ = error;
        return;
    }
    // Touching the buffer takes it from the pool; the bytes must fit in kBufferSize.
    readData_ = readBuffer_.data();
    std::memcpy(readData_, bytes.data(), bytes.size());
    readStart_ = 0;
    readEnd_ = bytes.size();
}

asio::awaitable<std::size_t> ConnectionIo::fill(std::size_t limit)
{
    if (readFailed_) {
        co_return 0;
    }
    readData_ = readBuffer_.data();
    // Unconsumed bytes move to the front: with readStart_ 100 and readEnd_ 300, 200 bytes move and
    // readEnd_ becomes 200, leaving 3896 bytes of room before `limit` caps it.
    if (readStart_ > 0) {
        std::memmove(readData_, readData_ + readStart_, readEnd_ - readStart_);
        readEnd_ -= readStart_;
        readStart_ = 0;
    }
    const std::size_t room = std::min(kBufferSize - readEnd_, limit);
    ReadResult result = co_await stream_.readSome(std::span<char>(readData_ + readEnd_, room));
    readEnd_ += result.bytes;
    lastReadAt_ = momentNow();
    if (result.bytes == 0) {
        // A read of nothing without an error code counts as end of stream.
        readError_ = result.error ? result.error : make_error_code(asio::error::eof);
        readFailed_ = true;
    }
    co_return result.bytes;
}

asio::awaitable<void> ConnectionIo::write(std::string_view bytes)
{
    while (!writeFailed_ && bytes.size() > kBufferSize - writeLength_) {
        // After a flush writeLength_ is 0, so whatever still exceeds the buffer is sent directly
        // on the next pass.
        if (writeLength_ == 0) {
            // Nothing to gather it with: a large write goes straight out.
            co_await send(bytes);
            co_return;
        }
        // E.g. with 4000 bytes held and 300 to write, 96 fill the buffer, it is flushed, and the
        // other 204 are copied in.
        const std::size_t part = kBufferSize - writeLength_;
        std::memcpy(writeBuffer_.data() + writeLength_, bytes.data(), part);
        writeLength_ = kBufferSize;
        bytes.remove_prefix(part);
        co_await flush();
    }
    if (writeFailed_) {
        co_return;
    }
    std::memcpy(writeBuffer_.data() + writeLength_, bytes.data(), bytes.size());
    writeLength_ += bytes.size();
}

char* ConnectionIo::writeSpace(std::size_t length)
{
    if (writeFailed_ || length > kBufferSize - writeLength_) {
        return nullptr;
    }
    char* at = writeBuffer_.data() + writeLength_;
    // The space counts as written at once, so the caller must fill it before the next flush.
    writeLength_ += length;
    return at;
}

asio::awaitable<void> ConnectionIo::flush()
{
    if (writeFailed_ || writeLength_ == 0) {
        co_return;
    }
    // The length is cleared before the send, so a failed send leaves nothing to resend.
    const std::size_t length = std::exchange(writeLength_, 0);
    co_await send(std::string_view(writeBuffer_.data(), length));
}

asio::awaitable<void> ConnectionIo::send(std::string_view bytes)
{
    const std::error_code error = co_await stream_.writeAll(bytes);
    if (error) {
        noteWriteFailure();
        co_return;
    }
    sentSinceTurn_ += bytes.size();
    if (sentSinceTurn_ >= kTurnAfter) {
        sentSinceTurn_ = 0;
        // Apart, not nested in the post's operands: GCC 12 miscompiles that.
        const auto executor = co_await asio::this_coro::executor;
        co_await asio::post(executor, asio::use_awaitable);
    }
}

asio::awaitable<std::int64_t> ConnectionIo::transmitFile(const platform::File& file, std::int64_t offset,
                                                         std::int64_t count)
{
    if (writeFailed_) {
        co_return 0;
    }
    // The held bytes go out ahead of the file in the same transmit, and the write buffer is left
    // empty.
    const std::size_t pending = std::exchange(writeLength_, 0);
    const std::string_view head = pending == 0 ? std::string_view{} : std::string_view(writeBuffer_.data(), pending);
    const platform::TransmitResult result = co_await stream_.transmitFile(head, file, offset, count);
    if (result.error) {
        noteWriteFailure();
    }
    co_return result.sent;
}

asio::awaitable<void> ConnectionIo::writeRaw(std::string_view bytes)
{
    // These fixed replies precede a close; a failure changes nothing.
    (void)co_await stream_.writeAll(bytes);
}

asio::awaitable<void> ConnectionIo::halfCloseAndClose()
{
    // Flushing first makes the buffered reply leave before our side of the stream shuts.
    co_await flush();
    stream_.shutdownSend();
    co_await stream_.lingerAfterHalfClose();
    stream_.close();
}

void ConnectionIo::noteWriteFailure()
{
    writeFailed_ = true;
    stream_.close();
}

} // namespace http
