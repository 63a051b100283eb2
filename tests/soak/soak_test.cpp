// Hundreds of clients at once against the built program, for a bounded time,
// mixing every kind of request it serves with clients that break the rules,
// give up half way or never read. Every reply that comes whole is compared
// byte for byte with the files it was made from. Afterwards the program must
// still run and be back at the descriptors and the memory it held when idle.
//
// SOAK_SECONDS sets how long the load lasts (default 15), SOAK_CLIENTS how
// many clients run at once (default 300), SOAK_SEED the first client's seed.

#include "http/core/date.h"
#include "support/blocking_client.h"
#include "support/expected_replies.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;
using ts::BlockingClient;
using ts::request;
using ts::ServerProcess;
using ts::TemporaryDirectory;

constexpr unsigned short kPort = 55123;
// Every entry gets this time, so every expected head is known in advance.
constexpr std::time_t kModified = 1700000000;
constexpr std::size_t kLargeSize = 16 << 20;
// Lines past this make the listing of big/ longer than the reply buffer,
// so it goes out chunked.
constexpr int kBigEntries = 120;
// Names this long, of characters the listing escapes, give wide/ a listing
// of megabytes: more than the socket buffers hold, so a client that leaves
// finds the server still writing.
constexpr int kWideEntries = 4000;
constexpr std::size_t kWideNameLength = 240;
constexpr std::size_t kHeadBudget = 1'048'576 + 4'096;

std::size_t settingFromEnvironment(const char* name, std::size_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && std::atoll(text) > 0 ? static_cast<std::size_t>(std::atoll(text)) : fallback;
}

// A text and a reply compared, the text given piece by piece so that the
// bytes of a file are compared where they lie rather than joined first:
// replies run to megabytes, and hundreds of clients compare at once. Where
// the two part is shown briefly.
class Comparison {
public:
    /// `replyMayStopEarly`: the reply is whatever came before its client
    /// left, so any beginning of the text will do.
    explicit Comparison(std::string_view reply, bool replyMayStopEarly = false)
        : reply_(reply), replyMayStopEarly_(replyMayStopEarly)
    {
    }

    void operator()(std::string_view piece)
    {
        const std::size_t at = expectedSize_;
        expectedSize_ += piece.size();
        if (partAt_) {
            expectedThere_ += piece.substr(0, kShown - std::min(kShown, expectedThere_.size()));
            return;
        }
        const std::string_view got = reply_.substr(std::min(at, reply_.size()), piece.size());
        const std::size_t same = std::mismatch(got.begin(), got.end(), piece.begin()).first - got.begin();
        if (same < got.size() || (got.size() < piece.size() && !replyMayStopEarly_)) {
            partAt_ = at + same;
            expectedThere_ = piece.substr(same, kShown);
        }
    }

    /// Where the reply parts from the text; empty when it does not.
    std::string mismatch() const
    {
        if (!partAt_ && reply_.size() <= expectedSize_) {
            return {};
        }
        const std::size_t at = partAt_.value_or(expectedSize_);
        return "expected " + std::to_string(expectedSize_) + " bytes, got " + std::to_string(reply_.size())
               + "; from byte " + std::to_string(at) + " expected \"" + shown(expectedThere_) + "\" got \""
               + shown(reply_.substr(std::min(at, reply_.size()), kShown)) + "\"";
    }

private:
    static constexpr std::size_t kShown = 48;

    static std::string shown(std::string_view text)
    {
        std::string out;
        for (const char c : text) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
        return out;
    }

    std::string_view reply_;
    bool replyMayStopEarly_;
    std::size_t expectedSize_ = 0;
    std::optional<std::size_t> partAt_;
    std::string expectedThere_;
};

std::string mismatch(std::string_view expected, std::string_view reply)
{
    Comparison comparison(reply);
    comparison(expected);
    return comparison.mismatch();
}

// ---------------------------------------------------------------------------
// The published tree

struct ServedFile {
    std::string url;  ///< after "/site/"
    std::string path; ///< under the tree
    std::string type;
    std::string bytes;
};

class Tree {
public:
    Tree() : root_(top_.path() + "/www")
    {
        files_ = {
            {"ten.txt", "ten.txt", "text/plain", "0123456789"},
            {"empty.txt", "empty.txt", "text/plain", ""},
            {"style.css", "style.css", "text/css", ts::offsetText(5000)},
            // Past the size from which large transmissions are corked.
            {"app.js", "app.js", "application/javascript", ts::offsetText(70'000)},
            {"image.png", "image.png", "image/png", ts::binaryPattern(300'000)},
            // The index page goes out for its directory's URL, as plain text.
            {"docs/", "docs/index.html", "text/plain", "<h1>Docs</h1>\n"},
        };
        large_ = {"large.bin", "large.bin", "text/plain", ts::offsetText(kLargeSize)};
        for (const ServedFile& file : files_) {
            ts::writeFile(at(file.path), file.bytes);
        }
        ts::writeFile(at(large_.path), large_.bytes);
        ts::writeFile(at("docs/note.txt"), "note\n");

        std::vector<std::string> lines;
        for (int i = 0; i < kBigEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "entry-%03d.txt", i);
            ts::writeFile(at("big/") + name, name);
            lines.push_back("<a href=\"" + std::string(name) + "\">" + name + "</a>");
        }
        bigPage_ = ts::listingPage(lines);

        lines.clear();
        for (int i = 0; i < kWideEntries; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%05d", i);
            const std::string name = number + std::string(kWideNameLength, '&');
            ts::writeFile(at("wide/") + name, "");
            lines.push_back("<a href=\"" + name + "\">" + number + amps(kWideNameLength) + "</a>");
        }
        widePage_ = ts::listingPage(lines);

        for (const char* path : {"ten.txt", "empty.txt", "style.css", "app.js", "image.png", "large.bin",
                                 "docs/index.html", "docs/note.txt", "docs", "big", "wide"}) {
            ts::setModified(at(path), kModified);
        }
    }

    const std::string& root() const { return root_; }
    const std::vector<ServedFile>& files() const { return files_; }
    const ServedFile& file(std::string_view url) const
    {
        return *std::find_if(files_.begin(), files_.end(), [url](const ServedFile& f) { return f.url == url; });
    }
    const ServedFile& large() const { return large_; }
    const std::string& bigPage() const { return bigPage_; }
    const std::string& widePage() const { return widePage_; }
    static std::string lastModified() { return http::httpDate(kModified); }

private:
    std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }
    static std::string amps(std::size_t count)
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += "&amp;";
        }
        return text;
    }

    TemporaryDirectory top_;
    std::string root_;
    std::vector<ServedFile> files_;
    ServedFile large_;
    std::string bigPage_;
    std::string widePage_;
};

std::string fileReply(const ServedFile& file, std::string_view version = "HTTP/1.1",
                      std::string_view connection = {})
{
    return ts::fileHead({.version = version,
                         .length = file.bytes.size(),
                         .type = file.type,
                         .lastModified = Tree::lastModified(),
                         .connection = connection})
           + file.bytes;
}

std::string rangeReply(const ServedFile& file, std::size_t first, std::size_t last)
{
    return ts::fileHead({.status = "206 Partial Content",
                         .length = last - first + 1,
                         .contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                         + std::to_string(file.bytes.size()),
                         .type = file.type,
                         .lastModified = Tree::lastModified()})
           + file.bytes.substr(first, last - first + 1);
}

/// Where a multipart reply, its date normalised, parts from the one expected.
std::string multipartMismatch(const ServedFile& file, const std::vector<ts::Part>& parts, std::string_view reply,
                              bool replyMayStopEarly = false)
{
    const std::string boundary = ts::boundaryOf(reply);
    if (!ts::isBoundary(boundary)) {
        return "no multipart boundary in " + ts::headOf(reply);
    }
    std::size_t length = 0;
    ts::forEachMultipartPiece(boundary, file.type, file.bytes, parts,
                              [&length](std::string_view piece) { length += piece.size(); });
    Comparison comparison(reply, replyMayStopEarly);
    comparison(ts::fileHead({.status = "206 Partial Content",
                             .length = length,
                             .type = std::string(ts::kMultipartType) + boundary,
                             .lastModified = Tree::lastModified()}));
    ts::forEachMultipartPiece(boundary, file.type, file.bytes, parts, std::ref(comparison));
    return comparison.mismatch();
}

// ---------------------------------------------------------------------------
// Clients

struct Failure {
    std::string scenario;
    std::string what;
};

class Failures {
public:
    void add(std::string_view scenario, std::string what)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        if (kept_.size() < kKept) {
            kept_.push_back({std::string(scenario), std::move(what)});
        }
    }
    std::size_t count() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    std::vector<Failure> kept() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return kept_;
    }

private:
    static constexpr std::size_t kKept = 20;
    mutable std::mutex mutex_;
    std::vector<Failure> kept_;
    std::size_t count_ = 0;
};

/// One client thread's dice and tallies.
class Session {
public:
    Session(const Tree& tree, Failures& failures, std::uint64_t seed) : tree(tree), failures_(failures), random_(seed)
    {
    }

    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }
    std::size_t between(std::size_t low, std::size_t high)
    {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }
    bool oneIn(std::size_t n) { return below(n) == 0; }

    void count(std::string_view kind) { ++counts[std::string(kind)]; }
    void fail(std::string_view scenario, std::string what) { failures_.add(scenario, std::move(what)); }

    const Tree& tree;
    std::map<std::string, std::uint64_t> counts;

private:
    Failures& failures_;
    std::mt19937_64 random_;
};

/// One request and what its reply must be.
struct Exchange {
    std::string kind;
    std::string request;
    /// What is wrong with the whole reply; empty when nothing is.
    std::function<std::string(std::string reply)> check;
    bool bodyless = false;       ///< a HEAD request
    bool endsConnection = false; ///< the server closes after this reply
};

Exchange exact(std::string kind, std::string requestText, std::string expected, bool bodyless = false,
               bool endsConnection = false)
{
    return {std::move(kind), std::move(requestText),
            [expected = std::move(expected)](std::string reply) {
                return mismatch(expected, ts::withDateNormalised(std::move(reply)));
            },
            bodyless, endsConnection};
}

const ServedFile& anyFile(Session& s) { return s.tree.files()[s.below(s.tree.files().size())]; }

// Files long enough to take ranges from.
const ServedFile& rangedFile(Session& s)
{
    switch (s.below(3)) {
    case 0:
        return s.tree.file("app.js");
    case 1:
        return s.tree.file("image.png");
    default:
        return s.tree.large();
    }
}

// Kept-alive exchanges: the connection carries on after each.

Exchange getFile(Session& s)
{
    const ServedFile& file = anyFile(s);
    return exact("GET file", request("GET", "/site/" + file.url), fileReply(file));
}

Exchange headFile(Session& s)
{
    const ServedFile& file = anyFile(s);
    return exact("HEAD file", request("HEAD", "/site/" + file.url), ts::headOf(fileReply(file)), true);
}

Exchange getRange(Session& s)
{
    const ServedFile& file = rangedFile(s);
    const std::size_t size = file.bytes.size();
    if (s.oneIn(4)) {
        const std::size_t suffix = s.between(1, 100'000);
        return exact("GET range", request("GET", "/site/" + file.url, "Range: bytes=-" + std::to_string(suffix) + "\r\n"),
                     rangeReply(file, size - std::min(suffix, size), size - 1));
    }
    const std::size_t first = s.below(size);
    const std::size_t last = std::min(size - 1, first + s.below(200'000));
    return exact("GET range",
                 request("GET", "/site/" + file.url,
                         "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last) + "\r\n"),
                 rangeReply(file, first, last));
}

Exchange getParts(Session& s)
{
    const ServedFile& file = rangedFile(s);
    const std::size_t size = file.bytes.size();
    std::vector<ts::Part> parts(s.between(2, 5));
    std::string range = "bytes=";
    for (ts::Part& part : parts) {
        // Small enough together not to add up to the whole file, which would
        // be sent whole instead.
        part.length = static_cast<std::int64_t>(s.between(1, size / 8));
        part.first = static_cast<std::int64_t>(s.below(size - static_cast<std::size_t>(part.length) + 1));
        range += (&part == parts.data() ? "" : ",") + std::to_string(part.first) + "-"
                 + std::to_string(part.first + part.length - 1);
    }
    return {"GET parts", request("GET", "/site/" + file.url, "Range: " + range + "\r\n"),
            [&file, parts](std::string reply) {
                return multipartMismatch(file, parts, ts::withDateNormalised(std::move(reply)));
            }};
}

Exchange getSince(Session& s)
{
    const ServedFile& file = anyFile(s);
    const auto shift = static_cast<std::int64_t>(s.below(1'000'000));
    if (s.oneIn(2)) {
        return exact("GET since (304)",
                     request("GET", "/site/" + file.url, "If-Modified-Since: " + http::httpDate(kModified + shift) + "\r\n"),
                     ts::notModified());
    }
    return exact("GET since (200)",
                 request("GET", "/site/" + file.url,
                         "If-Modified-Since: " + http::httpDate(kModified - 1 - shift) + "\r\n"),
                 fileReply(file));
}

Exchange getListing(Session& s)
{
    if (s.oneIn(4)) {
        return exact("GET listing since (304)",
                     request("GET", "/site/big/", "If-Modified-Since: " + Tree::lastModified() + "\r\n"),
                     ts::notModified());
    }
    return {"GET listing (chunked)", request("GET", "/site/big/"), [&tree = s.tree](std::string reply) {
                const std::string head = ts::listingHead(Tree::lastModified(), "Transfer-Encoding: chunked\r\n");
                if (std::string wrong = mismatch(head, ts::withDateNormalised(ts::headOf(reply))); !wrong.empty()) {
                    return "head: " + wrong;
                }
                const std::optional<std::string> page = ts::dechunked(ts::bodyOf(reply));
                return page ? mismatch(tree.bigPage(), *page) : std::string("broken chunked framing");
            }};
}

Exchange getElsewhere(Session& s)
{
    switch (s.below(3)) {
    case 0:
        return exact("GET missing", request("GET", "/site/missing.txt"), ts::plainNotFound());
    case 1:
        return exact("GET outside", request("GET", "/elsewhere/ten.txt"), ts::plainNotFound());
    default:
        return exact("GET redirect", request("GET", "/site/docs"), ts::redirect("text/plain", "docs/"));
    }
}

std::string chunkedBody(Session& s)
{
    std::string body;
    for (std::size_t chunks = s.between(1, 4); chunks > 0; --chunks) {
        const std::size_t size = s.between(1, 3000);
        char line[16];
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        body += line + std::string(size, 'c') + "\r\n";
    }
    return body + "0\r\n\r\n";
}

Exchange postChunked(Session& s)
{
    const ServedFile& file = anyFile(s);
    return exact("POST chunked body",
                 request("POST", "/site/" + file.url, "Transfer-Encoding: chunked\r\n") + chunkedBody(s),
                 fileReply(file));
}

using Pick = Exchange (*)(Session&);
constexpr Pick kKeptAlive[] = {getFile, getFile, headFile, getRange, getParts, getSince, getListing, getElsewhere,
                               postChunked};

// Exchanges after which the server closes.

Exchange getAndClose(Session& s)
{
    const ServedFile& file = anyFile(s);
    if (s.oneIn(2)) {
        return exact("GET, Connection: close", request("GET", "/site/" + file.url, "Connection: close\r\n"),
                     fileReply(file, "HTTP/1.1", "close"), false, true);
    }
    return exact("GET over HTTP/1.0", request("GET", "/site/" + file.url, {}, "HTTP/1.0"),
                 fileReply(file, "HTTP/1.0"), false, true);
}

Exchange getListingHttp10(Session& s)
{
    return exact("GET listing over HTTP/1.0", request("GET", "/site/big/", {}, "HTTP/1.0"),
                 ts::listingHead(Tree::lastModified(), {}, "HTTP/1.0") + s.tree.bigPage(), false, true);
}

struct Malformed {
    std::string_view head;
    std::string_view reason; ///< after "400 Bad Request", if any
};

constexpr Malformed kMalformed[] = {
    {"GARBAGE\r\n\r\n", ""},
    {"GET /site/ten.txt\r\nHost: x\r\n\r\n", ""},
    {"GET  /site/ten.txt HTTP/1.1\r\nHost: x\r\n\r\n", ""},
    {"GET /site/ten.txt HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", ""},
    {"GET /site/ten.txt HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", ""},
    {"GET /site/ten.txt HTTP/1.1\r\n\r\n", ": missing required Host header"},
    {"GET /site/ten.txt HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", ": too many Host headers"},
    {"GET /site/ten.txt HTTP/2.0\r\nHost: x\r\n\r\n", ": unsupported protocol version"},
    {"GET /site/ten.txt HTTP/1.1\r\nHost: x\r\nBad Name: v\r\n\r\n", ": invalid header name"},
    {"GET /site/ten.txt HTTP/1.1\r\nHost: x\r\nX: a\x01z\r\n\r\n", ": invalid header value"},
};

Exchange malformed(Session& s)
{
    const Malformed& c = kMalformed[s.below(std::size(kMalformed))];
    return exact("malformed head", std::string(c.head), std::string(ts::kBadRequest) + std::string(c.reason), false,
                 true);
}

// A body the server will not take: the reply says it closes.
Exchange bodyDeclaredTooLarge(Session& s)
{
    return exact("POST body declared too large, none sent",
                 request("POST", "/site/ten.txt", "Content-Length: 262144\r\n"),
                 fileReply(s.tree.file("ten.txt"), "HTTP/1.1", "close"), false, true);
}

// As above, with bytes of the body the server never reads.
Exchange bodyTooLargeToRead(Session& s)
{
    const std::string expected = fileReply(s.tree.file("ten.txt"), "HTTP/1.1", "close");
    if (s.oneIn(2)) {
        return exact("POST body declared too large, part sent",
                     request("POST", "/site/ten.txt", "Content-Length: 1000000\r\n") + std::string(65'536, 'b'),
                     expected, false, true);
    }
    std::string body;
    for (int i = 0; i < 19; ++i) {
        body += "4000\r\n" + std::string(0x4000, 'b') + "\r\n";
    }
    return exact("POST chunked body too large",
                 request("POST", "/site/ten.txt", "Transfer-Encoding: chunked\r\n") + body + "0\r\n\r\n", expected,
                 false, true);
}

// Closing with bytes unread makes the system reset the connection and drop
// whatever it still holds to send. Only a client that has read every
// earlier reply may end its connection that way.
constexpr Pick kClosingCleanly[] = {getAndClose, getListingHttp10, bodyDeclaredTooLarge};
constexpr Pick kClosingWithBytesUnread[] = {malformed, bodyTooLargeToRead};

Exchange anyKeptAlive(Session& s) { return kKeptAlive[s.below(std::size(kKeptAlive))](s); }

Exchange anyClosing(Session& s, bool earlierRepliesRead)
{
    const std::size_t clean = std::size(kClosingCleanly);
    const std::size_t pick = s.below(clean + (earlierRepliesRead ? std::size(kClosingWithBytesUnread) : 0));
    return pick < clean ? kClosingCleanly[pick](s) : kClosingWithBytesUnread[pick - clean](s);
}

std::vector<Exchange> someExchanges(Session& s, std::size_t low, std::size_t high, std::size_t closeOneIn,
                                    bool pipelined)
{
    std::vector<Exchange> exchanges;
    for (std::size_t n = s.between(low, high); n > 0; --n) {
        exchanges.push_back(anyKeptAlive(s));
    }
    if (s.oneIn(closeOneIn)) {
        exchanges.push_back(anyClosing(s, !pipelined));
    }
    return exchanges;
}

bool connect(Session& s, std::string_view scenario, BlockingClient& client)
{
    if (!client.connected()) {
        s.fail(scenario, "could not connect");
    }
    return client.connected();
}

bool readAndCheck(Session& s, std::string_view scenario, BlockingClient& client, const Exchange& exchange)
{
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> reply = client.readReply(exchange.bodyless);
    if (!reply) {
        // How long it waited and how far the reply got tell a stalled
        // server from a slow share of the machine.
        const auto waited
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        s.fail(scenario, exchange.kind + ": no whole reply (" + (client.timedOut() ? "timed out" : "connection ended")
                             + " after " + std::to_string(waited.count()) + " ms with " + std::to_string(client.held())
                             + " bytes)");
        return false;
    }
    if (std::string wrong = exchange.check(std::move(*reply)); !wrong.empty()) {
        s.fail(scenario, exchange.kind + ": " + wrong);
        return false;
    }
    s.count(exchange.kind);
    return true;
}

// After the last reply the connection must end with nothing more on it, or
// carry on when the server was not told to close.
void checkEnding(Session& s, std::string_view scenario, BlockingClient& client, const Exchange& last)
{
    if (!last.endsConnection) {
        return;
    }
    const std::string extra = client.readUntilClose();
    if (!extra.empty() || !(client.sawEnd() || client.sawReset())) {
        s.fail(scenario, last.kind + ": the connection did not end after the reply (" + std::to_string(extra.size())
                             + " more bytes)");
    }
}

void inTurn(Session& s)
{
    constexpr std::string_view scenario = "requests in turn";
    const std::vector<Exchange> exchanges = someExchanges(s, 1, 5, 2, false);
    BlockingClient client(kPort);
    if (!connect(s, scenario, client)) {
        return;
    }
    for (const Exchange& exchange : exchanges) {
        if (!client.send(exchange.request) || !readAndCheck(s, scenario, client, exchange)) {
            return;
        }
    }
    checkEnding(s, scenario, client, exchanges.back());
}

void pipelined(Session& s)
{
    constexpr std::string_view scenario = "pipelined requests";
    const std::vector<Exchange> exchanges = someExchanges(s, 2, 8, 3, true);
    std::string all;
    for (const Exchange& exchange : exchanges) {
        all += exchange.request;
    }
    BlockingClient client(kPort);
    if (!connect(s, scenario, client) || !client.send(all)) {
        return;
    }
    for (const Exchange& exchange : exchanges) {
        if (!readAndCheck(s, scenario, client, exchange)) {
            return;
        }
    }
    checkEnding(s, scenario, client, exchanges.back());
}

// The whole budget for a head without its end, as one endless field or as
// many short ones. Not a byte more: bytes the server never reads would make
// its close reset the connection, and the reply could be lost before this
// client, one of hundreds, gets to read it.
const std::string& oversizedHead(bool oneLine)
{
    static const std::string start = "GET /site/ten.txt HTTP/1.1\r\nHost: x\r\n";
    static const std::string longLine = start + "X-Filler: " + std::string(kHeadBudget - start.size() - 10, 'v');
    static const std::string manyLines = [] {
        std::string head = start;
        char line[32];
        for (int i = 0; head.size() < kHeadBudget; ++i) {
            std::snprintf(line, sizeof line, "X-Filler-%06d: ", i);
            head += line + std::string(80, 'v') + "\r\n";
        }
        head.resize(kHeadBudget);
        return head;
    }();
    return oneLine ? longLine : manyLines;
}

void headTooLarge(Session& s)
{
    constexpr std::string_view scenario = "oversized head";
    BlockingClient client(kPort);
    if (!connect(s, scenario, client)) {
        return;
    }
    // A server under load reads a few kilobytes a turn, so a megabyte can
    // take it many seconds, and the wait for the 431 starts only once it has
    // them.
    if (!client.send(oversizedHead(s.oneIn(2))) || !client.waitUntilDelivered()) {
        s.fail(scenario, "the server did not take the head's budget");
        return;
    }
    const std::string reply = client.readUntilClose();
    if (std::string wrong = mismatch(ts::kHeadTooLarge, reply); !wrong.empty()) {
        s.fail(scenario, wrong + (client.sawReset() ? " (reset)" : client.timedOut() ? " (timed out)" : " (ended)"));
    } else if (!client.sawEnd() && !client.sawReset()) {
        s.fail(scenario, "the connection stayed open after 431");
    } else {
        s.count("oversized head (431)");
    }
}

void cutHead(Session& s)
{
    constexpr std::string_view scenario = "head cut off";
    BlockingClient client(kPort);
    if (!connect(s, scenario, client)) {
        return;
    }
    client.send(s.oneIn(2) ? "GET /site/ten.txt HTTP/1.1\r\nHost: x\r\n" : "GET /site/te");
    client.shutdownSend();
    const std::string reply = client.readUntilClose();
    if (std::string wrong = mismatch(ts::kBadRequest, reply); !wrong.empty()) {
        s.fail(scenario, wrong);
    } else {
        s.count("head cut off (400)");
    }
}

// Reads the head and some of the body, checks what came, and leaves.
void vanishAfter(Session& s, std::string_view scenario, std::string_view kind, const std::string& requestText,
                 const std::function<std::string(std::string received)>& checkPrefix)
{
    // A small window keeps the server's writes waiting on this client.
    BlockingClient client(kPort, {.receiveBuffer = s.oneIn(2) ? 4096 : 0});
    if (!connect(s, scenario, client) || !client.send(requestText)) {
        return;
    }
    if (!client.readAtLeast(s.between(600, 1'000'000))) {
        s.fail(scenario, std::string(kind) + ": the reply stopped early");
        return;
    }
    if (std::string wrong = checkPrefix(client.takeReceived()); !wrong.empty()) {
        s.fail(scenario, std::string(kind) + ": " + wrong);
        return;
    }
    s.count(kind);
}

void vanishInFile(Session& s)
{
    const ServedFile& large = s.tree.large();
    vanishAfter(s, "vanishing in a file", "vanished in a file", request("GET", "/site/" + large.url),
                [&large](std::string received) {
                    const std::string got = ts::withDateNormalised(std::move(received));
                    Comparison comparison(got, true);
                    comparison(ts::fileHead(
                        {.length = large.bytes.size(), .type = large.type, .lastModified = Tree::lastModified()}));
                    comparison(large.bytes);
                    return comparison.mismatch();
                });
}

void vanishInParts(Session& s)
{
    const ServedFile& large = s.tree.large();
    std::vector<ts::Part> parts;
    std::string range = "bytes=";
    for (std::int64_t first : {std::int64_t{0}, std::int64_t{5} << 20, std::int64_t{11} << 20}) {
        parts.push_back({first + static_cast<std::int64_t>(s.below(1000)), 1 << 20});
        range += (parts.size() == 1 ? "" : ",") + std::to_string(parts.back().first) + "-"
                 + std::to_string(parts.back().first + parts.back().length - 1);
    }
    vanishAfter(s, "vanishing in a multipart body", "vanished in a multipart body",
                request("GET", "/site/" + large.url, "Range: " + range + "\r\n"),
                [&large, parts](std::string received) {
                    return multipartMismatch(large, parts, ts::withDateNormalised(std::move(received)), true);
                });
}

void vanishInListing(Session& s)
{
    vanishAfter(s, "vanishing in a chunked listing", "vanished in a chunked listing", request("GET", "/site/wide/"),
                [&tree = s.tree](std::string received) -> std::string {
                    const std::string got = ts::withDateNormalised(std::move(received));
                    const std::string head
                        = ts::listingHead(Tree::lastModified(), "Transfer-Encoding: chunked\r\n");
                    if (std::string wrong = mismatch(head, ts::headOf(got)); !wrong.empty()) {
                        return "head: " + wrong;
                    }
                    const std::optional<std::string> page
                        = ts::dechunkedPrefix(std::string_view(got).substr(head.size()));
                    if (!page) {
                        return "broken chunked framing";
                    }
                    return mismatch(std::string_view(tree.widePage()).substr(0, page->size()), *page);
                });
}

void neverRead(Session& s)
{
    constexpr std::string_view scenario = "never reading";
    std::string requests;
    for (std::size_t n = s.between(1, 3); n > 0; --n) {
        requests += request("GET", "/site/" + s.tree.large().url);
    }
    BlockingClient client(kPort, {.receiveBuffer = s.oneIn(2) ? 4096 : 0});
    if (!connect(s, scenario, client) || !client.send(requests)) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(s.between(10, 300)));
    s.count("never read, then left");
}

struct Scenario {
    std::string_view name;
    unsigned weight;
    void (*run)(Session&);
};

constexpr Scenario kScenarios[] = {
    {"requests in turn", 12, inTurn},
    {"pipelined requests", 6, pipelined},
    {"oversized head", 1, headTooLarge},
    {"head cut off", 1, cutHead},
    {"vanishing in a file", 2, vanishInFile},
    {"vanishing in a multipart body", 2, vanishInParts},
    {"vanishing in a chunked listing", 1, vanishInListing},
    {"never reading", 2, neverRead},
};

const Scenario& anyScenario(Session& s)
{
    unsigned total = 0;
    for (const Scenario& scenario : kScenarios) {
        total += scenario.weight;
    }
    std::size_t roll = s.below(total);
    for (const Scenario& scenario : kScenarios) {
        if (roll < scenario.weight) {
            return scenario;
        }
        roll -= scenario.weight;
    }
    return kScenarios[0];
}

// ---------------------------------------------------------------------------
// The server's figures

std::optional<std::size_t> residentBackUnder(const ServerProcess& server, std::size_t limit)
{
    std::optional<std::size_t> now;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(100ms)) {
        now = server.residentKibibytes();
        if (now && *now <= limit) {
            break;
        }
    }
    return now;
}

std::string figure(const std::optional<std::size_t>& value) { return value ? std::to_string(*value) : "n/a"; }

/// The resident memory the server may hold after the load: within 10 % of
/// its idle figure, but never less than what each worker thread's allocator
/// arena keeps of its own once freed (a few hundred KiB), which on a short
/// run with many workers is more than 10 % of a small idle figure.
std::size_t residentLimitAfterLoad(std::size_t idleKibibytes)
{
    constexpr std::size_t kArenaKeepsKibibytes = 256;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // The server inherits this process's CPUs and runs a worker on each.
    const std::size_t workers = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return idleKibibytes + std::max(idleKibibytes / 10, kArenaKeepsKibibytes * workers);
}

// ---------------------------------------------------------------------------

TEST(Soak, ManyClientsAtOnceAreServedExactlyAndTheServerGivesBackWhatItTook)
{
    const auto duration = std::chrono::seconds(settingFromEnvironment("SOAK_SECONDS", 15));
    const std::size_t clients = settingFromEnvironment("SOAK_CLIENTS", 300);
    const std::uint64_t seed = settingFromEnvironment("SOAK_SEED", std::random_device{}());
    // Replies of megabytes come and go on hundreds of threads. Once the first
    // such block is freed, glibc would serve the next ones from its arenas,
    // which keep what they take: the client's own memory would climb by
    // gigabytes over a long run. With the threshold fixed, every block from
    // a megabyte up is mapped on its own and given back when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::printf("soak: %zu clients for %lld s, seed %llu\n", clients, static_cast<long long>(duration.count()),
                static_cast<unsigned long long>(seed));

    const Tree tree;
    ServerProcess server({"site"}, tree.root());
    // A second instance ends at once when the port is taken, so a listener
    // that answers while ours has gone belongs to someone else.
    ASSERT_TRUE(server.waitUntilListening(kPort) && !server.waitForExit(200ms).has_value())
        << "the server did not take port " << kPort;
    const std::optional<std::size_t> startDescriptors = ts::settledDescriptors(server);
    const std::optional<std::size_t> startResident = server.residentKibibytes();

    Failures failures;
    std::vector<Session> sessions;
    sessions.reserve(clients);
    for (std::size_t i = 0; i < clients; ++i) {
        sessions.emplace_back(tree, failures, seed + i);
    }
    auto onEveryClient = [&](const std::function<void(Session&)>& work) {
        std::vector<std::thread> threads;
        for (Session& session : sessions) {
            threads.emplace_back(work, std::ref(session));
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    };

    auto runMixUntil = [&](std::chrono::steady_clock::time_point deadline) {
        onEveryClient([deadline](Session& s) {
            while (std::chrono::steady_clock::now() < deadline) {
                const Scenario& scenario = anyScenario(s);
                scenario.run(s);
                s.count(std::string("connection: ") + std::string(scenario.name));
            }
        });
    };

    // The allocator keeps what it freed for reuse, up to the peak of the
    // load so far. Every scenario from every client at once, then half as
    // long of the mix, brings it near the peak of the load to come; what the
    // server holds after that is its idle size, and a leak shows as growth
    // beyond it.
    onEveryClient([](Session& s) {
        for (const Scenario& scenario : kScenarios) {
            scenario.run(s);
        }
    });
    runMixUntil(std::chrono::steady_clock::now() + duration / 2);
    const std::optional<std::size_t> idleDescriptors = ts::settledDescriptors(server);
    const std::optional<std::size_t> idleResident = server.residentKibibytes();
    for (Session& session : sessions) {
        session.counts.clear();
    }

    std::atomic<bool> loadRunning = true;
    std::atomic<std::size_t> peakResident = idleResident.value_or(0);
    std::thread watcher([&] {
        while (loadRunning) {
            peakResident = std::max<std::size_t>(peakResident, server.residentKibibytes().value_or(0));
            std::this_thread::sleep_for(100ms);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    runMixUntil(started + duration);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    loadRunning = false;
    watcher.join();

    std::map<std::string, std::uint64_t> counts;
    std::uint64_t requests = 0;
    std::uint64_t connections = 0;
    for (const Session& session : sessions) {
        for (const auto& [kind, n] : session.counts) {
            counts[kind] += n;
            (kind.starts_with("connection: ") ? connections : requests) += n;
        }
    }
    std::printf("soak: %llu requests answered and checked, %llu connections, in %.1f s\n",
                static_cast<unsigned long long>(requests), static_cast<unsigned long long>(connections), seconds);
    for (const auto& [kind, n] : counts) {
        std::printf("  %-45s %llu\n", kind.c_str(), static_cast<unsigned long long>(n));
    }
    for (const Failure& failure : failures.kept()) {
        ADD_FAILURE() << failure.scenario << ": " << failure.what;
    }
    EXPECT_EQ(failures.count(), 0u) << "failed client exchanges (the first few are listed above)";

    ASSERT_TRUE(server.running()) << "the server went down under the load";
    {
        BlockingClient client(kPort);
        client.send(request("GET", "/site/app.js"));
        EXPECT_EQ(ts::withDateNormalised(client.readReply().value_or("no reply")), fileReply(tree.file("app.js")));
    }

    if (!idleDescriptors || !idleResident) {
        std::printf("soak: the program's descriptors and memory cannot be seen here; not checked\n");
    } else {
        const std::optional<std::size_t> afterDescriptors = ts::descriptorsBackTo(server, *idleDescriptors);
        const std::size_t limit = residentLimitAfterLoad(*idleResident);
        const std::optional<std::size_t> afterResident = residentBackUnder(server, limit);
        std::printf("soak: descriptors %s at start, %s idle after warm-up, %s after the load\n",
                    figure(startDescriptors).c_str(), figure(idleDescriptors).c_str(),
                    figure(afterDescriptors).c_str());
        std::printf("soak: resident memory %s KiB at start, %zu KiB idle after warm-up, %zu KiB at peak, %s KiB "
                    "after the load\n",
                    figure(startResident).c_str(), *idleResident, peakResident.load(), figure(afterResident).c_str());
        EXPECT_EQ(idleDescriptors, startDescriptors) << "the warm-up left descriptors open";
        EXPECT_EQ(afterDescriptors, idleDescriptors) << "the load left descriptors open";
        EXPECT_LE(afterResident.value_or(SIZE_MAX), limit) << "resident memory did not come back to its idle figure";
    }

    server.sendSignal(SIGINT);
    EXPECT_EQ(server.waitForExit(), 2);
    // A sanitizer report or a logged failure would show up here.
    EXPECT_EQ(server.standardError(), "");
}

} // namespace
