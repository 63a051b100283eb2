// The raw test client's own deadlines, against a peer on the loopback that
// this test plays: one that reads a large upload slowly, as a server does
// under load, a few kilobytes per turn of its event loop.

#include "support/blocking_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;

constexpr std::size_t kUpload = 1 << 20;

/// Takes one connection on an ephemeral loopback port and reads it 4 KiB at
/// a time with a pause after each. Once it has the whole upload it answers
/// "done" and closes; if it stalls first, it holds the connection, reading
/// nothing more, until it goes.
class SlowReader {
public:
    SlowReader(std::chrono::milliseconds pause, std::size_t stallAfter)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Accepted connections inherit it: the small window of a server that
        // reads slowly, so that few bytes wait on this side.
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
        thread_ = std::thread([this, pause, stallAfter] { serve(pause, stallAfter); });
    }

    ~SlowReader()
    {
        leaving_ = true;
        // Ends an accept that no client came to.
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }

private:
    void serve(std::chrono::milliseconds pause, std::size_t stallAfter) const
    {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return;
        }
        char piece[4096];
        std::size_t got = 0;
        while (got < kUpload && got < stallAfter) {
            const ssize_t n = ::recv(connection, piece, sizeof piece, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(pause);
        }
        if (got == kUpload) {
            ::send(connection, "done", 4, MSG_NOSIGNAL);
        }
        while (got < kUpload && !leaving_) {
            std::this_thread::sleep_for(10ms);
        }
        ::close(connection);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> leaving_ = false;
    std::thread thread_;
};

// The whole upload takes the reader more than twice the client's wait;
// what is left of it once the client's system has delivered it all takes a
// fraction of one.
TEST(BlockingClient, WaitsForAnAnswerFromWhenASlowPeerHasTheUpload)
{
    SlowReader reader(10ms, kUpload);
    ts::BlockingClient client(reader.port(), {.wait = 1s});
    ASSERT_TRUE(client.connected());

    ASSERT_TRUE(client.send(std::string(kUpload, 'v')));
    EXPECT_TRUE(client.waitUntilDelivered()) << "a peer that keeps taking bytes is not stuck";
    EXPECT_EQ(client.readUntilClose(), "done") << (client.timedOut() ? "timed out" : "ended early");
}

TEST(BlockingClient, GivesUpOnAPeerThatStopsTakingTheUpload)
{
    SlowReader reader(0ms, 64 << 10);
    ts::BlockingClient client(reader.port(), {.wait = 1s});
    ASSERT_TRUE(client.connected());

    // The send itself may be the wait that runs out, when the system keeps
    // the send buffer small.
    EXPECT_FALSE(client.send(std::string(kUpload, 'v')) && client.waitUntilDelivered());
    EXPECT_TRUE(client.timedOut());
}

} // namespace
