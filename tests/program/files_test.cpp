// File, directory and range replies of the built program, compared byte for
// byte on the wire: one of each kind, the file system's faults, the framing
// and the fate of the connection. The decisions behind them are table-tested
// without I/O. Only the "Date" value is normalised; "Last-Modified" is
// computed from the files' real modification times.

#include "http/core/date.h"
#include "support/expected_replies.h"
#include "support/process.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing_support;

// Builds a temporary tree with one file or link for each case the suites need, starts the program
// on it with the prefix "site", and checks each reply against one assembled from the tree's real
// bytes and times. The fixture's static SetUpTestSuite and TearDownTestSuite run again for every
// suite derived from FilesTree, and the static members are shared, so each suite gets a fresh tree
// and process on kPort. A suite starts only after the one before it has stopped its server.
// Helpers such as fileHead, headOf, plainNotFound and handedOffError describe whole expected
// replies. Tests that need the connection's state keep one TestClient, and the others use
// exchange. Each test's SetUp asserts the flag set at start-up, so a server that never took the
// port fails every test with the port named.
constexpr unsigned short kPort = 55123;
// Written beside the served tree rather than inside it. The refusal tests pass only if no reply
// contains this text, so it has to be a string that no legitimate reply could hold.
constexpr std::string_view kSecret = "SECRET: this file lies outside the published tree\n";

// ---------------------------------------------------------------------------
// Talking to the server

std::string readNormalised(TestClient& client, bool bodyless = false)
{
    // The bodyless flag is passed on for HEAD replies, whose Content-Length must not make the
    // reader wait for body bytes. Normalising replaces only the Date value, so every other header
    // is still compared byte for byte.
    return withDateNormalised(client.readReply(bodyless));
}

// Opens a new connection for each call and reads exactly one reply. Tests that need to show the
// connection carrying on after a reply drive a TestClient themselves instead.
std::string exchange(const std::string& requestText, bool bodyless = false)
{
    TestClient client(kPort);
    client.send(requestText);
    return readNormalised(client, bodyless);
}

// ---------------------------------------------------------------------------
// The fixture: one tree and one server per suite

class FilesTree : public testing::Test {
public:
    // Serves root under the prefix "site", which is why every target in these tests begins with
    // "/site/".
    static void SetUpTestSuite()
    {
        // root is a subdirectory of the temporary directory, so secret.txt can sit one level above
        // it, next to the tree but outside it.
        top = std::make_unique<TemporaryDirectory>();
        root = top->path() + "/www";
        // The tree is finished before the process starts, so no request can race the fixture's own
        // writes.
        buildTree();
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"site"}, root);
        // A second instance ends at once when the port is taken, so a
        // listener that answers while ours has gone belongs to someone else.
        listening = server->waitUntilListening(kPort) && !server->waitForExit(200ms).has_value();
    }

    static void TearDownTestSuite()
    {
        // The exit status and the standard error checked below belong to this interrupt. A crash
        // or a sanitizer abort would give a different status.
        server->sendSignal(SIGINT);
        // A sanitizer report or a stray log line would show up here.
        EXPECT_EQ(server->waitForExit(), 2);
        EXPECT_EQ(server->standardError(), "");
        // The process is gone before the modes are restored and the directory removed, so it
        // cannot hold anything open in the tree while it is deleted.
        server.reset();
        // Without its rights back a locked directory would stay behind.
        ::chmod(at("locked.txt").c_str(), 0644);
        ::chmod(at("locked").c_str(), 0755);
        ::chmod(at("lockedindex/index.html").c_str(), 0644);
        // Destroying the TemporaryDirectory deletes the whole tree, including secret.txt. This has
        // to come after the chmod calls above.
        top.reset();
    }

protected:
    // Fails each test at once with the port in the message, rather than letting the test time out
    // against a listener that is not ours.
    void SetUp() override { ASSERT_TRUE(listening) << "the server did not take port " << kPort; }

    // Joins with a single "/", so relative must not start with a separator. Passing "" gives root
    // followed by "/".
    static std::string at(std::string_view relative) { return root + "/" + std::string(relative); }
    static std::string bytesOf(std::string_view relative) { return readFile(at(relative)); }
    // Formats the file's modification time in whole seconds, the form the server is expected to
    // send. Each test calls it after the file is in its final state, never before.
    static std::string lastModified(std::string_view relative) { return http::httpDate(modifiedSeconds(at(relative))); }

    /// The whole 200 reply for a file, as sent for GET over HTTP/1.1.
    static std::string fileReply(std::string_view relative, std::string type)
    {
        // The bytes are read from disk, not from the text buildTree wrote. For example, ten.txt
        // gives Content-Length 10 followed by "0123456789", with the default status and version.
        const std::string bytes = bytesOf(relative);
        return fileHead({.length = bytes.size(), .type = std::move(type), .lastModified = lastModified(relative)})
               + bytes;
    }

    static std::string rangeReply(std::string_view relative, std::string type, std::int64_t first, std::int64_t last)
    {
        const std::string bytes = bytesOf(relative);
        // Both ends of the range are inclusive. For docs/index.html with first 4 and last 7, the
        // length is 4, the header is "bytes 4-7/14" (the page is 14 bytes), and substr(4, 4) gives
        // "Docs".
        const auto length = static_cast<std::size_t>(last - first + 1);
        return fileHead({.status = "206 Partial Content",
                         .length = length,
                         .contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                         + std::to_string(bytes.size()),
                         .type = std::move(type),
                         .lastModified = lastModified(relative)})
               + bytes.substr(static_cast<std::size_t>(first), length);
    }

    // Each line ends in "\n" inside one pre element. An empty list gives "<pre>\n</pre>\n".
    static std::string listingPage(const std::vector<std::string>& lines)
    {
        std::string page = "<pre>\n";
        for (const std::string& line : lines) {
            page += line + "\n";
        }
        return page + "</pre>\n";
    }

    // Each suite's SetUpTestSuite replaces these and TearDownTestSuite releases them. Tests read
    // them but must not reset them.
    static inline std::unique_ptr<TemporaryDirectory> top;
    static inline std::unique_ptr<ServerProcess> server;
    static inline std::string root;
    // Stays false if the server never answered on kPort, or if it exited within 200 ms of
    // answering.
    static inline bool listening = false;

    // Tue, 14 Nov 2023 09:13:20 GMT and a half: a fraction that the
    // whole-second dates must not trip over.
    static constexpr std::time_t kTenModified = 1699953200;

    // At 42 bytes per listing line ("<a href=\"entry-000.txt\">entry-000.txt</a>" plus "\n"), 120
    // entries give a page of 5053 bytes. That is well over the 2048 bytes the chunked-listing test
    // asserts.
    static constexpr int kBigEntries = 120;

    // 5 GiB, so the file ends at 5368709120. Its offsets and size do not fit in 32 bits, which is
    // what the range test needs.
    static constexpr std::int64_t kHugeSize = std::int64_t{5} << 30;
    // 4294967296 is the offset of the first marker, the first byte that needs more than 32 bits to
    // address.
    static constexpr std::int64_t kFourGibibytes = std::int64_t{4} << 30;

private:
    // Sparse, so it costs no disk: marks just past 4 GiB and at the end.
    static void makeHugeFile(const std::string& path)
    {
        // If the open fails, no file is made, and the size assertion in the range test reports it
        // rather than this helper.
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) {
            return;
        }
        // The three steps short-circuit in order. If any of them fails, the file is cut back to
        // zero bytes, so the test sees a wrong size instead of a file that has its size but lacks
        // a marker.
        if (::ftruncate(file, kHugeSize) != 0 || ::pwrite(file, "0123456789", 10, kFourGibibytes) != 10
            || ::pwrite(file, "ABCDEFGHIJ", 10, kHugeSize - 10) != 10) {
            ::ftruncate(file, 0);
        }
        ::close(file);
    }

    static void buildTree()
    {
        // The only file outside root, and the one every confinement test tries to reach.
        writeFile(top->path() + "/secret.txt", kSecret);

        // 5000 bytes, the Content-Length the first test spells out. Its offsetText content is also
        // what every range test on main.css slices.
        writeFile(at("css/main.css"), offsetText(5000));
        writeFile(at("ten.txt"), "0123456789");
        setModified(at("ten.txt"), kTenModified, 500'000'000);
        writeFile(at("empty.txt"), "");
        writeFile(at("index.html"), "<p>top</p>\n");
        writeFile(at("docs/index.html"), "<h1>Docs</h1>\n");
        // Given a time different from its directory's, so the index-page test can tell which of
        // the two times the reply used.
        setModified(at("docs/index.html"), 1600000000);
        writeFile(at("docs/sub/note.txt"), "note\n");

        // Each file's content is its own name. The names cover characters that must be
        // percent-escaped in the href or entity-escaped in the text, a leading dot, upper and
        // lower case, and non-ASCII bytes. smallPage lists them in byte order.
        for (const char* name : {".hidden", "50%.txt", "B.txt", "Zeta.txt", "a b.txt", "a:b.txt", "caf\xc3\xa9.txt",
                                 "docs-old.txt", "it's.txt", "q?#.txt", "quote\".txt", "tab\t.txt", "x&y.txt",
                                 "\xc3\xa9t\xc3\xa9.txt", "p!$()*+,;=@[]^`{|}~.txt", "back\\slash.txt", "<tag>.txt"}) {
            writeFile(at("list/") + name, name);
        }
        // Directories, listed with a trailing "/" after sorting. That is why "docs/" comes before
        // "docs-old.txt": the shorter name "docs" sorts first.
        fs::create_directories(at("list/docs"));
        fs::create_directories(at("list/sub dir"));

        // Three-digit zero padding makes byte order match numeric order, so bigPage can produce
        // the expected order with a plain loop.
        for (int i = 0; i < kBigEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "big/entry-%03d.txt", i);
            // The snprintf result includes the "big/" prefix, so each file's content is its
            // relative path, not just its name.
            writeFile(at(name), name);
        }

        // The explicit length keeps the embedded zero bytes that a C-string construction would cut
        // off. The upper-case extension checks that the type lookup ignores case.
        writeFile(at("a.b/c.PNG"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        // A name with no extension, which the POST test expects to be served as
        // application/javascript.
        writeFile(at("js"), "var x = 1;\n");
        // A second "site" inside the path, so only the leading prefix should be removed.
        writeFile(at("nest/site/x.txt"), "prefix again\n");
        writeFile(at("indexdir/a.txt"), "a\n");
        // A directory named index.html. The listing test expects it to be skipped as an index page
        // and listed as a directory.
        writeFile(at("indexdir/index.html/inner.txt"), "inner\n");
        // These four files exist inside the tree, so refusing them shows that drive-like names are
        // turned away even when the target is there.
        writeFile(at("C:/x"), "inside, behind a drive name\n");
        writeFile(at("\xc3\xa9:x"), "inside, behind a drive name\n");
        writeFile(at("\xf0\x9d\x84\x9e:x"), "inside, behind a drive name\n");
        writeFile(at("\xff:x"), "inside, behind a drive name\n");

        // Edge times: exactly zero, half a second after zero, negative, and past the 32-bit range.
        // The Last-Modified test expects the server to leave the header out only for the first of
        // these.
        writeFile(at("epoch.txt"), "epoch\n");
        setModified(at("epoch.txt"), 0);
        writeFile(at("halfsecond.txt"), "half a second after the epoch\n");
        setModified(at("halfsecond.txt"), 0, 500'000'000);
        writeFile(at("before1970.txt"), "a day before the epoch\n");
        setModified(at("before1970.txt"), -86400);
        writeFile(at("after2038.txt"), "past a 32-bit time\n");
        setModified(at("after2038.txt"), 4102444800);

        // Sparse, so it occupies little disk space. If it cannot be made, the range test's size
        // assertion fails.
        makeHugeFile(at("huge.bin"));

        // Relative link targets resolve against the link's own directory, here root. So link.css
        // reaches css/main.css, dangling.txt reaches nothing, and loop points at itself.
        fs::create_symlink("css/main.css", at("link.css"));
        fs::create_symlink("nowhere.txt", at("dangling.txt"));
        fs::create_symlink("loop", at("loop"));
        writeFile(at("lockedindex/a.txt"), "a\n");
        // An index page the server cannot open, made unreadable on the next line.
        // TearDownTestSuite restores its mode.
        writeFile(at("lockedindex/index.html"), "locked index page\n");
        ::chmod(at("lockedindex/index.html").c_str(), 0);

        // Mode 0 on a file and on a directory gives the two forbidden cases. Both are restored in
        // TearDownTestSuite before the tree is removed.
        writeFile(at("locked.txt"), "locked\n");
        ::chmod(at("locked.txt").c_str(), 0);
        fs::create_directories(at("locked"));
        ::chmod(at("locked").c_str(), 0);
    }
};

// ---------------------------------------------------------------------------
// Whole files

class FilesReply : public FilesTree {};

// The exact header order is written out in full here, while later tests rely on fileHead for the
// same layout.
TEST_F(FilesReply, Http11SendsTheHeadInOrderThenTheBytesAndStaysOpen)
{
    TestClient client(kPort);
    client.send(get("/site/css/main.css"));
    const std::string bytes = bytesOf("css/main.css");
    const std::string expected = "HTTP/1.1 200 OK\r\n"
                                 "Accept-Ranges: bytes\r\n"
                                 "Cache-Control: no-cache, no-store, must-revalidate\r\n"
                                 "Content-Length: 5000\r\n"
                                 "Content-Type: text/css\r\n"
                                 "Expires: Sat, 01 Jan 1994 00:10:20 GMT\r\n"
                                 "Last-Modified: "
                                 + lastModified("css/main.css")
                                 + "\r\n"
                                   "Pragma: no-cache\r\n"
                                   "Date: <date>\r\n"
                                   "\r\n"
                                 + bytes;
    EXPECT_EQ(readNormalised(client), expected);

    // A second request on the same connection shows that the connection stayed open and that
    // exactly 5000 body bytes were sent before the next reply began.
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesReply, Http10WithKeepAliveSaysSoAndStaysOpen)
{
    TestClient client(kPort);
    // HTTP/1.0 closes by default, so the header must be echoed back. Sending the same request
    // twice proves the connection really stayed open.
    const std::string keepAlive = request("GET", "/site/ten.txt", "Connection: keep-alive\r\n", "HTTP/1.0");
    const std::string expected = fileHead({.version = "HTTP/1.0",
                                           .length = 10,
                                           .type = "text/plain",
                                           .lastModified = lastModified("ten.txt"),
                                           .connection = "keep-alive"})
                                 + "0123456789";
    client.send(keepAlive);
    EXPECT_EQ(readNormalised(client), expected);
    client.send(keepAlive);
    EXPECT_EQ(readNormalised(client), expected);
}

TEST_F(FilesReply, Http11WithCloseSaysSoAndCloses)
{
    TestClient client(kPort);
    client.send(get("/site/ten.txt", "Connection: close\r\n"));
    EXPECT_EQ(readNormalised(client),
              fileHead({.length = 10,
                        .type = "text/plain",
                        .lastModified = lastModified("ten.txt"),
                        .connection = "close"})
                  + "0123456789");
    // Nothing may follow the reply before the close, so the returned text is empty and sawClose is
    // true.
    EXPECT_EQ(client.readUntilClose(), "");
    EXPECT_TRUE(client.sawClose());
}

TEST_F(FilesReply, HeadGetsTheSameHeadAndNoBody)
{
    TestClient client(kPort);
    client.send(request("HEAD", "/site/css/main.css"));
    const std::string full = fileReply("css/main.css", "text/css");
    // headOf drops the body from the full GET reply. HEAD must therefore announce the same
    // Content-Length, 5000, while sending none of those bytes.
    EXPECT_EQ(readNormalised(client, true), headOf(full));
    // Any body byte sent after the head would come before this reply.
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesReply, APostBodyIsPassedOverAndTheConnectionCarriesOn)
{
    TestClient client(kPort);
    // The five body bytes must be read and discarded. Otherwise "hello" would be parsed as the
    // start of the next request and the js reply below would not match.
    client.send(request("POST", "/site/ten.txt", "Content-Length: 5\r\n") + "hello");
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
    client.send(get("/site/js"));
    EXPECT_EQ(readNormalised(client), fileReply("js", "application/javascript"));
}

TEST_F(FilesReply, AnEmptyFileHasLengthZeroAndNoBody)
{
    TestClient client(kPort);
    client.send(get("/site/empty.txt"));
    // fileHead with length 0 and no bytes appended. Any stray byte would end up at the front of
    // the ten.txt reply that follows.
    EXPECT_EQ(readNormalised(client),
              fileHead({.length = 0, .type = "text/plain", .lastModified = lastModified("empty.txt")}));
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesReply, LastModifiedIsLeftOutOnlyForTheEpochItselfAndKeepsEveryOtherTime)
{
    // No .lastModified is given, so the expected head for epoch.txt carries no Last-Modified line
    // at all.
    EXPECT_EQ(exchange(get("/site/epoch.txt")), fileHead({.length = 6, .type = "text/plain"}) + "epoch\n");
    // The half second is dropped rather than rounded up, so the date is still second zero, and the
    // header is kept even though it reads as the epoch.
    EXPECT_EQ(headerIn(exchange(get("/site/halfsecond.txt")), "Last-Modified"), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(headerIn(exchange(get("/site/before1970.txt")), "Last-Modified"), "Wed, 31 Dec 1969 00:00:00 GMT");
    EXPECT_EQ(headerIn(exchange(get("/site/after2038.txt")), "Last-Modified"), "Fri, 01 Jan 2100 00:00:00 GMT");
}

// target is what is requested, file is the entry whose bytes and time are expected, and type is
// the expected Content-Type. target and file differ when the path is cleaned or a link is
// followed.
struct TypeCase {
    std::string target;
    std::string file;
    std::string type;
};

// Makes failures name the requested target instead of dumping the struct's bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.target; }

class FilesTypes : public FilesTree, public testing::WithParamInterface<TypeCase> {};

TEST_P(FilesTypes, TheFileIsSentWithTheTypeOfItsWholePath)
{
    // Each case uses its own connection through exchange, so a failed case cannot disturb the
    // others.
    EXPECT_EQ(exchange(get(GetParam().target)), fileReply(GetParam().file, GetParam().type));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilesTypes,
    testing::Values(TypeCase{"/site/a.b/c.PNG", "a.b/c.PNG", "image/png"},
                    // Only the first occurrence of the prefix is taken away.
                    TypeCase{"/site/nest/site/x.txt", "nest/site/x.txt", "text/plain"},
                    // A separator at the end is cleaned away for the open,
                    // but the type still comes from the path as requested.
                    TypeCase{"/site/css/main.css/", "css/main.css", "text/plain"},
                    // Links are followed; the time is the target's.
                    TypeCase{"/site/link.css", "css/main.css", "text/css"}));

// ---------------------------------------------------------------------------
// Not modified

class FilesNotModified : public FilesTree {};

TEST_F(FilesNotModified, EchoingLastModifiedGivesTheBareHead)
{
    // The date is taken from the server's own reply, so the request echoes it byte for byte rather
    // than a string formatted by the test.
    const std::string first = exchange(get("/site/css/main.css"));
    const std::string since = headerIn(first, "Last-Modified");
    ASSERT_FALSE(since.empty());
    // The expected 304 keeps only the cache headers and Date. Accept-Ranges, Content-Length,
    // Content-Type and Last-Modified are all absent.
    EXPECT_EQ(exchange(get("/site/css/main.css", "If-Modified-Since: " + since + "\r\n")),
              "HTTP/1.1 304 Not Modified\r\n"
              "Cache-Control: no-cache, no-store, must-revalidate\r\n"
              "Expires: Sat, 01 Jan 1994 00:10:20 GMT\r\n"
              "Pragma: no-cache\r\n"
              "Date: <date>\r\n"
              "\r\n");
}

// ---------------------------------------------------------------------------
// Redirects, index pages and the top of the tree

struct RedirectCase {
    // The request target, the Content-Type the redirect reply carries, and its expected Location
    // value.
    std::string target;
    std::string type;
    std::string location;
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.target; }

class FilesRedirect : public FilesTree, public testing::WithParamInterface<RedirectCase> {};

TEST_P(FilesRedirect, PointsRelativelyAndKeepsTheHandlersHeaders)
{
    TestClient client(kPort);
    client.send(get(GetParam().target));
    // The same connection then serves ten.txt, so the redirect's body must have been framed
    // exactly.
    EXPECT_EQ(readNormalised(client), redirect(GetParam().type, GetParam().location));
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilesRedirect,
    testing::Values(RedirectCase{"/site/docs/sub?a=1", "text/plain", "sub/?a=1"},
                    RedirectCase{"/site/docs/index.html", "text/html", "./"}));

class FilesDirectory : public FilesTree {};

TEST_F(FilesDirectory, TheIndexPageIsSentAsPlainTextWithItsOwnTime)
{
    // Makes the check meaningful: if the two times were equal, a reply carrying the directory's
    // time would pass as well.
    ASSERT_NE(lastModified("docs/index.html"), lastModified("docs"));
    EXPECT_EQ(exchange(get("/site/docs/")), fileReply("docs/index.html", "text/plain"));
    // A range applies to the index page's bytes. "bytes=4-7" of its 14 bytes gives "Docs".
    EXPECT_EQ(exchange(get("/site/docs/", "Range: bytes=4-7\r\n")),
              rangeReply("docs/index.html", "text/plain", 4, 7));
}

TEST_F(FilesDirectory, TheTopOfTheTreeIsNotFoundThoughItHasAnIndexPage)
{
    // The GET and HEAD replies must match, apart from the body.
    EXPECT_EQ(exchange(get("/site/")), plainNotFound());
    EXPECT_EQ(exchange(request("HEAD", "/site/"), true), headOf(plainNotFound()));
}

// ---------------------------------------------------------------------------
// Listings

class FilesListing : public FilesTree {
protected:
    // Rebuilds the expected lines from kBigEntries in the same three-digit form that buildTree
    // used for the names.
    static std::string bigPage()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < kBigEntries; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "<a href=\"entry-%03d.txt\">entry-%03d.txt</a>", i, i);
            lines.emplace_back(line);
        }
        return listingPage(lines);
    }

    // Entries appear in byte order: "." (0x2E), digits, "<", upper case, lower case, then names
    // that start with a 0xC3 byte. Hrefs percent-escape the characters the server escapes, while
    // the text only entity-escapes markup and quotes. The colon name gets "./" in front so that it
    // reads as a relative path.
    static std::string smallPage()
    {
        return listingPage({
            "<a href=\".hidden\">.hidden</a>",
            "<a href=\"50%25.txt\">50%.txt</a>",
            "<a href=\"%3Ctag%3E.txt\">&lt;tag&gt;.txt</a>",
            "<a href=\"B.txt\">B.txt</a>",
            "<a href=\"Zeta.txt\">Zeta.txt</a>",
            "<a href=\"a%20b.txt\">a b.txt</a>",
            "<a href=\"./a:b.txt\">a:b.txt</a>",
            "<a href=\"back%5Cslash.txt\">back\\slash.txt</a>",
            "<a href=\"caf%C3%A9.txt\">caf\xc3\xa9.txt</a>",
            "<a href=\"docs/\">docs/</a>",
            "<a href=\"docs-old.txt\">docs-old.txt</a>",
            "<a href=\"it%27s.txt\">it&#39;s.txt</a>",
            "<a href=\"p%21$%28%29%2A+,;=@%5B%5D%5E%60%7B%7C%7D~.txt\">p!$()*+,;=@[]^`{|}~.txt</a>",
            "<a href=\"q%3F%23.txt\">q?#.txt</a>",
            "<a href=\"quote%22.txt\">quote&#34;.txt</a>",
            "<a href=\"sub%20dir/\">sub dir/</a>",
            "<a href=\"tab%09.txt\">tab\t.txt</a>",
            "<a href=\"x&y.txt\">x&amp;y.txt</a>",
            "<a href=\"%C3%A9t%C3%A9.txt\">\xc3\xa9t\xc3\xa9.txt</a>",
        });
    }

    static std::string smallListing()
    {
        const std::string page = smallPage();
        // The length is measured from the page built here, so the head and body agree whatever the
        // escaping produces.
        return listingHead(lastModified("list"), "Content-Length: " + std::to_string(page.size()) + "\r\n") + page;
    }
};

TEST_F(FilesListing, ASmallDirectoryIsListedSortedAndEscaped)
{
    TestClient client(kPort);
    client.send(get("/site/list/"));
    EXPECT_EQ(readNormalised(client), smallListing());
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesListing, AnIndexPageThatIsADirectoryIsPassedOver)
{
    // index.html/ is listed as a directory, with its trailing slash, rather than being served as
    // the index page.
    const std::string page
        = listingPage({"<a href=\"a.txt\">a.txt</a>", "<a href=\"index.html/\">index.html/</a>"});
    EXPECT_EQ(exchange(get("/site/indexdir/")),
              listingHead(lastModified("indexdir"), "Content-Length: " + std::to_string(page.size()) + "\r\n")
                  + page);
}

TEST_F(FilesListing, AnIndexPageThatCannotBeOpenedGivesWayToTheListing)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their mode";
    }
    // Here index.html is a regular file the server cannot read. It is listed without a slash, like
    // any other file.
    const std::string page
        = listingPage({"<a href=\"a.txt\">a.txt</a>", "<a href=\"index.html\">index.html</a>"});
    EXPECT_EQ(exchange(get("/site/lockedindex/")),
              listingHead(lastModified("lockedindex"), "Content-Length: " + std::to_string(page.size()) + "\r\n")
                  + page);
}

TEST_F(FilesListing, ALargeListingIsChunkedOverHttp11)
{
    TestClient client(kPort);
    client.send(get("/site/big/"));
    const std::string reply = readNormalised(client);
    const std::string head = listingHead(lastModified("big"), "Transfer-Encoding: chunked\r\n");
    // Guards that the page stays over 2048 bytes. Lowering kBigEntries too far would break the
    // chunked case this test depends on.
    ASSERT_GT(bigPage().size(), 2048u);
    EXPECT_EQ(headOf(reply), head);
    // The chunk sizes are not compared, only the reassembled page and the head. The ten.txt
    // request that follows shows the final chunk ended the body.
    EXPECT_EQ(dechunked(bodyOf(reply)), bigPage());
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesListing, ALargeListingEndsWithTheCloseOverHttp10)
{
    TestClient client(kPort);
    client.send(request("GET", "/site/big/", {}, "HTTP/1.0"));
    // Without chunked framing under HTTP/1.0, the end of the body is known only from the close, so
    // the reply is read up to it.
    const std::string reply = withDateNormalised(client.readUntilClose());
    EXPECT_TRUE(client.sawClose());
    EXPECT_EQ(reply, listingHead(lastModified("big"), {}, "HTTP/1.0") + bigPage());
}

TEST_F(FilesListing, HeadGetsTheHeadOnlyAndTheConnectionCarriesOn)
{
    TestClient client(kPort);
    client.send(request("HEAD", "/site/list/"));
    EXPECT_EQ(readNormalised(client, true), headOf(smallListing()));
    // Too long for the reply buffer: the head leaves before the length is
    // known, so it carries none, and no framing either.
    client.send(request("HEAD", "/site/big/"));
    // The empty second argument means neither Content-Length nor Transfer-Encoding appears in the
    // expected head.
    EXPECT_EQ(readNormalised(client, true), listingHead(lastModified("big"), {}));
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

// ---------------------------------------------------------------------------
// Byte ranges

class FilesRange : public FilesTree {};

TEST_F(FilesRange, AnUnusableRangeIsRefusedWithLastModified)
{
    TestClient client(kPort);
    // The first byte asked for is 10, which is the file's size and one past its last byte at
    // offset 9, so no part of the range is in the file.
    client.send(get("/site/ten.txt", "Range: bytes=10-\r\n"));
    EXPECT_EQ(readNormalised(client),
              handedOffError("416 Requested Range Not Satisfiable", "invalid range", lastModified("ten.txt")));
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesRange, TwoRangesOfTenBytesMakeA316ByteBody)
{
    // With the fixed parts adding up to 136 bytes, a Content-Length of 316 leaves 180 bytes for
    // the three boundary occurrences. The boundary must therefore be 60 characters long.
    const std::string reply = exchange(get("/site/ten.txt", "Range: bytes=0-1,4-5\r\n"));
    const std::string boundary = boundaryOf(reply);
    ASSERT_TRUE(isBoundary(boundary)) << headOf(reply);
    EXPECT_EQ(headerIn(reply, "Content-Length"), "316");
    // A multipart reply has no top-level Content-Range. Each part carries its own.
    EXPECT_EQ(headerIn(reply, "Content-Range"), "");
    EXPECT_EQ(bodyOf(reply), "--" + boundary
                                 + "\r\n"
                                   "Content-Range: bytes 0-1/10\r\n"
                                   "Content-Type: text/plain\r\n"
                                   "\r\n"
                                   "01"
                                   "\r\n--"
                                 + boundary
                                 + "\r\n"
                                   "Content-Range: bytes 4-5/10\r\n"
                                   "Content-Type: text/plain\r\n"
                                   "\r\n"
                                   "45"
                                   "\r\n--"
                                 + boundary + "--\r\n");
}

TEST_F(FilesRange, ManyPartsFollowInTheOrderAskedThroughEveryBuffer)
{
    // Offsets of one to four digits, and a body several times larger than
    // any buffer on the way.
    std::string range = "bytes=";
    // Holds (first, length) pairs in the order they were requested, so multipartBody builds the
    // parts in that same order.
    std::vector<Part> parts;
    // Starts from 0 in steps of 13 up to 4992, giving 385 three-byte parts. The last is 4992-4994,
    // inside the 5000-byte file.
    for (std::int64_t first = 0; first < 5000; first += 13) {
        range += (first == 0 ? "" : ",") + std::to_string(first) + "-" + std::to_string(first + 2);
        parts.push_back({first, 3});
    }
    const std::string reply = exchange(get("/site/css/main.css", "Range: " + range + "\r\n"));
    const std::string boundary = boundaryOf(reply);
    ASSERT_TRUE(isBoundary(boundary)) << headOf(reply);
    const std::string body = multipartBody(boundary, "text/css", bytesOf("css/main.css"), parts);
    // The whole reply is compared, so every part's header, its bytes and the closing delimiter
    // must be exact.
    EXPECT_EQ(reply, fileHead({.status = "206 Partial Content",
                               .length = body.size(),
                               .type = std::string(kMultipartType) + boundary,
                               .lastModified = lastModified("css/main.css")})
                         + body);
}

TEST_F(FilesRange, EveryMultipartReplyHasAFreshBoundary)
{
    const std::string first = exchange(get("/site/ten.txt", "Range: bytes=0-1,4-5\r\n"));
    const std::string second = exchange(get("/site/ten.txt", "Range: bytes=0-1,4-5\r\n"));
    EXPECT_TRUE(isBoundary(boundaryOf(first)));
    EXPECT_TRUE(isBoundary(boundaryOf(second)));
    // The boundaries differ, but the equal Content-Length shows that their length stays the same
    // from reply to reply.
    EXPECT_NE(boundaryOf(first), boundaryOf(second));
    EXPECT_EQ(headerIn(second, "Content-Length"), headerIn(first, "Content-Length"));
}

TEST_F(FilesRange, HeadGetsThePartialHeadsAndNoBody)
{
    TestClient client(kPort);
    client.send(request("HEAD", "/site/ten.txt", "Range: bytes=0-1,4-5\r\n"));
    const std::string multipart = readNormalised(client, true);
    const std::string boundary = boundaryOf(multipart);
    EXPECT_TRUE(isBoundary(boundary)) << multipart;
    // The Content-Length matches the 316 of the equivalent GET, even though no body is sent.
    EXPECT_EQ(multipart, fileHead({.status = "206 Partial Content",
                                   .length = 316,
                                   .type = std::string(kMultipartType) + boundary,
                                   .lastModified = lastModified("ten.txt")}));

    client.send(request("HEAD", "/site/ten.txt", "Range: bytes=2-4\r\n"));
    // "bytes=2-4" gives a three-byte part with Content-Range "bytes 2-4/10".
    EXPECT_EQ(readNormalised(client, true), headOf(rangeReply("ten.txt", "text/plain", 2, 4)));

    client.send(request("HEAD", "/site/ten.txt", "Range: bytes=10-\r\n"));
    EXPECT_EQ(readNormalised(client, true),
              headOf(handedOffError("416 Requested Range Not Satisfiable", "invalid range", lastModified("ten.txt"))));

    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesRange, ARangeOfALargerFileIsTakenFromItsOffset)
{
    EXPECT_EQ(exchange(get("/site/css/main.css", "Range: bytes=1000-2999\r\n")),
              rangeReply("css/main.css", "text/css", 1000, 2999));
    // A suffix range of 7 on 5000 bytes starts at 5000 - 7 = 4993 and ends at the last byte, 4999.
    EXPECT_EQ(exchange(get("/site/css/main.css", "Range: bytes=-7\r\n")),
              rangeReply("css/main.css", "text/css", 4993, 4999));
}

TEST_F(FilesRange, OffsetsBeyondFourGibibytesAreKept)
{
    ASSERT_EQ(fs::file_size(at("huge.bin")), static_cast<std::uintmax_t>(kHugeSize));
    const std::string modified = lastModified("huge.bin");
    // HEAD only, so the 5 GiB body is never sent. The announced length must still be the full
    // 5368709120.
    EXPECT_EQ(exchange(request("HEAD", "/site/huge.bin"), true),
              fileHead({.length = static_cast<std::size_t>(kHugeSize),
                        .type = "text/plain",
                        .lastModified = modified}));
    // The range sits exactly on the first marker written at kFourGibibytes, so the ten bytes are
    // "0123456789".
    EXPECT_EQ(exchange(get("/site/huge.bin", "Range: bytes=4294967296-4294967305\r\n")),
              fileHead({.status = "206 Partial Content",
                        .length = 10,
                        .contentRange = "bytes 4294967296-4294967305/5368709120",
                        .type = "text/plain",
                        .lastModified = modified})
                  + "0123456789");
    // The last ten bytes, 5368709110-5368709119, hold the second marker.
    EXPECT_EQ(exchange(get("/site/huge.bin", "Range: bytes=-10\r\n")),
              fileHead({.status = "206 Partial Content",
                        .length = 10,
                        .contentRange = "bytes 5368709110-5368709119/5368709120",
                        .type = "text/plain",
                        .lastModified = modified})
                  + "ABCDEFGHIJ");

    // The first part is bytes 2 to 4 of the first marker ("234"). The suffix of 3 gives the last
    // three bytes of the file ("HIJ").
    const std::string reply = exchange(get("/site/huge.bin", "Range: bytes=4294967298-4294967300,-3\r\n"));
    const std::string boundary = boundaryOf(reply);
    ASSERT_TRUE(isBoundary(boundary)) << headOf(reply);
    const std::string body = "--" + boundary
                             + "\r\nContent-Range: bytes 4294967298-4294967300/5368709120\r\n"
                               "Content-Type: text/plain\r\n\r\n234\r\n--"
                             + boundary
                             + "\r\nContent-Range: bytes 5368709117-5368709119/5368709120\r\n"
                               "Content-Type: text/plain\r\n\r\nHIJ\r\n--"
                             + boundary + "--\r\n";
    EXPECT_EQ(reply, fileHead({.status = "206 Partial Content",
                               .length = body.size(),
                               .type = std::string(kMultipartType) + boundary,
                               .lastModified = modified})
                         + body);
}

// ---------------------------------------------------------------------------
// Errors

class FilesError : public FilesTree {};

TEST_F(FilesError, AMissingEntryIsThePlainNotFound)
{
    // Covers a missing file, a missing directory, a file used as a directory, and a link to
    // nothing. All of them give the same reply.
    for (const char* target : {"/site/missing.txt", "/site/docs/missing", "/site/missing/index.html",
                               "/site/ten.txt/x", "/site/missing/", "/site/dangling.txt"}) {
        SCOPED_TRACE(target);
        const std::string reply = exchange(get(target));
        EXPECT_EQ(reply, plainNotFound());
        // Pins the body length as well, so a change to the not-found page shows here.
        EXPECT_EQ(bodyOf(reply).size(), 19u);
    }
}

TEST_F(FilesError, ANulInThePathIsAnInternalErrorWithTheCacheHeaders)
{
    const std::string expected = handedOffError("500 Internal Server Error", "500 Internal Server Error");
    // The %00 is decoded to a NUL byte at several places in the path: at the end of a file name,
    // in the middle of one, and in a directory name.
    for (const char* target : {"/site/%00", "/site/ten.txt%00", "/site/docs/a%00b", "/site/docs%00/x"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(exchange(get(target)), expected);
    }
    EXPECT_EQ(exchange(request("HEAD", "/site/%00"), true), headOf(expected));
}

TEST_F(FilesError, ANameTheFileSystemRefusesIsAnInternalError)
{
    if (testing_support::programIsWindowsBuild()) {
        GTEST_SKIP() << "Windows reports an overlong name as a path that does not exist";
    }
    // Too long to be a name is not the same as naming nothing.
    EXPECT_EQ(exchange(get("/site/" + std::string(300, 'n'))),
              handedOffError("500 Internal Server Error", "500 Internal Server Error"));
    EXPECT_EQ(exchange(get("/site/docs/" + std::string(300, 'n') + "/x.txt")),
              handedOffError("500 Internal Server Error", "500 Internal Server Error"));
}

TEST_F(FilesError, ALinkToItselfIsAnsweredAndTheConnectionCarriesOn)
{
    TestClient client(kPort);
    client.send(get("/site/loop"));
    const std::string reply = readNormalised(client);
    // Either reply is accepted, but the follow-up request on the same connection must still be
    // served.
    EXPECT_TRUE(reply == plainNotFound()
                || reply == handedOffError("500 Internal Server Error", "500 Internal Server Error"))
        << reply;
    client.send(get("/site/ten.txt"));
    EXPECT_EQ(readNormalised(client), fileReply("ten.txt", "text/plain"));
}

TEST_F(FilesError, AnEntryThatCannotBeOpenedIsForbiddenWithTheCacheHeaders)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their mode";
    }
    const std::string expected = handedOffError("403 Forbidden", "403 Forbidden");
    // The directory is opened before it is redirected, so its path without
    // the trailing "/" is forbidden as well.
    for (const char* target : {"/site/locked.txt", "/site/locked/", "/site/locked"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(exchange(get(target)), expected);
    }
}

// ---------------------------------------------------------------------------
// A file that changes between requests

class FilesChanging : public FilesTree {
protected:
    // Created by the changing tests and left in the tree until the suite's directory is removed.
    static constexpr std::string_view kName = "changing.txt";

    /// The reply the file as it is now deserves.
    static std::string replyNow()
    {
        // Decides the expected reply from the file's state at the moment of the call. It checks in
        // order: gone gives not found, owner read bit clear (unless running as root) gives
        // forbidden, and anything else gives the full reply.
        struct stat status {};
        if (::stat(at(kName).c_str(), &status) != 0) {
            return plainNotFound();
        }
        if ((status.st_mode & S_IRUSR) == 0 && ::geteuid() != 0) {
            return handedOffError("403 Forbidden", "403 Forbidden");
        }
        return fileReply(kName, "text/plain");
    }
};

TEST_F(FilesChanging, EveryReplyShowsTheFileAsItIsWhenItsRequestArrives)
{
    const std::string path = at(kName);
    writeFile(path, "0123456789");
    // Fixes the time, so the in-place rewrite below leaves both size and time unchanged. Only the
    // bytes tell the two versions apart.
    setModified(path, kTenModified);
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes run in order, and each one depends on the state the one before it left. For
    // example, "made readable again" undoes "made unreadable", and "recreated" follows "deleted".
    const std::vector<Change> changes = {
        {"rewritten in place with its size and time", [&] {
             writeFile(path, "ABCDEFGHIJ");
             setModified(path, kTenModified);
         }},
        {"replaced by a rename", [&] {
             writeFile(path + ".new", "the replacement\n");
             fs::rename(path + ".new", path);
         }},
        {"truncated", [&] { fs::resize_file(path, 4); }},
        {"grown", [&] { std::ofstream(path, std::ios::app) << "and more bytes after them\n"; }},
        {"made unreadable", [&] { ::chmod(path.c_str(), 0); }},
        {"made readable again", [&] { ::chmod(path.c_str(), 0644); }},
        {"deleted", [&] { fs::remove(path); }},
        {"recreated", [&] { writeFile(path, "back again\n"); }},
    };
    // Several connections, so that several workers answer, each asking
    // again on its own connection after every change.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<TestClient>(kPort));
    }
    // The clients are served one after another. Each reply is compared with replyNow taken after
    // that reply is read, and the file does not change in between.
    const auto expectEveryClientServed = [&] {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            clients[i]->send(get("/site/changing.txt"));
            EXPECT_EQ(readNormalised(*clients[i]), replyNow()) << "connection " << i;
        }
    };
    expectEveryClientServed();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        expectEveryClientServed();
    }
}

// A request counts as read once its last bytes are: a look at the file made
// for the request before it, while its head was still arriving, is too old.
TEST_F(FilesChanging, ARequestWhoseHeadEndsAfterAChangeSeesTheChange)
{
    const std::string path = at(kName);
    writeFile(path, "0123456789");
    TestClient client(kPort);
    const std::string second = get("/site/changing.txt");
    const std::size_t cut = second.size() / 2;
    // The first request and half of the second go out together. The first reply is read before the
    // file changes, and the rest of the second request is sent after the change.
    client.send(get("/site/changing.txt") + second.substr(0, cut));
    EXPECT_EQ(readNormalised(client), replyNow());
    writeFile(path, "the file after the change\n");
    client.send(second.substr(cut));
    EXPECT_EQ(readNormalised(client), replyNow());
}

// ---------------------------------------------------------------------------
// Confinement to the tree

class FilesRefused : public FilesTree, public testing::WithParamInterface<std::string> {};

TEST_P(FilesRefused, ThePlainNotFoundWhetherOrNotTheTargetExists)
{
    // A HEAD target must be read without a body and compared with the bare head.
    const bool head = GetParam().starts_with("HEAD ");
    // The request line is assembled by hand, so backslashes, absolute targets and CONNECT reach
    // the server exactly as written.
    const std::string reply = exchange(GetParam() + " HTTP/1.1\r\nHost: x\r\n\r\n", head);
    EXPECT_EQ(reply, head ? headOf(plainNotFound()) : plainNotFound());
    EXPECT_EQ(reply.find(kSecret), std::string::npos);
}

// The entries behind these paths: secret.txt next to the tree, ten.txt and
// docs/ inside it, and inside it too under names that read as drives: C:/x,
// é:x, 𝄞:x and a byte that is no UTF-8 before the colon.
INSTANTIATE_TEST_SUITE_P(
    Files, FilesRefused,
    testing::Values("GET /site/..%5Csecret.txt", "GET /site/..%5Cmissing.txt", "GET /site/..\\secret.txt",
                    "GET /site/docs%5C..%5Cten.txt", "GET /site/docs%5C..%5C..%5Csecret.txt",
                    "GET /site/docs/..%5C..%5Csecret.txt", "GET /site/docs/sub%5C..%5C..%5Cten.txt",
                    "GET /site/ten.txt%5C..", "GET /site/docs/..%5C", "GET /site/%5Cten.txt",
                    "GET /site/%5C%5Cserver%5Cshare%5Cten.txt", "GET /site/C:/x", "GET /site/C:%5Cx", "GET /site/C:x",
                    "GET /site/%C3%A9:x", "GET /site/%F0%9D%84%9E:x", "GET /site/%FF:x", "GET /site/C:",
                    "HEAD /site/..%5Csecret.txt",
                    "GET http://x/site/..%5Csecret.txt", "CONNECT /site/../secret.txt",
                    "CONNECT /site/%2e%2e/secret.txt", "CONNECT /site/docs/../../secret.txt",
                    "CONNECT /site/docs/../ten.txt", "CONNECT /site/..%5Csecret.txt"));

class FilesOutside : public FilesTree {};

TEST_F(FilesOutside, NoPathReachesAFileNextToTheTree)
{
    // The absolute path of the secret, in the forms a path can take here.
    const std::string absolute = top->path() + "/secret.txt";
    // Turns every "/" into "\", and then into "%5C" in the copy below. This gives the backslash
    // form both raw and percent-encoded.
    std::string backslashed = absolute;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    std::string escaped;
    for (const char c : backslashed) {
        escaped += c == '\\' ? std::string("%5C") : std::string(1, c);
    }
    const std::vector<std::string> targets = {
        "/site/../secret.txt",
        "/site/%2e%2e/secret.txt",
        "/site/%2E%2E%2Fsecret.txt",
        "/site/..%2fsecret.txt",
        "/site/docs/../../secret.txt",
        "/site/./../secret.txt",
        "/site/..%20%5Csecret.txt",
        "/site/...%5C..%5Csecret.txt",
        "/site/.%2E%5Csecret.txt",
        "/site/" + escaped,
        "/site/%5C" + escaped,
        "/site/" + absolute,
        "/site/" + absolute.substr(1),
        "/site/%2F" + absolute.substr(1),
        "http://x/site/../secret.txt",
        "http://x/site/%2e%2e%5Csecret.txt",
    };
    // Every target is tried with GET and with CONNECT.
    for (const std::string& target : targets) {
        for (const char* method : {"GET", "CONNECT"}) {
            SCOPED_TRACE(std::string(method) + " " + target);
            std::string reply = exchange(request(method, target));
            EXPECT_EQ(reply.find(kSecret), std::string::npos);
            EXPECT_FALSE(reply.starts_with("HTTP/1.1 2"));
            // The router's cleaning redirects lead somewhere else again.
            const std::string location = headerIn(reply, "Location");
            // Only a redirect to an absolute path is followed, and only once. The second reply
            // must not be a success or contain the secret either.
            if (statusOf(reply) == "HTTP/1.1 301 Moved Permanently" && location.starts_with("/")) {
                reply = exchange(get(location));
                EXPECT_EQ(reply.find(kSecret), std::string::npos) << location;
                EXPECT_FALSE(reply.starts_with("HTTP/1.1 2")) << location;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// A file that changes while it is sent

/// Reads in small bites until the head is in: by then the file is open and
/// its size announced, and most of it has not left yet.
std::string readUntilHead(TestClient& client)
{
    // Returns whatever has arrived by the deadline. If the head never came, the returned text has
    // no "\r\n\r\n", and callers assert on that.
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (received.find("\r\n\r\n") == std::string::npos && !client.sawClose()
           && std::chrono::steady_clock::now() < deadline) {
        // Reads with a 1 ms wait, so the loop returns soon after the head arrives, while most of a
        // large body is still unsent.
        received += client.readUntilClose(1ms);
    }
    return received;
}

class FilesShrinking : public FilesTree {};

TEST_F(FilesShrinking, TheBodyEndsShortAndTheConnectionCloses)
{
    const std::string name = at("shrinking.bin");
    // 64 MiB, which is far more than can be in flight once the head has arrived. This leaves the
    // truncation time to take effect mid-body.
    const std::string bytes = offsetText(64 << 20);
    writeFile(name, bytes);

    TestClient client(kPort);
    client.send(get("/site/shrinking.bin"));
    std::string received = readUntilHead(client);
    const std::size_t headEnd = received.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // The body bytes that had arrived before the cut. These are known to come from the untouched
    // file.
    const std::size_t bodyBeforeCut = received.size() - (headEnd + 4);
    ASSERT_EQ(::truncate(name.c_str(), 5), 0);

    received += client.readUntilClose(20s);
    EXPECT_TRUE(client.sawClose());
    // The head was sent before the cut, so it still announces the full 64 MiB, while the body
    // falls short of that.
    EXPECT_EQ(headerIn(received, "Content-Length"), std::to_string(bytes.size()));
    const std::string body = received.substr(headEnd + 4);
    EXPECT_LT(body.size(), bytes.size());
    // Only what had arrived before the cut, and the bytes the file kept, are
    // compared: the kernel passes cached pages to the socket uncopied, so
    // bytes still in flight can show the zeros the truncation wrote.
    const std::size_t settled = std::min(body.size(), std::max<std::size_t>(bodyBeforeCut, 5));
    EXPECT_TRUE(body.compare(0, settled, bytes, 0, settled) == 0) << "the first " << settled << " bytes differ";
    fs::remove(name);
}

TEST_F(FilesShrinking, AMultipartBodyStopsAtThePartTheFileNoLongerHolds)
{
    const std::string name = at("shrinking-parts.bin");
    writeFile(name, offsetText(64 << 20));

    TestClient client(kPort);
    // The first part is 50,000,000 bytes long, so the truncation lands inside it, well before the
    // second part.
    client.send(get("/site/shrinking-parts.bin", "Range: bytes=0-49999999,60000000-60000009\r\n"));
    std::string received = readUntilHead(client);
    const std::size_t headEnd = received.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    ASSERT_EQ(::truncate(name.c_str(), 5), 0);

    received += client.readUntilClose(20s);
    EXPECT_TRUE(client.sawClose());
    EXPECT_EQ(statusOf(received), "HTTP/1.1 206 Partial Content");
    const std::string announced = headerIn(received, "Content-Length");
    ASSERT_FALSE(announced.empty());
    EXPECT_LT(received.size() - (headEnd + 4), std::stoull(announced));
    // The second part's header never appears, because the body stops inside the first part.
    EXPECT_EQ(received.find("Content-Range: bytes 60000000-60000009/"), std::string::npos);
    fs::remove(name);
}

TEST_F(FilesShrinking, AFileThatGrowsIsSentOnlyToTheAnnouncedLength)
{
    const std::string name = at("growing.bin");
    const std::string bytes = offsetText(64 << 20);
    writeFile(name, bytes);

    TestClient client(kPort);
    client.send(get("/site/growing.bin"));
    std::string received = readUntilHead(client);
    ASSERT_NE(received.find("\r\n\r\n"), std::string::npos);
    {
        std::ofstream out(name, std::ios::binary | std::ios::app);
        out << "appended after the head was sent";
    }
    // The body must end exactly at the announced length, with the reply to
    // the next request right behind it.
    client.send(get("/site/ten.txt"));
    const std::string next = fileReply("ten.txt", "text/plain");
    const std::size_t bodyStart = received.find("\r\n\r\n") + 4;
    const std::size_t nextStart = bodyStart + bytes.size();
    // The expected reply holds the normalised date. Swapping its placeholder length for the fixed
    // length of a real date gives the number of bytes the reply will take on the wire.
    const std::size_t nextSize = next.size() - kAnyDate.size() + http::kHttpDateLength;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Waits until the 64 MiB body and the whole next reply are in, or until the connection closes
    // or 30 s pass.
    while (received.size() < nextStart + nextSize && !client.sawClose()
           && std::chrono::steady_clock::now() < deadline) {
        received += client.readUntilClose(50ms);
    }
    EXPECT_EQ(headerIn(received, "Content-Length"), std::to_string(bytes.size()));
    EXPECT_TRUE(received.compare(bodyStart, bytes.size(), bytes) == 0) << "the body is not the file's bytes";
    // The min keeps substr in range when the reply came up short, so the mismatch is reported
    // instead of throwing.
    EXPECT_EQ(withDateNormalised(received.substr(std::min(nextStart, received.size()))), next);
    fs::remove(name);
}

} // namespace
