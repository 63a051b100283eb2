#include "support/blocking_client.h"

#include "support/reply_framing.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace testing_support {

namespace {

constexpr std::chrono::milliseconds kDeliveryCheck{2};
// Past the largest reply any test asks for: a wrong length from a faulty
// server must fail its test, not take the client's memory.
constexpr std::size_t kLargestRoomMade = 64 << 20;

int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

} // namespace

BlockingClient::BlockingClient(std::uint16_t port, Options options) : options_(options)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    if (options.receiveBuffer > 0) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
    }
    // A send blocks while the server does not read; the same deadline ends it.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options.wait);
    const timeval limit{static_cast<time_t>(seconds.count()),
                        static_cast<suseconds_t>((options.wait - seconds).count() * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close();
    }
}

BlockingClient::~BlockingClient() { close(); }

bool BlockingClient::send(std::string_view bytes)
{
    while (fd_ >= 0 && !bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            timedOut_ = timedOut_ || errno == EAGAIN || errno == EWOULDBLOCK;
            return false;
        }
    }
    return fd_ >= 0;
}

bool BlockingClient::waitUntilDelivered()
{
    auto deadline = std::chrono::steady_clock::now() + options_.wait;
    // What was sent and not yet acknowledged: on the loopback, not yet in
    // the peer's receive queue.
    for (std::size_t left = queued(SIOCOUTQ); left > 0;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut_ = true;
            return false;
        }
        // Nothing signals an empty send queue: look again shortly, unless the
        // connection fails meanwhile.
        pollfd failing{fd_, 0, 0};
        if (::poll(&failing, 1, static_cast<int>(kDeliveryCheck.count())) > 0) {
            return false;
        }
        const std::size_t now = queued(SIOCOUTQ);
        if (now < left) {
            deadline = std::chrono::steady_clock::now() + options_.wait;
        }
        left = now;
    }
    return fd_ >= 0;
}

void BlockingClient::shutdownSend()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_WR);
    }
}

void BlockingClient::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool BlockingClient::readMore(std::chrono::steady_clock::time_point deadline)
{
    if (fd_ < 0 || sawEnd_ || sawReset_) {
        return false;
    }
    pollfd ready{fd_, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, millisecondsUntil(deadline));
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) {
        timedOut_ = true;
        return false;
    }
    char buffer[65536];
    ssize_t n = 0;
    do {
        n = ::recv(fd_, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    (n == 0 ? sawEnd_ : sawReset_) = true;
    return false;
}

std::optional<std::string> BlockingClient::readReply(bool bodyless)
{
    const auto deadline = std::chrono::steady_clock::now() + options_.wait;
    Framing framing = frameReply(received_, bodyless, sawEnd_);
    while (framing.status == Framing::Status::NeedMore) {
        // Room for the whole reply once its head tells its length: grown as
        // it comes, a reply of megabytes would take a fresh block and a copy
        // at every doubling.
        received_.reserve(std::min(framing.length, kLargestRoomMade));
        const bool more = readMore(deadline);
        framing = frameReply(received_, bodyless, sawEnd_);
        if (!more) {
            break;
        }
    }
    if (framing.status != Framing::Status::Complete) {
        return std::nullopt;
    }
    if (framing.length == received_.size()) {
        // Nothing came after it, as is usual: a reply of megabytes is handed
        // over, not copied.
        return std::exchange(received_, {});
    }
    std::string reply = received_.substr(0, framing.length);
    received_.erase(0, framing.length);
    return reply;
}

bool BlockingClient::readAtLeast(std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + options_.wait;
    while (received_.size() < count) {
        if (!readMore(deadline)) {
            return false;
        }
    }
    return true;
}

std::string BlockingClient::readUntilClose()
{
    const auto deadline = std::chrono::steady_clock::now() + options_.wait;
    while (readMore(deadline)) {
    }
    return takeReceived();
}

std::string BlockingClient::takeReceived() { return std::exchange(received_, {}); }

std::size_t BlockingClient::queuedForReading() const { return queued(FIONREAD); }

std::size_t BlockingClient::queued(unsigned long request) const
{
    int count = 0;
    if (fd_ < 0 || ::ioctl(fd_, request, &count) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(count);
}

} // namespace testing_support
