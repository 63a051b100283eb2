// The raw test client's own deadlines, against a peer on the loopback that
// this test plays: one that reads a large upload slowly, as a server does
// under load, a few kilobytes per turn of its event loop.

#include "support/blocking_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

/// Takes one connection on an ephemeral loopback port, reads `total` bytes
/// from it a piece at a time with a pause after each, then answers "done"
/// and closes.
class SlowReader {
public:
    SlowReader(std::size_t total, std::chrono::milliseconds pause)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Accepted connections inherit it: a small window, as a server
        // that reads slowly keeps, so few bytes wait on this side.
        const int window = 16384;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(listener_, 1) == 0
            && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this, total, pause] { serve(total, pause); });
    }

    ~SlowReader()
    {
        // Ends an accept that no client came to.
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }

private:
    void serve(std::size_t total, std::chrono::milliseconds pause) const
    {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return;
        }
        char piece[4096];
        for (std::size_t got = 0; got < total;) {
            const ssize_t n = ::recv(connection, piece, sizeof piece, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(pause);
        }
        ::send(connection, "done", 4, MSG_NOSIGNAL);
        ::close(connection);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The upload takes the reader well over a wait; what is left of it once the
// send returns takes a fraction of one.
TEST(BlockingClient, WithASmallSendBufferTheWaitForAnAnswerStartsOnceTheSlowPeerHasTheUpload)
{
    constexpr std::size_t kUpload = 1 << 20;
    SlowReader reader(kUpload, 10ms);
    ASSERT_NE(reader.port(), 0);
    ts::BlockingClient client(reader.port(), {.sendBuffer = 4096, .wait = 1s});
    ASSERT_TRUE(client.connected());

    ASSERT_TRUE(client.send(std::string(kUpload, 'v'))) << "a reader that keeps taking bytes is not stuck";
    EXPECT_EQ(client.readUntilClose(), "done") << (client.timedOut() ? "timed out" : "ended early");
    EXPECT_TRUE(client.sawEnd());
}

} // namespace
