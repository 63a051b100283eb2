#pragma once

#include "http/io/buffer_pool.h"
#include "http/io/moment.h"
#include "http/io/stream.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace http {

/// A connection's read buffer and write buffer over its stream. The buffers
/// come from the thread's pool when first used and go back to it while the
/// connection waits for its next request.
class ConnectionIo {
public:
    static constexpr std::size_t kBufferSize = 4096;

    explicit ConnectionIo(Stream& stream) : stream_(stream) {}

    // Reading.

    /// The bytes read from the stream and not consumed yet.
    std::string_view buffered() const
    {
        return readStart_ == readEnd_ ? std::string_view{} : std::string_view{readData_ + readStart_, readEnd_ - readStart_};
    }
    void consume(std::size_t count) { readStart_ += count; }
    /// Reads once into the free part of the read buffer, at most `limit`
    /// bytes. Returns the count; 0 means the stream ended or failed.
    asio::awaitable<std::size_t> fill(std::size_t limit = std::numeric_limits<std::size_t>::max());
    /// Starts the read buffer with bytes read elsewhere at `readAt`; with
    /// none, `error` says why, and the first fill reports it without reading.
    void preload(std::string_view bytes, const std::error_code& error, Moment readAt);
    /// When the bytes now buffered had all been read.
    Moment lastReadAt() const { return lastReadAt_; }
    /// Why the last fill brought nothing.
    const std::error_code& readError() const { return readError_; }

    // Writing, through the write buffer.

    asio::awaitable<void> write(std::string_view bytes);
    /// Room for `length` bytes in the write buffer, counted as written, to
    /// be filled at once; null when they do not fit or writing has failed.
    char* writeSpace(std::size_t length);
    asio::awaitable<void> flush();
    /// Sends what the write buffer holds, then file bytes around the buffer,
    /// so that a short reply leaves in one piece. Returns the count of file
    /// bytes sent.
    asio::awaitable<std::int64_t> transmitFile(const platform::File& file, std::int64_t offset, std::int64_t count);
    /// Set once a write has failed: the stream is closed and every later
    /// write is dropped.
    bool writeFailed() const { return writeFailed_; }

    /// Straight onto the stream, for the fixed replies that bypass the buffer.
    asio::awaitable<void> writeRaw(std::string_view bytes);

    // Ending.

    void close() { stream_.close(); }
    /// Flushes, ends our side, waits briefly, then closes.
    asio::awaitable<void> halfCloseAndClose();

private:
    /// Sends `bytes` through the stream, giving the worker's other
    /// connections a turn after every kTurnAfter bytes.
    asio::awaitable<void> send(std::string_view bytes);
    void noteWriteFailure();

    /// Sends the socket takes at once never give up the thread, so a client
    /// that reads a long body as fast as it is written would otherwise hold
    /// its worker for the whole body.
    static constexpr std::size_t kTurnAfter = 256 * 1024;

    Stream& stream_;
    PooledBuffer<kBufferSize> readBuffer_;
    char* readData_ = nullptr; ///< the read buffer while held
    std::size_t readStart_ = 0;
    std::size_t readEnd_ = 0;
    std::error_code readError_;
    bool readFailed_ = false; ///< the stream has nothing more to give
    Moment lastReadAt_ = 0;
    PooledBuffer<kBufferSize> writeBuffer_;
    std::size_t writeLength_ = 0;
    bool writeFailed_ = false;
    std::size_t sentSinceTurn_ = 0;
};

} // namespace http
