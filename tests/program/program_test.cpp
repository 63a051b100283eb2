// The built program, started as a user starts it.

#include "support/process.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

namespace {

using testing_support::ServerProcess;
using testing_support::TemporaryDirectory;
using testing_support::TestClient;

// The port every test here waits on; the program is never given it as an argument, only a name, so
// it must pick this port on its own.
constexpr unsigned short kPort = 55123;

TEST(Program, WithoutANameItPrintsUsageAndFails)
{
    TemporaryDirectory directory;
    // An empty argument list, given a fresh temporary directory.
    ServerProcess server({}, directory.path());
    EXPECT_EQ(server.waitForExit(), 2);
    EXPECT_EQ(server.standardOutput(), "");
    EXPECT_EQ(server.standardError(), "usage: server NAME\n");
}

TEST(Program, ASecondInstanceEndsSilentlyWhileTheFirstHoldsThePort)
{
    TemporaryDirectory directory;
    ServerProcess first({"site"}, directory.path());
    ASSERT_TRUE(first.waitUntilListening(kPort));

    // Started while the first instance still listens, the second must exit with status 0 and print
    // nothing, so failing to take the port counts as a quiet, successful end.
    ServerProcess second({"site"}, directory.path());
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_EQ(second.standardOutput(), "");
    EXPECT_EQ(second.standardError(), "");

    // SIGINT is how each test here stops a server, and the program answers it with status 2.
    first.sendSignal(SIGINT);
    EXPECT_EQ(first.waitForExit(), 2);
}

class ProgramInterrupt : public testing::TestWithParam<int> {};

TEST_P(ProgramInterrupt, EndsWithStatusTwoAndPrintsNothing)
{
    // With SERVER_LAUNCHER set the program runs behind a launcher that cannot forward SIGQUIT, so
    // only the SIGINT case runs there.
    if (GetParam() == SIGQUIT && std::getenv("SERVER_LAUNCHER") != nullptr) {
        GTEST_SKIP() << "a launcher passes on Ctrl+C as SIGINT but has no Ctrl+Break to pass SIGQUIT on as";
    }
    TemporaryDirectory directory;
    // The argument after the name must be ignored rather than stop the program from starting.
    ServerProcess server({"site", "ignored"}, directory.path());
    ASSERT_TRUE(server.waitUntilListening(kPort));

    TestClient client(kPort);
    // A request for a missing file shows that the server answers before the signal arrives; only
    // the first 22 characters, the status line, are compared.
    client.send("GET /site/missing HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.readReply().substr(0, 22), "HTTP/1.1 404 Not Found");

    server.sendSignal(GetParam());
    EXPECT_EQ(server.waitForExit(), 2);
    EXPECT_EQ(server.standardOutput(), "");
    EXPECT_EQ(server.standardError(), "");
}

// Runs the test once for each signal, and both must end the program the same way.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramInterrupt, testing::Values(SIGINT, SIGQUIT));

} // namespace
