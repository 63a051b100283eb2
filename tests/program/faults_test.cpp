// Troubles from outside the built program: descriptors running out, clients
// that leave in the middle of a reply or never read it, a file removed while
// it is being sent. The program must keep serving everyone else, and give
// back every descriptor such a connection held.

#include "http/core/date.h"
#include "support/blocking_client.h"
#include "support/expected_replies.h"
#include "support/header_text.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;
using ts::BlockingClient;
using ts::get;
using ts::ServerProcess;
using ts::TemporaryDirectory;

constexpr unsigned short kPort = 55123;
constexpr std::time_t kModified = 1700000000;
// Room for one or two segments: the server's writes wait on this client.
constexpr int kSmallWindow = 4096;

std::string lastModified() { return http::httpDate(kModified); }

std::string fileReply(const std::string& bytes, std::string type = "text/plain")
{
    return ts::fileHead({.length = bytes.size(), .type = std::move(type), .lastModified = lastModified()}) + bytes;
}

std::string replyTo(BlockingClient& client, bool bodyless = false)
{
    return ts::withDateNormalised(client.readReply(bodyless).value_or("<no whole reply>"));
}

bool startedAlone(ServerProcess& server)
{
    // A second instance ends at once when the port is taken, so a listener
    // that answers while ours has gone belongs to someone else.
    return server.waitUntilListening(kPort) && !server.waitForExit(200ms).has_value();
}

// Waits until the client's receive queue stops growing: the server can
// send nothing more until the client reads.
std::size_t waitUntilBuffersFill(BlockingClient& client)
{
    std::size_t queued = client.queuedForReading();
    auto stillSince = std::chrono::steady_clock::now();
    const auto deadline = stillSince + 20s;
    while (std::chrono::steady_clock::now() < deadline
           && (queued == 0 || std::chrono::steady_clock::now() - stillSince < 300ms)) {
        std::this_thread::sleep_for(20ms);
        const std::size_t now = client.queuedForReading();
        if (now != queued) {
            queued = now;
            stillSince = std::chrono::steady_clock::now();
        }
    }
    return queued;
}

// ---------------------------------------------------------------------------
// Descriptors running out

struct AcceptLine {
    std::string text;  ///< the failure as the system words it
    std::string delay; ///< "5ms" ... "1s"
};

// Every line of the log must be an accept failure in the logger's form.
std::vector<AcceptLine> acceptLines(const std::string& log)
{
    static const std::regex form(
        R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} http: Accept error: (.+); retrying in (\d+ms|\d+s))");
    std::vector<AcceptLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::smatch parts;
        EXPECT_TRUE(std::regex_match(line, parts, form)) << "not an accept line: " << line;
        if (!parts.empty()) {
            lines.push_back({parts[1], parts[2]});
        }
    }
    return lines;
}

// 5ms, 10ms, 20ms ... 640ms, then 1s for good.
std::vector<std::string> doublingDelays(std::size_t count)
{
    std::vector<std::string> delays;
    for (int ms = 5; delays.size() < count; ms = std::min(ms * 2, 1000)) {
        delays.push_back(ms == 1000 ? "1s" : std::to_string(ms) + "ms");
    }
    return delays;
}

class DescriptorExhaustion : public testing::Test {
protected:
    static constexpr unsigned long kLimit = 64;

    void SetUp() override
    {
        if (std::getenv("SERVER_LAUNCHER") != nullptr) {
            GTEST_SKIP() << "the limit would bind the launcher, not the program's sockets";
        }
        ts::writeFile(directory.path() + "/ten.txt", "0123456789");
        ts::setModified(directory.path() + "/ten.txt", kModified);
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"site"}, directory.path(),
                                                 ts::ChildLimits{.openFiles = kLimit});
        ASSERT_TRUE(startedAlone(*server)) << "the server did not take port " << kPort;
    }

    /// Opens connections, each answered in turn, until every descriptor the
    /// limit allows is taken; then one more, which the server cannot accept.
    std::unique_ptr<BlockingClient> exhaust(std::vector<std::unique_ptr<BlockingClient>>& open)
    {
        const std::optional<std::size_t> held = ts::settledDescriptors(*server);
        EXPECT_TRUE(held && *held < kLimit);
        for (std::size_t free = kLimit - held.value_or(kLimit); free > 0; --free) {
            auto client = std::make_unique<BlockingClient>(kPort);
            client->send(get("/elsewhere"));
            EXPECT_EQ(replyTo(*client), ts::plainNotFound()) << "connection " << open.size() + 1;
            open.push_back(std::move(client));
        }
        EXPECT_EQ(server->openDescriptors(), kLimit);
        // The system completes the connection; the server cannot take it.
        auto waiting = std::make_unique<BlockingClient>(kPort);
        waiting->send(get("/site/ten.txt"));
        return waiting;
    }

    TemporaryDirectory directory;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(DescriptorExhaustion, AcceptRetriesWithDoublingPausesWhileOpenConnectionsAreServed)
{
    std::vector<std::unique_ptr<BlockingClient>> open;
    std::unique_ptr<BlockingClient> waiting = exhaust(open);
    ASSERT_FALSE(HasFailure());
    // Long enough for the pauses to double up to their cap and stay there.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(waiting->queuedForReading(), 0u) << "a connection was served beyond the limit";

    // What needs no new descriptor is served as ever; a file cannot be
    // opened, and the reply says so.
    open[0]->send(get("/elsewhere"));
    EXPECT_EQ(replyTo(*open[0]), ts::plainNotFound());
    open[1]->send(get("/site/ten.txt"));
    EXPECT_EQ(replyTo(*open[1]), ts::handedOffError("500 Internal Server Error", "500 Internal Server Error"));
    open[1]->send(get("/elsewhere"));
    EXPECT_EQ(replyTo(*open[1]), ts::plainNotFound());

    // With descriptors free again the waiting connection is taken at the
    // next retry, and new ones after it.
    open.resize(open.size() - 8);
    EXPECT_EQ(replyTo(*waiting), fileReply("0123456789"));
    for (int i = 0; i < 3; ++i) {
        BlockingClient client(kPort);
        client.send(get("/site/ten.txt"));
        EXPECT_EQ(replyTo(client), fileReply("0123456789")) << "new connection " << i;
        open.push_back(std::make_unique<BlockingClient>(kPort));
    }
    open[0]->send(get("/site/ten.txt"));
    EXPECT_EQ(replyTo(*open[0]), fileReply("0123456789"));

    // A successful accept starts the pauses over.
    std::unique_ptr<BlockingClient> waitingAgain = exhaust(open);
    std::this_thread::sleep_for(300ms);

    server->sendSignal(SIGINT);
    EXPECT_EQ(server->waitForExit(), 2);
    const std::vector<AcceptLine> lines = acceptLines(server->standardError());
    std::vector<std::string> delays;
    for (const AcceptLine& line : lines) {
        EXPECT_NE(ts::lowerCase(line.text).find("too many open files"), std::string::npos) << line.text;
        delays.push_back(line.delay);
    }
    // Two runs of failures, each from 5ms; the first reached the cap.
    const auto second = std::find(delays.begin() + 1, delays.end(), "5ms");
    ASSERT_NE(second, delays.end()) << server->standardError();
    const std::vector<std::string> first(delays.begin(), second);
    const std::vector<std::string> again(second, delays.end());
    EXPECT_GE(first.size(), 10u) << server->standardError();
    EXPECT_EQ(first, doublingDelays(first.size()));
    EXPECT_EQ(again, doublingDelays(again.size()));
}

// ---------------------------------------------------------------------------
// Clients that leave, and a file that goes

constexpr std::size_t kLargeSize = 32 << 20;
constexpr int kWideEntries = 4000;
constexpr std::size_t kWideNameLength = 240;

class FaultsTree : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        top = std::make_unique<TemporaryDirectory>();
        root = top->path() + "/www";
        large = ts::offsetText(kLargeSize);
        medium = ts::binaryPattern(1 << 20);
        ts::writeFile(at("large.bin"), large);
        ts::writeFile(at("medium.png"), medium);
        // Names of characters the listing escapes make a listing of
        // megabytes, more than the socket buffers hold.
        std::vector<std::string> lines;
        for (int i = 0; i < kWideEntries; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%05d", i);
            const std::string name = number + std::string(kWideNameLength, '&');
            ts::writeFile(at("wide/" + name), "");
            std::string shown = number;
            for (std::size_t n = 0; n < kWideNameLength; ++n) {
                shown += "&amp;";
            }
            lines.push_back("<a href=\"" + name + "\">" + shown + "</a>");
        }
        widePage = ts::listingPage(lines);
        for (const char* path : {"large.bin", "medium.png", "wide"}) {
            ts::setModified(at(path), kModified);
        }
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"site"}, root);
        listening = startedAlone(*server);
    }

    static const std::string& largeBytes() { return large; }
    static const std::string& widePageText() { return widePage; }

    static void TearDownTestSuite()
    {
        server->sendSignal(SIGINT);
        EXPECT_EQ(server->waitForExit(), 2);
        EXPECT_EQ(server->standardError(), "");
        server.reset();
        top.reset();
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(listening) << "the server did not take port " << kPort;
        idle = ts::settledDescriptors(*server);
    }

    static std::string at(const std::string& relative) { return root + "/" + relative; }

    /// Another client, served whole while the troublesome one hangs on.
    static void expectOthersServed()
    {
        BlockingClient other(kPort);
        other.send(get("/site/medium.png"));
        EXPECT_EQ(replyTo(other), fileReply(medium, "image/png"));
        other.send(get("/site/large.bin", "Range: bytes=30000000-30000099\r\n"));
        EXPECT_EQ(replyTo(other), ts::fileHead({.status = "206 Partial Content",
                                                .length = 100,
                                                .contentRange = "bytes 30000000-30000099/" + std::to_string(kLargeSize),
                                                .type = "text/plain",
                                                .lastModified = lastModified()})
                                      + large.substr(30000000, 100));
    }

    /// Every descriptor of the connections that ended is given back.
    void expectDescriptorsBack()
    {
        if (!idle) {
            return; // the program's descriptors cannot be seen here
        }
        EXPECT_EQ(ts::descriptorsBackTo(*server, *idle), idle);
    }

    static inline std::unique_ptr<TemporaryDirectory> top;
    static inline std::unique_ptr<ServerProcess> server;
    static inline std::string root;
    static inline std::string large;
    static inline std::string medium;
    static inline std::string widePage;
    static inline bool listening = false;
    std::optional<std::size_t> idle;
};

// What a client that leaves part way had received; checks the part it got.
struct VanishCase {
    std::string name;
    std::string request;
    /// What is wrong with the bytes received before leaving.
    std::string (*check)(const std::string& received);
};

void PrintTo(const VanishCase& c, std::ostream* out) { *out << c.name; }

std::string prefixMismatch(std::string_view expected, std::string_view received)
{
    if (received.size() > expected.size() || expected.substr(0, received.size()) != received) {
        return "the bytes received are not the start of the reply:\n" + std::string(received.substr(0, 600));
    }
    return {};
}

class FaultsVanishing : public FaultsTree, public testing::WithParamInterface<VanishCase> {};

TEST_P(FaultsVanishing, TheServerLetsGoOfTheConnectionAndServesOthersMeanwhile)
{
    {
        BlockingClient leaving(kPort, {.receiveBuffer = kSmallWindow});
        ASSERT_TRUE(leaving.send(GetParam().request));
        ASSERT_TRUE(leaving.readAtLeast(100'000));
        // Stalled in the middle: the server has more to send and waits.
        EXPECT_GT(waitUntilBuffersFill(leaving), 0u);
        EXPECT_EQ(GetParam().check(ts::withDateNormalised(leaving.takeReceived())), "");
        expectOthersServed();
    }
    expectDescriptorsBack();
    expectOthersServed();
}

const std::string kLargeRanges = "Range: bytes=0-9999999,20000000-29999999\r\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultsVanishing,
    testing::Values(
        VanishCase{"InAFile", get("/site/large.bin"),
                   [](const std::string& received) {
                       return prefixMismatch(fileReply(FaultsTree::largeBytes()), received);
                   }},
        VanishCase{"InAMultipartBody", get("/site/large.bin", kLargeRanges),
                   [](const std::string& received) {
                       const std::string boundary = ts::boundaryOf(received);
                       if (!ts::isBoundary(boundary)) {
                           return "no multipart boundary in " + ts::headOf(received);
                       }
                       const std::string body = ts::multipartBody(boundary, "text/plain", FaultsTree::largeBytes(),
                                                                  {{0, 10000000}, {20000000, 10000000}});
                       return prefixMismatch(ts::fileHead({.status = "206 Partial Content",
                                                           .length = body.size(),
                                                           .type = std::string(ts::kMultipartType) + boundary,
                                                           .lastModified = lastModified()})
                                                 + body,
                                             received);
                   }},
        VanishCase{"InAChunkedListing", get("/site/wide/"),
                   [](const std::string& received) -> std::string {
                       const std::string head = ts::listingHead(lastModified(), "Transfer-Encoding: chunked\r\n");
                       if (ts::headOf(received) != head) {
                           return "head:\n" + ts::headOf(received);
                       }
                       const std::optional<std::string> page = ts::dechunkedPrefix(ts::bodyOf(received));
                       if (!page) {
                           return "broken chunked framing";
                       }
                       return prefixMismatch(FaultsTree::widePageText(), *page);
                   }}),
    [](const testing::TestParamInfo<VanishCase>& info) { return info.param.name; });

class FaultsNeverReading : public FaultsTree {};

TEST_F(FaultsNeverReading, AClientThatFillsItsBuffersAndLeavesIsLetGo)
{
    {
        BlockingClient stalled(kPort, {.receiveBuffer = kSmallWindow});
        ASSERT_TRUE(stalled.send(get("/site/large.bin") + get("/site/large.bin") + get("/site/wide/")));
        EXPECT_GT(waitUntilBuffersFill(stalled), 0u);
        expectOthersServed();
    }
    expectDescriptorsBack();
    expectOthersServed();
}

// The server opens a file once per request and serves the reply from that
// handle, so there is no moment between a test for the file and its opening
// to hit; what can happen is removal while the reply is on its way.
class FaultsRemovedFile : public FaultsTree {};

TEST_F(FaultsRemovedFile, TheReplyInFlightCompletesFromTheOpenFile)
{
    const std::string bytes = ts::offsetText(8 << 20);
    ts::writeFile(at("doomed.bin"), bytes);
    ts::setModified(at("doomed.bin"), kModified);

    BlockingClient client(kPort, {.receiveBuffer = kSmallWindow});
    ASSERT_TRUE(client.send(get("/site/doomed.bin")));
    ASSERT_TRUE(client.readAtLeast(1000));
    EXPECT_GT(waitUntilBuffersFill(client), 0u);
    ASSERT_EQ(::unlink(at("doomed.bin").c_str()), 0);

    EXPECT_EQ(replyTo(client), fileReply(bytes)) << "the reply did not complete from the open file";
    client.send(get("/site/doomed.bin"));
    EXPECT_EQ(replyTo(client), ts::plainNotFound());
    if (idle) {
        // The connection stays; the file's handle went with its reply.
        EXPECT_EQ(ts::descriptorsBackTo(*server, *idle + 1), *idle + 1);
    }
}

// A client that sends more than the server reads before it closes: the
// close then resets the connection, and whatever was held back unsent goes
// with it. Every reply must have left by then.
class FaultsUnreadRequest : public FaultsTree {};

TEST_F(FaultsUnreadRequest, TheReplyLeavesBeforeTheCloseWhateverItsBody)
{
    for (const char* name : {"empty.txt", "ten.txt"}) {
        ts::writeFile(at(name), name == std::string_view("ten.txt") ? "0123456789" : "");
        ts::setModified(at(name), kModified);
    }
    const std::string unread(70'000, 'x');
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {ts::request("GET", "/site/empty.txt", {}, "HTTP/1.0"),
         ts::fileHead({.version = "HTTP/1.0", .type = "text/plain", .lastModified = lastModified()})},
        {get("/site/empty.txt", "Connection: close\r\n"),
         ts::fileHead({.type = "text/plain", .lastModified = lastModified(), .connection = "close"})},
        {ts::request("GET", "/site/ten.txt", {}, "HTTP/1.0"),
         ts::fileHead({.version = "HTTP/1.0", .length = 10, .type = "text/plain", .lastModified = lastModified()})
             + "0123456789"},
    };
    for (const auto& c : cases) {
        BlockingClient client(kPort);
        ASSERT_TRUE(client.send(c.request + unread));
        EXPECT_EQ(ts::withDateNormalised(client.readUntilClose()).substr(0, c.reply.size()), c.reply) << c.request;
    }
}

} // namespace
