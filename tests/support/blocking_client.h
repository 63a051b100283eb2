#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

using namespace std::chrono_literals;

/// A plain blocking socket to the loopback, for clients that misbehave on
/// purpose: that read part of a reply, never read, or shrink their receive
/// window. Every wait has a deadline, so a stuck server fails the test
/// instead of hanging it; one object belongs to one thread.
class BlockingClient {
public:
    struct Options {
        /// SO_RCVBUF before connecting (the system doubles it); 0 keeps the
        /// default, which grows with the traffic.
        int receiveBuffer = 0;
        /// How long any single wait may take.
        std::chrono::milliseconds wait = 30s;
    };

    explicit BlockingClient(std::uint16_t port, Options options);
    explicit BlockingClient(std::uint16_t port) : BlockingClient(port, Options{}) {}
    ~BlockingClient();
    BlockingClient(const BlockingClient&) = delete;
    BlockingClient& operator=(const BlockingClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    /// Writes all of `bytes`; false when the connection failed first. It
    /// returns once they fit in this socket's send buffer, which grows to
    /// megabytes.
    bool send(std::string_view bytes);
    /// Waits until every byte sent has reached the peer's system, so that a
    /// wait for its answer starts then and not while a slow peer is still
    /// taking them. False when the connection failed first, or when the peer
    /// took nothing for a whole wait.
    bool waitUntilDelivered();
    void shutdownSend();
    /// Closes at once; unread bytes make the system reset the connection.
    void close();

    /// One reply framed by its head: by "Content-Length", chunked, or up to
    /// the close. `bodyless`: the request was HEAD. Nullopt when the
    /// connection ended or the wait ran out before the reply was whole, or
    /// its framing is broken.
    std::optional<std::string> readReply(bool bodyless = false);
    /// Reads until at least `count` bytes are held; false if they never came.
    bool readAtLeast(std::size_t count);
    /// Everything up to the end of the connection (or of the wait).
    std::string readUntilClose();
    /// Takes the bytes read so far and not yet returned.
    std::string takeReceived();
    /// How many bytes are read and not yet returned.
    std::size_t held() const { return received_.size(); }

    /// Bytes the system holds for this socket that nobody read yet.
    std::size_t queuedForReading() const;

    bool sawEnd() const { return sawEnd_; }     ///< a clean end of stream
    bool sawReset() const { return sawReset_; } ///< the peer reset the connection
    bool timedOut() const { return timedOut_; }

private:
    /// One read, appended to what is held; false when nothing more can come.
    bool readMore(std::chrono::steady_clock::time_point deadline);
    /// The bytes in one of the socket's queues, by its ioctl request.
    std::size_t queued(unsigned long request) const;

    int fd_ = -1;
    Options options_;
    std::string received_;
    bool sawEnd_ = false;
    bool sawReset_ = false;
    bool timedOut_ = false;
};

} // namespace testing_support
