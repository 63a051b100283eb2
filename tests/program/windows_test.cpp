// What only the Windows program has to get right: its file system's device
// names, drives and separators, and arguments that arrive in UTF-16. These
// run when the program under test is the Windows build (SERVER_IS_WINDOWS).

#include "support/process.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::ServerProcess;
using testing_support::TemporaryDirectory;
using testing_support::TestClient;

// The port the program is expected to listen on by itself, since only a name is passed to it.
constexpr unsigned short kPort = 55123;
// The status line including its line end, so starts_with matches only an exact 404 status line.
constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\n";

// Binary mode writes the bytes unchanged, with no line-end translation; any missing parent
// directories are created first.
void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each call opens a fresh connection and asks the server to close after one reply, so requests
// never share a connection.
std::string get(std::string_view target)
{
    TestClient client(kPort);
    client.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    return client.readReply();
}

class WindowsProgram : public testing::Test {
protected:
    // A skipped test never starts a server, so TearDown finds server_ null. The tree holds a
    // file.txt both at the top and under docs with different bodies, so a reply's body shows which
    // one a target reached.
    void SetUp() override
    {
        if (!testing_support::programIsWindowsBuild()) {
            GTEST_SKIP() << "the program under test is not the Windows build";
        }
        writeFile(std::filesystem::path(tree_.path()) / "docs" / "file.txt", "in docs\n");
        writeFile(std::filesystem::path(tree_.path()) / "file.txt", "at the top\n");
    }

    // Stops whatever server start left running and expects the same status 2 that the program
    // tests check for SIGINT.
    void TearDown() override
    {
        if (server_) {
            server_->sendSignal(SIGINT);
            EXPECT_EQ(server_->waitForExit(), 2);
        }
    }

    // Replaces any earlier server_ without stopping it, so a caller that starts twice must stop
    // the first server itself, as the UTF-8 test does.
    void start(const std::string& name)
    {
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{name}, tree_.path());
        ASSERT_TRUE(server_->waitUntilListening(kPort));
    }

    TemporaryDirectory tree_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(WindowsProgram, DeviceNamesAreNeverOpened)
{
    start("site");
    // Reserved device names, bare, with an extension, in a subdirectory, with a trailing dot as a
    // directory, or with the $ form, must all give a plain 404 without Cache-Control, the reply
    // for a name that was not found.
    for (const char* target : {"/site/CON", "/site/nul.txt", "/site/docs/aux.js", "/site/COM1", "/site/lpt9.log",
                               "/site/CONOUT$", "/site/docs/con./file.txt"}) {
        const std::string reply = get(target);
        EXPECT_TRUE(reply.starts_with(kNotFound)) << target << "\n" << reply;
        EXPECT_EQ(reply.find("Cache-Control"), std::string::npos) << target;
    }
}

TEST_F(WindowsProgram, BackslashesSeparateAndDrivesAndSharesStayOut)
{
    start("site");
    // %5C decodes to a backslash, which acts as a separator here: docs\file.txt reaches the copy
    // under docs.
    EXPECT_TRUE(get("/site/docs%5Cfile.txt").ends_with("\r\n\r\nin docs\n"));
    // Drive letters, drive-relative names, leading backslashes, shares and .. across a backslash
    // must all be not found, so no target reaches outside the served tree.
    for (const char* target : {"/site/C:%5Cwindows%5Cwin.ini", "/site/c:/windows/win.ini", "/site/Z:file.txt",
                               "/site/%5Cfile.txt", "/site/%5C%5Clocalhost%5Cc$%5Cwindows%5Cwin.ini",
                               "/site/docs%5C..%5Cfile.txt", "/site/.%5CC:%5Cwindows%5Cwin.ini",
                               "/site/.%5C%5CC:file.txt"}) {
        EXPECT_TRUE(get(target).starts_with(kNotFound)) << target;
    }
}

TEST_F(WindowsProgram, ANameArrivesInUtf8AndIsCutAfter8192Units)
{
    // The name is passed as UTF-8 bytes and must match the same bytes percent-encoded in the
    // target.
    start("caf\xC3\xA9");
    EXPECT_TRUE(get("/caf%C3%A9/file.txt").ends_with("\r\n\r\nat the top\n"));
    // Stopped by hand so that the next start can take the port; TearDown then stops only the
    // second server.
    server_->sendSignal(SIGINT);
    EXPECT_EQ(server_->waitForExit(), 2);

    // An 8200-unit name is cut to its first 8192 units: the cut name serves the file and the full
    // name gets 404.
    start(std::string(8200, 'n'));
    EXPECT_TRUE(get("/" + std::string(8192, 'n') + "/file.txt").ends_with("\r\n\r\nat the top\n"));
    EXPECT_TRUE(get("/" + std::string(8200, 'n') + "/file.txt").starts_with(kNotFound));
}

} // namespace
