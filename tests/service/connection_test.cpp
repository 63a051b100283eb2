// Whole connections fed from memory: the client's bytes in, the server's
// bytes out, and how the connection ended.

#include "support/header_text.h"
#include "support/memory_stream.h"

#include "files/io/listing.h"
#include "http/io/error_reply.h"
#include "http/io/request_body.h"

#include <gtest/gtest.h>

#include <charconv>
#include <stdexcept>

namespace {

using testing_support::serve;
using testing_support::withDateNormalised;

// Skips as many characters as prefix has, without comparing them to it, then parses the leading
// decimal digits; if there are none, from_chars leaves value at 0. Example: "/fail/100" with
// "/fail/" gives 100.
std::size_t numberAfter(std::string_view path, std::string_view prefix)
{
    std::size_t value = 0;
    path.remove_prefix(prefix.size());
    std::from_chars(path.data(), path.data() + path.size(), value);
    return value;
}

// /body/N/R writes N bytes in runs of R.
asio::awaitable<void> writeBody(http::Reply& reply, const http::Request& request, http::RequestBody&)
{
    // substr(6) skips "/body/"; for "/body/2049/1000", rest is "2049/1000", giving total 2049 and
    // run 1000.
    const std::string_view rest = std::string_view(request.url.path).substr(6);
    const std::size_t total = numberAfter(rest, "");
    // The search finds the slash before the second number, and numberAfter skips that one
    // character.
    const std::size_t run = numberAfter(rest.substr(rest.find('/')), "/");
    // The last write is cut to what remains: 2049 in runs of 1000 writes 1000, 1000 and then 49
    // bytes.
    for (std::size_t written = 0; written < total; written += run) {
        co_await reply.write(std::string(std::min(run, total - written), 'x'));
    }
}

// Reads at most 100 bytes at a time until read reports anything but Data, then answers with the
// count and the bytes. A failed read just ends the body early, which is why a broken chunked body
// still gets "read 3: abc".
asio::awaitable<void> echoBody(http::Reply& reply, const http::Request&, http::RequestBody& requestBody)
{
    std::string body;
    char buffer[100];
    for (;;) {
        const auto read = co_await requestBody.read(buffer);
        if (read.status != http::RequestBody::Status::Data) {
            break;
        }
        body.append(buffer, read.bytes);
    }
    co_await reply.write("read " + std::to_string(body.size()) + ": " + body);
}

// Writes N bytes and then throws, so the connection's exception handling runs after part of a
// reply may already have left the reply buffer.
asio::awaitable<void> failAfter(http::Reply& reply, const http::Request& request, http::RequestBody&)
{
    co_await reply.write(std::string(numberAfter(request.url.path, "/fail/"), 'x'));
    throw std::runtime_error("boom");
}

/// What the /ten/ handler writes after its first write: nothing when that
/// write went through, else a text of the test's own.
std::string_view noteOf(http::WriteError error)
{
    switch (error) {
    case http::WriteError::None:
        return "";
    case http::WriteError::BodyNotAllowed:
        return "body not allowed";
    case http::WriteError::ContentLengthExceeded:
        return "beyond the declared length";
    case http::WriteError::ConnectionFailed:
        return "connection failed";
    }
    return "unknown write error";
}

// Declares a length of 10 but writes only N bytes first. In both cases used here the body ends
// short of 10, and the connection must then close without answering the pipelined request that
// follows.
asio::awaitable<void> declareTen(http::Reply& reply, const http::Request& request, http::RequestBody&)
{
    reply.header().set("Content-Length", "10");
    const auto result = co_await reply.write(std::string(numberAfter(request.url.path, "/ten/"), 'y'));
    co_await reply.write(noteOf(result.error));
}

// Sets content headers and then status 304; the expected reply keeps Expires but has no
// Content-Type, Content-Length or body.
asio::awaitable<void> notModified(http::Reply& reply, const http::Request&, http::RequestBody&)
{
    reply.header().set("Content-Type", "text/css");
    reply.header().set("Content-Length", "12");
    reply.header().set("Expires", "Sat, 01 Jan 1994 00:10:20 GMT");
    reply.setStatus(304);
    co_return;
}

// Only the header as it stood at setStatus reaches the client: X-Early keeps its first value and
// X-Late never appears.
asio::awaitable<void> changeTooLate(http::Reply& reply, const http::Request&, http::RequestBody&)
{
    reply.header().set("X-Early", "kept");
    reply.setStatus(200);
    reply.header().set("X-Early", "changed");
    reply.header().set("X-Late", "dropped");
    co_await reply.write("late");
}

// Built once on first call as a function-local static and shared by every case; each prefix routes
// to one of the handlers above.
const http::Router& testRouter()
{
    static const http::Router router = [] {
        http::Router r;
        // Every path under /site/ gets the server's standard not-found reply.
        r.handle("/site/", [](http::Reply& reply, const http::Request&, http::RequestBody&) -> asio::awaitable<void> {
            co_await http::sendNotFound(reply);
        });
        r.handle("/hello/", [](http::Reply& reply, const http::Request&, http::RequestBody&) -> asio::awaitable<void> {
            co_await reply.write("hello");
        });
        // Writes nothing at all, so the server alone supplies the status, an empty body and its
        // headers.
        r.handle("/nothing/", [](http::Reply&, const http::Request&, http::RequestBody&) -> asio::awaitable<void> { co_return; });
        r.handle("/body/", writeBody);
        r.handle("/echo/", echoBody);
        r.handle("/fail/", failAfter);
        r.handle("/ten/", declareTen);
        r.handle("/not-modified/", notModified);
        r.handle("/late/", changeTooLate);
        return r;
    }();
    return router;
}

// The 400 reply produced while reading a head; some cases append ": reason" to its body. Unlike
// handler replies, it carries neither Date nor Content-Length.
const std::string kBadRequest
    = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n400 Bad Request";
// The reply to /hello/ on a connection that stays open: the five bytes fit in the reply buffer, so
// the length is sent instead of chunks.
const std::string kHello11 = "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\n"
                             "Content-Type: application/octet-stream\r\n\r\nhello";
const std::string kNotFoundBody = "404 page not found\n";

struct ConnectionCase {
    const char* name;
    std::string input;
    std::string output; ///< with "Date" values as "<date>"
    bool lingered = false;
};

// Lets gtest print a case by its name instead of dumping its long input and output.
void PrintTo(const ConnectionCase& c, std::ostream* out) { *out << c.name; }

class ConnectionExchange : public testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionExchange, AnswersExactlyAndEndsAsExpected)
{
    const ConnectionCase& c = GetParam();
    // Each case runs twice, with reads of 4096 bytes and of a single byte, so the result must not
    // depend on where a read splits the input.
    for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
        const auto exchange = serve(testRouter(), c.input, chunk);
        EXPECT_EQ(withDateNormalised(exchange.output), c.output) << "reads of " << chunk;
        EXPECT_TRUE(exchange.closed);
        EXPECT_EQ(exchange.lingered, c.lingered) << "reads of " << chunk;
        // Once the server has decided to close, it waits for nothing more.
        EXPECT_FALSE(c.lingered && exchange.waitedPastInput) << "reads of " << chunk;
        // No case here may write to the log; only a throwing handler does, as ConnectionFailure
        // checks.
        EXPECT_TRUE(exchange.logLines.empty());
    }
}

// Heads that are cut off, unsupported or malformed. Empty input gets no reply at all, an Expect
// the server does not know gets 417, and the rest get 400 and a close without their handler
// running. Most 400s are kBadRequest, some with a reason, while the HTTP/2 preface and the 417
// reply carry Date and an empty body. In EmptyLineAfterGet the first request is answered normally
// before the second one fails.
INSTANTIATE_TEST_SUITE_P(
    Heads, ConnectionExchange,
    testing::Values(
        ConnectionCase{"NothingSent", "", ""},
        ConnectionCase{"PartOfALineThenTheEnd", "GET /hello/ HT", kBadRequest},
        ConnectionCase{"HeadCutOff", "GET /hello/ HTTP/1.1\r\nHost: x\r\n", kBadRequest},
        ConnectionCase{"MissingHost", "GET /site/a.css HTTP/1.1\r\n\r\n", kBadRequest + ": missing required Host header"},
        ConnectionCase{"TwoHosts", "GET /hello/ HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",
                       kBadRequest + ": too many Host headers"},
        ConnectionCase{"HostWithBlank", "GET /hello/ HTTP/1.1\r\nHost: a b\r\n\r\n",
                       kBadRequest + ": malformed Host header"},
        ConnectionCase{"Http2", "GET /hello/ HTTP/2.0\r\nHost: x\r\n\r\n",
                       kBadRequest + ": unsupported protocol version"},
        ConnectionCase{"Http09", "GET /hello/ HTTP/0.9\r\nHost: x\r\n\r\n",
                       kBadRequest + ": unsupported protocol version"},
        ConnectionCase{"LowerCaseVersion", "GET /hello/ http/1.1\r\nHost: x\r\n\r\n", kBadRequest},
        ConnectionCase{"BlankAfterVersion", "GET /hello/ HTTP/1.1 \r\nHost: x\r\n\r\n", kBadRequest},
        ConnectionCase{"EmptyTarget", "GET  /hello/ HTTP/1.1\r\nHost: x\r\n\r\n", kBadRequest},
        ConnectionCase{"BadName", "GET /hello/ HTTP/1.1\r\nHost: x\r\nBad Name: y\r\n\r\n",
                       kBadRequest + ": invalid header name"},
        ConnectionCase{"ControlByteInValue", "GET /hello/ HTTP/1.1\r\nHost: x\r\nX-A: \x01\r\n\r\n",
                       kBadRequest + ": invalid header value"},
        ConnectionCase{"LineWithoutColon", "GET /hello/ HTTP/1.1\r\nHost: x\r\nnonsense\r\n\r\n", kBadRequest},
        ConnectionCase{"BadContentLength", "POST /hello/ HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
                       kBadRequest},
        ConnectionCase{"EmptyLineAfterGet", "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n\r\nGET /hello/ HTTP/1.1\r\n\r\n",
                       kHello11 + kBadRequest},
        ConnectionCase{"UnmetExpectation", "GET /hello/ HTTP/1.1\r\nHost: x\r\nExpect: magic\r\n\r\n",
                       "HTTP/1.1 417 Expectation Failed\r\nConnection: close\r\nDate: <date>\r\n"
                       "Content-Length: 0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"},
        ConnectionCase{"Preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n",
                       "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nDate: <date>\r\nContent-Length: 0\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\n\r\n"}),
    [](const auto& info) { return info.param.name; });

// How a handler's writes become framing. Up to 2048 bytes fit in the reply buffer, so the length
// is known and sent as Content-Length. One byte more switches HTTP/1.1 to chunks, flushed as 800
// (hex 2048) then 1 for runs, or 801 at once, and switches HTTP/1.0 to a body ended by closing,
// with keep-alive dropped. HEAD keeps the headers without the body, 304 drops the content headers,
// and a body short of its declared length ends the connection. HTTP/1.0 keep-alive counts only
// when it is the first Connection line.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConnectionExchange,
    testing::Values(
        ConnectionCase{"NothingSetNothingWritten", "GET /nothing/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 0\r\nContent-Type: text/plain; "
                       "charset=utf-8\r\nConnection: close\r\n\r\n"},
        ConnectionCase{"ExactlyTheReplyBuffer", "GET /body/2048/100 HTTP/1.0\r\n\r\n",
                       "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Length: 2048\r\n"
                       "Content-Type: application/octet-stream\r\n\r\n"
                           + std::string(2048, 'x')},
        ConnectionCase{"OneByteMoreInRuns", "GET /body/2049/1000 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Type: application/octet-stream\r\n"
                       "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n"
                           + std::string(2048, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n"},
        ConnectionCase{"OneByteMoreAtOnce", "GET /body/2049/2049 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Type: application/octet-stream\r\n"
                       "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n801\r\n"
                           + std::string(2049, 'x') + "\r\n0\r\n\r\n"},
        ConnectionCase{"OneByteMoreOverHttp10", "GET /body/2049/2049 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
                       "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Type: application/octet-stream\r\n\r\n"
                           + std::string(2049, 'x')},
        ConnectionCase{"HeadDropsTheBody", "HEAD /hello/ HTTP/1.1\r\nHost: x\r\nConnection: Close\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\n"
                       "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n"},
        ConnectionCase{"NotModifiedStripsContentHeaders", "GET /not-modified/ HTTP/1.1\r\nHost: x\r\nConnection: x, close\r\n\r\n",
                       "HTTP/1.1 304 Not Modified\r\nExpires: Sat, 01 Jan 1994 00:10:20 GMT\r\nDate: <date>\r\n"
                       "Connection: close\r\n\r\n"},
        ConnectionCase{"HeaderChangesAfterTheStatusReachNobody", "GET /late/ HTTP/1.1\r\nHost: x\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nX-Early: kept\r\nDate: <date>\r\nContent-Length: 4\r\n"
                       "Content-Type: application/octet-stream\r\n\r\nlate"},
        ConnectionCase{"ShortOfTheDeclaredLength", "GET /ten/5 HTTP/1.1\r\nHost: x\r\n\r\nGET /hello/ HTTP/1.1\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nDate: <date>\r\nContent-Type: "
                       "application/octet-stream\r\n\r\nyyyyy"},
        ConnectionCase{"BeyondTheDeclaredLength", "GET /ten/9 HTTP/1.1\r\nHost: x\r\n\r\nGET /hello/ HTTP/1.1\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nDate: <date>\r\nContent-Type: "
                       "application/octet-stream\r\n\r\nyyyyyyyyy"},
        ConnectionCase{"Http10WithoutKeepAlive", "GET /hello/ HTTP/1.0\r\n\r\nGET /hello/ HTTP/1.0\r\n\r\n",
                       "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\n"
                       "Content-Type: application/octet-stream\r\n\r\nhello"},
        ConnectionCase{"Http10KeepAliveOnlyInSecondLine",
                       "GET /hello/ HTTP/1.0\r\nConnection: x\r\nConnection: keep-alive\r\n\r\nGET /hello/ HTTP/1.0\r\n\r\n",
                       "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\n"
                       "Content-Type: application/octet-stream\r\n\r\nhello"}),
    [](const auto& info) { return info.param.name; });

// An HTTP/1.0 reply repeats Connection: keep-alive only while the connection stays open; kHello10
// is the reply after which it closes.
const std::string kHello10KeepAlive = "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\n"
                                      "Content-Type: application/octet-stream\r\nConnection: keep-alive\r\n\r\nhello";
const std::string kHello10 = "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\n"
                             "Content-Type: application/octet-stream\r\n\r\nhello";

// Builds a chunked body of length 'b' bytes in chunks of at most 0x4000 with hex sizes, then the
// zero chunk. Example: 262145 gives sixteen chunks of 4000 and one of 1, then 0.
std::string chunked(std::size_t length)
{
    std::string body;
    for (std::size_t left = length; left > 0;) {
        const std::size_t part = std::min<std::size_t>(left, 0x4000);
        char size[16];
        // to_chars writes the hex digits without a terminator, and its returned ptr marks where
        // they end.
        body.append(size, std::to_chars(size, size + sizeof size, part, 16).ptr);
        body += "\r\n" + std::string(part, 'b') + "\r\n";
        left -= part;
    }
    return body + "0\r\n\r\n";
}

// One connection carrying several requests. A body the handler leaves unread is read and discarded
// before the next request, up to 262144 bytes of chunked body. One byte past that, or a
// Content-Length of 262144 up front, makes the server answer with Connection: close and linger
// rather than read on. 100 Continue is sent only when the handler first reads the body; if it
// never reads, the connection closes after the reply. The Expect value matches regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Reuse, ConnectionExchange,
    testing::Values(
        ConnectionCase{"PipelinedRequests",
                       "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\nGET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n", kHello11 + kHello11},
        ConnectionCase{"Http10KeepAlive",
                       "GET /hello/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /hello/ HTTP/1.0\r\n\r\n",
                       kHello10KeepAlive + kHello10},
        ConnectionCase{"StrayLineEndsAfterPost",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab\r\n"
                       "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n",
                       kHello11 + kHello11},
        ConnectionCase{"UnreadBodyThrownAway",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'b')
                           + "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n",
                       kHello11 + kHello11},
        ConnectionCase{"UnreadChunkedBodyAtTheLimit",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(262'144)
                           + "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n",
                       kHello11 + kHello11},
        ConnectionCase{"UnreadChunkedBodyPastTheLimit",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(262'145)
                           + "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\nContent-Type: "
                       "application/octet-stream\r\nConnection: close\r\n\r\nhello",
                       true},
        ConnectionCase{"UnreadBodyTooLargeToTake",
                       "POST /hello/ HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 262144\r\n\r\n",
                       "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\nContent-Type: "
                       "application/octet-stream\r\nConnection: close\r\n\r\nhello",
                       true},
        ConnectionCase{"BodyReadByTheHandler",
                       "POST /echo/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3;x\r\nabc\r\n2\r\nde\r\n0\r\n"
                       "Trailer-Field: 1\r\n\r\nPOST /echo/ HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nxyz",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 13\r\nContent-Type: "
                       "application/octet-stream\r\n\r\nread 5: abcde"
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 11\r\nContent-Type: "
                       "application/octet-stream\r\n\r\nread 3: xyz"},
        ConnectionCase{"BrokenChunkedBodyEndsTheConnection",
                       "POST /echo/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n"
                       "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 11\r\nContent-Type: "
                       "application/octet-stream\r\nConnection: close\r\n\r\nread 3: abc"},
        ConnectionCase{"ContinueNeverAskedFor",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\nbody"
                       "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\nContent-Type: "
                       "application/octet-stream\r\nConnection: close\r\n\r\nhello"},
        ConnectionCase{"ContinueSentOnFirstRead",
                       "POST /echo/ HTTP/1.1\r\nHost: x\r\nExpect: 100-Continue\r\nContent-Length: 4\r\n\r\nbody",
                       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 12\r\n"
                       "Content-Type: application/octet-stream\r\n\r\nread 4: body"}),
    [](const auto& info) { return info.param.name; });

// A head that frames its body in a way another reader could take
// differently: a proxy in front might see a body where the server sees the
// next request, or the other way round. Whatever follows it is never
// answered as a request of its own.
const std::string kHidden = "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n";
// The first reply when everything after it is dropped: it announces the close.
const std::string kHelloThenClose = "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Length: 5\r\nContent-Type: "
                                    "application/octet-stream\r\nConnection: close\r\n\r\nhello";

// Heads whose framing a reader could take in two ways: whitespace before the colon of a header
// name, identity in Transfer-Encoding, a second Transfer-Encoding line, or chunked on HEAD. Each
// is refused with 400 before any body is read, so kHidden never gets an answer. The HTTP/1.0 case
// and the trailer case instead end with a normal reply and a close.
INSTANTIATE_TEST_SUITE_P(
    AmbiguousFraming, ConnectionExchange,
    testing::Values(
        ConnectionCase{"BlankBeforeTheColonOfTransferEncoding",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\nContent-Length: 5\r\n\r\n"
                       "0\r\n\r\n" + kHidden,
                       kBadRequest + ": invalid header name"},
        ConnectionCase{"TabBeforeTheColonOfContentLength",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nContent-Length\t: " + std::to_string(kHidden.size())
                           + "\r\n\r\n" + kHidden,
                       kBadRequest + ": invalid header name"},
        ConnectionCase{"BlankBeforeTheColonOfContentLength",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nContent-Length : " + std::to_string(kHidden.size())
                           + "\r\n\r\n" + kHidden,
                       kBadRequest + ": invalid header name"},
        ConnectionCase{"IdentityBeforeChunked",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity, chunked\r\n"
                       "Content-Length: 5\r\n\r\n0\r\n\r\n" + kHidden,
                       kBadRequest},
        ConnectionCase{"IdentityAlone",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\nContent-Length: 0\r\n\r\n"
                           + kHidden,
                       kBadRequest},
        ConnectionCase{"SecondTransferEncodingLine",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n"
                       "\r\n0\r\n\r\n" + kHidden,
                       kBadRequest},
        ConnectionCase{"HeadAnnouncingChunked",
                       "HEAD /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + kHidden,
                       kBadRequest},
        // The length frames the body, as an HTTP/1.0 reader would, but no
        // keep-alive is promised and nothing after the body is read.
        ConnectionCase{"TransferEncodingOnHttp10",
                       "POST /echo/ HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n"
                       "Content-Length: 3\r\n\r\nabc" + kHidden,
                       "HTTP/1.0 200 OK\r\nDate: <date>\r\nContent-Length: 11\r\nContent-Type: "
                       "application/octet-stream\r\n\r\nread 3: abc"},
        // The head has been answered by the time the trailer is read, so the
        // body fails to read and the connection closes after the reply.
        ConnectionCase{"BlankBeforeTheColonInATrailer",
                       "POST /hello/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n"
                       "Transfer-Encoding : chunked\r\n\r\n" + kHidden,
                       kHelloThenClose}),
    [](const auto& info) { return info.param.name; });

// A handler that throws ends the connection, skips the pipelined request, and logs one message
// naming the peer and the exception's type. With 100 bytes nothing has left the 2048-byte reply
// buffer, so the client gets nothing. With 3000 the buffer had already overflowed, so the head and
// one chunk of 3000 bytes (bb8 in hex) went out, with no closing zero chunk.
TEST(ConnectionFailure, IsLoggedWithThePeerAndSendsOnlyWhatLeftTheReplyBuffer)
{
    for (const std::size_t written : {std::size_t{100}, std::size_t{3000}}) {
        const auto exchange = serve(testRouter(), "GET /fail/" + std::to_string(written) + " HTTP/1.1\r\nHost: x\r\n\r\n"
                                                      "GET /hello/ HTTP/1.1\r\nHost: x\r\n\r\n");
        const std::string passedOn = written > 2048 ? "HTTP/1.1 200 OK\r\nDate: <date>\r\nContent-Type: "
                                                      "application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                      "bb8\r\n" + std::string(written, 'x') + "\r\n"
                                                    : "";
        EXPECT_EQ(withDateNormalised(exchange.output), passedOn) << written;
        EXPECT_TRUE(exchange.closed);
        ASSERT_EQ(exchange.logLines.size(), 1u);
        EXPECT_EQ(exchange.logLines[0], "2026/12/14 10:00:00 http: panic serving 192.0.2.7:4242: boom\n"
                                        "exception of type std::runtime_error\n");
    }
}

} // namespace

namespace {

// A read that fails after handing out part of the directory.
platform::FileError failAfterTwoEntries(const platform::File&, std::vector<platform::DirectoryEntry>& entries)
{
    entries.push_back({"a.txt", false});
    entries.push_back({"b", true});
    return platform::FileError::Other;
}

// The page is built only from a complete read: the partial entries never appear. Instead the reply
// becomes a 500 with a text body, keeping the Last-Modified header set before the listing and
// adding nosniff.
TEST(Listing, AReadThatFailsPartWayGivesTheErrorReplyAndNoPartOfThePage)
{
    http::Router router;
    router.handle("/list/", [](http::Reply& reply, const http::Request&, http::RequestBody&) -> asio::awaitable<void> {
        reply.header().set("Last-Modified", "Sat, 01 Jan 1994 00:10:20 GMT");
        // A real directory is opened only to have a file to pass; the entries come from
        // failAfterTwoEntries instead.
        const platform::OpenedFile directory = platform::openForReading(".");
        co_await files::listDirectory(reply, directory.file, failAfterTwoEntries);
    });
    const auto exchange = serve(router, "GET /list/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(withDateNormalised(exchange.output),
              "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Last-Modified: Sat, 01 Jan 1994 00:10:20 GMT\r\nX-Content-Type-Options: nosniff\r\n"
              "Date: <date>\r\nContent-Length: 24\r\n\r\nError reading directory\n");
}

TEST(ConnectionTurns, ALongBodyLetsTheOtherConnectionsOfItsThreadIn)
{
    // Memory streams take every write at once, as a socket does for a
    // client that reads as fast as the server writes: only the turns that
    // the long reply gives up let the short request in before it ends.
    constexpr std::size_t kLong = 4 << 20;
    // Both handlers capture these by reference: /short records how far /long had got, which shows
    // whether it was let in early.
    std::size_t longWritten = 0;
    std::size_t longWrittenWhenShortAnswered = 0;
    http::Router router;
    router.handle("/long", [&](http::Reply& reply, const http::Request&, http::RequestBody&) -> asio::awaitable<void> {
        const std::string piece(16384, 'x');
        // Writes 16384-byte pieces until 4 MiB; the test needs these writes to give up turns to
        // the other connection.
        for (; longWritten < kLong; longWritten += piece.size()) {
            co_await reply.write(piece);
        }
    });
    router.handle("/short", [&](http::Reply& reply, const http::Request&, http::RequestBody&) -> asio::awaitable<void> {
        longWrittenWhenShortAnswered = longWritten;
        co_await reply.write("ok");
    });
    // Both connections are served together, each with its own output.
    const auto exchanges = testing_support::serveTogether(
        router, {"GET /long HTTP/1.1\r\nHost: x\r\n\r\n", "GET /short HTTP/1.1\r\nHost: x\r\n\r\n"});
    // More than kLong, because the head and chunk framing come on top of the body.
    EXPECT_GT(exchanges[0].output.size(), kLong);
    EXPECT_TRUE(exchanges[1].output.ends_with("\r\n\r\nok")) << exchanges[1].output;
    // The short request must be answered before a quarter of the long body, 1 MiB, has been
    // written.
    EXPECT_LT(longWrittenWhenShortAnswered, kLong / 4);
}

} // namespace
