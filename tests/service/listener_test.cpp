// The service on a real loopback listener, in this process.

#include "support/test_client.h"

#include "http/io/http_server.h"
#include "http/io/request_body.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::TestClient;

// Answers every request with the body "hello"; isHelloReply checks that a reply ends with exactly
// this body after the blank line that closes the head.
asio::awaitable<void> writeHello(http::Reply& reply, const http::Request&, http::RequestBody&) { co_await reply.write("hello"); }

// Writes some of a reply and then throws. The failure test expects the client to read nothing
// before the close, so these written bytes must never reach it, and the exception text "boom" must
// appear in the log line.
asio::awaitable<void> failHandling(http::Reply& reply, const http::Request&, http::RequestBody&)
{
    co_await reply.write("lost with the failure");
    throw std::runtime_error("boom");
}

class Listener : public testing::Test {
protected:
    // Routes are registered before the server opens. Port 0 lets the system pick a free port,
    // which port() reports later. open's result must be false for the test to go on. serve blocks,
    // so it runs on its own thread and the test body is free to act as the client.
    void SetUp() override
    {
        router_.handle("/hello/", writeHello);
        router_.handle("/fail/", failHandling);
        ASSERT_FALSE(server_.open(0));
        serving_ = std::thread([this] { server_.serve(); });
    }

    void TearDown() override
    {
        // stop has to come before join, because serve keeps the serving thread busy until it is
        // stopped, and join would otherwise wait forever.
        server_.stop();
        serving_.join();
    }

    std::uint16_t port() const { return server_.port(); }

    std::vector<std::string> logLines()
    {
        // The logger's sink runs on server threads, so the lines are copied out under the same
        // mutex the sink locks.
        const std::lock_guard<std::mutex> lock(logMutex_);
        return logLines_;
    }

private:
    http::Router router_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
    // The clock is fixed, so every log line starts with the known stamp "2026/12/14 10:00:00" that
    // the failure test matches.
    http::Logger logger_{[this](std::string_view line) {
                             const std::lock_guard<std::mutex> lock(logMutex_);
                             logLines_.emplace_back(line);
                         },
                         [] { return platform::LocalTime{2026, 12, 14, 10, 0, 0}; }};
    // Declared after router_ and logger_, so both are built before the server and destroyed after
    // it.
    http::HttpServer server_{router_, logger_, 2};
    std::thread serving_;
};

constexpr std::string_view kHelloRequest = "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n";

bool isHelloReply(const std::string& reply)
{
    return reply.starts_with("HTTP/1.1 200 OK\r\n") && reply.ends_with("\r\n\r\nhello");
}

TEST_F(Listener, ServesIpv4AndIpv6ClientsOnOneSocket)
{
    // IPv4 is checked first. A host without an IPv6 loopback skips the rest instead of failing,
    // but only after the IPv4 client has been served.
    for (const std::string_view host : {"127.0.0.1", "::1"}) {
        TestClient client(port(), host);
        if (!client.connected() && host == "::1") {
            GTEST_SKIP() << "no IPv6 loopback here";
        }
        ASSERT_TRUE(client.connected()) << host;
        client.send(kHelloRequest);
        EXPECT_TRUE(isHelloReply(client.readReply())) << host;
    }
}

TEST_F(Listener, AFailingHandlerIsLoggedAndEndsOnlyItsConnection)
{
    // The bystander's connection is served before the failure and reused after it, which shows
    // that the failure closed only the failing connection.
    TestClient bystander(port());
    bystander.send(kHelloRequest);
    ASSERT_TRUE(isHelloReply(bystander.readReply()));

    TestClient failing(port());
    failing.send("GET /fail/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(failing.readUntilClose(), "");
    EXPECT_TRUE(failing.sawClose());

    const auto lines = logLines();
    // Exactly one line is expected, so a request that succeeds writes nothing to the log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("2026/12/14 10:00:00 http: panic serving 127.0.0.1:")) << lines[0];
    EXPECT_NE(lines[0].find(": boom\n"), std::string::npos) << lines[0];

    bystander.send(kHelloRequest);
    EXPECT_TRUE(isHelloReply(bystander.readReply()));
}

// The budget is 1,048,576 + 4,096 = 1,052,672 bytes.
constexpr std::size_t kHeadBudget = 1'048'576 + 4'096;
constexpr std::string_view kHeadTooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\n"
                                           "Connection: close\r\n\r\n431 Request Header Fields Too Large";

/// An unfinished head of exactly the budget's length.
std::string headOfTheBudget()
{
    std::string head = "GET /hello/ HTTP/1.1\r\nHost: x\r\nX-Long: ";
    // The prefix is padded with 'a' up to exactly kHeadBudget bytes. No blank line ever ends the
    // head, so it cannot be completed within the budget.
    head.resize(kHeadBudget, 'a');
    return head;
}

TEST_F(Listener, AnOversizedHeadGets431AndTheEndOfTheStream)
{
    TestClient client(port());
    // The prefix plus kHeadBudget more bytes overruns the budget by the prefix's length.
    client.send("GET /hello/ HTTP/1.1\r\nHost: x\r\nX-Long: ");
    client.send(std::string(kHeadBudget, 'a'));
    const std::string reply = client.readUntilClose();
    EXPECT_EQ(reply, kHeadTooLarge);
    EXPECT_TRUE(client.sawClose());
}

// The first bytes of a head are read by the connection's wait for them;
// they count against the budget like every later byte.
TEST_F(Listener, TheBudgetCountsEveryByteOfAHeadOnAFreshOrAReusedConnection)
{
    TestClient fresh(port());
    fresh.send(headOfTheBudget());
    EXPECT_EQ(fresh.readUntilClose(), kHeadTooLarge);

    // The reused connection has already read one whole head, so its byte count must restart for
    // the second head and still reach the limit.
    TestClient reused(port());
    reused.send(kHelloRequest);
    EXPECT_TRUE(isHelloReply(reused.readReply()));
    reused.send(headOfTheBudget());
    EXPECT_EQ(reused.readUntilClose(), kHeadTooLarge);
}

TEST_F(Listener, ManyClientsAtOnceAreEachAnsweredInOrder)
{
    // 32 clients × 20 requests means 640 hello replies are expected.
    constexpr int kClients = 32;
    constexpr int kRequests = 20;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            TestClient client(port());
            // Each client reads a reply before sending its next request, so a reply that is lost
            // or out of order fails the count.
            for (int r = 0; r < kRequests; ++r) {
                client.send(kHelloRequest);
                good += isHelloReply(client.readReply()) ? 1 : 0;
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(good.load(), kClients * kRequests);
}

TEST(AcceptRetry, DelaysDoubleFromFiveMillisecondsToOneSecond)
{
    std::vector<std::string> written;
    std::chrono::milliseconds delay{0};
    // Starting from 0, ten steps give 5ms, then doubling up to 640ms. The next doubling, 1280ms,
    // is capped at 1s, and the delay stays there.
    for (int i = 0; i < 10; ++i) {
        delay = http::nextAcceptDelay(delay);
        written.push_back(http::delayText(delay));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"5ms", "10ms", "20ms", "40ms", "80ms", "160ms", "320ms", "640ms",
                                                 "1s", "1s"}));
}

TEST(AcceptRetry, FailuresMakeOneDoublingSequenceWithOneLogLineEach)
{
    std::vector<std::string> lines;
    http::Logger logger([&lines](std::string_view line) { lines.emplace_back(line); },
                        [] { return platform::LocalTime{2026, 12, 14, 10, 0, 0}; });
    http::AcceptBackoff backoff(logger);
    const auto start = http::AcceptBackoff::Clock::now();

    // The result is the failure time plus the pause. At start the pause is 5ms; at start+5ms it
    // doubles to 10ms, giving start+15ms.
    EXPECT_EQ(backoff.pauseAfterFailure("Too many open files", start), start + 5ms);
    EXPECT_EQ(backoff.pauseAfterFailure("Too many open files", start + 5ms), start + 15ms)
        << "the next failure doubles the pause";
    // A success resets the sequence, so the failure at start+20ms pauses 5ms again. The third log
    // line shows this.
    backoff.noteSuccess();
    EXPECT_EQ(backoff.pauseAfterFailure("Too many open files", start + 20ms), start + 25ms)
        << "a connection taken starts the pauses over";

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2026/12/14 10:00:00 http: Accept error: Too many open files; retrying in 5ms\n",
                         "2026/12/14 10:00:00 http: Accept error: Too many open files; retrying in 10ms\n",
                         "2026/12/14 10:00:00 http: Accept error: Too many open files; retrying in 5ms\n",
                     }));
}

} // namespace

namespace {

TEST(AcceptedConnection, HasNoDelayAndKeepAlive)
{
    asio::io_context context;
    // The acceptor is built without the server, so only prepareListener and configureAccepted
    // shape the accepted socket.
    platform::Listener acceptor(context);
    acceptor.open(asio::ip::tcp::v4());
    platform::prepareListener(acceptor, std::chrono::seconds(180));
    acceptor.bind({asio::ip::address_v4::loopback(), 0});
    acceptor.listen();
    // The client connects before accept is called, so the listen backlog holds the connection and
    // the blocking accept returns at once.
    TestClient client(acceptor.local_endpoint().port());
    platform::Socket accepted = acceptor.accept(context);
    platform::configureAccepted(accepted, std::chrono::seconds(180));

    asio::ip::tcp::no_delay noDelay;
    asio::socket_base::keep_alive keepAlive;
    accepted.get_option(noDelay);
    accepted.get_option(keepAlive);
    EXPECT_TRUE(noDelay.value());
    EXPECT_TRUE(keepAlive.value());
#ifdef __linux__
    int idle = 0;
    int interval = 0;
    // Both getsockopt calls read an int, so one length serves both. Linux reports the keep-alive
    // idle time and interval in seconds, and both must equal the 180 seconds passed in.
    socklen_t length = sizeof idle;
    ::getsockopt(accepted.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length);
    ::getsockopt(accepted.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, &length);
    EXPECT_EQ(idle, 180);
    EXPECT_EQ(interval, 180);
#endif
}

} // namespace
