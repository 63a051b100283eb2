#include "support/header_text.h"
#include "support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using testing_support::Exchange;
using testing_support::serve;
using testing_support::withDateNormalised;

/// Request paths that reached a handler, in arrival order.
using Visits = std::vector<std::string>;

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

asio::awaitable<void> recordAndAnswer(Visits& visits, http::Reply& reply, const http::Request& request)
{
    visits.push_back(request.url.path);
    // Typed here so that the reply does not depend on content detection.
    reply.header().set("Content-Type", "text/plain");
    co_await reply.write("handled " + request.url.path);
}

http::Handler recordingHandler(Visits& visits)
{
    // A coroutine lambda would reach its captures through a closure it does
    // not own; a plain coroutine keeps its arguments in its own frame.
    return [&visits](http::Reply& reply, const http::Request& request, http::RequestBody&) {
        return recordAndAnswer(visits, reply, request);
    };
}

/// Registers a mount name the way the program does.
void mount(http::Router& router, std::string_view name, Visits& visits)
{
    ASSERT_TRUE(router.handle("/" + std::string(name) + "/", recordingHandler(visits)));
}

std::string requestFor(std::string_view method, std::string_view target, std::string_view version = "HTTP/1.1")
{
    return std::string(method) + " " + std::string(target) + " " + std::string(version) + "\r\nHost: x\r\n\r\n";
}

/// What the router did with a request, as the client sees it.
struct Outcome {
    enum class Kind { Handled, Moved, NotFound };
    Kind kind;
    std::string text; ///< the handler's path, or the "Location"
    std::string link; ///< the note's href when it differs from the "Location"
};

Outcome handledAs(std::string path) { return {Outcome::Kind::Handled, std::move(path), {}}; }
Outcome movedTo(std::string location, std::string link = {})
{
    return {Outcome::Kind::Moved, std::move(location), std::move(link)};
}
Outcome notFound() { return {Outcome::Kind::NotFound, {}, {}}; }

const std::string kNotFoundHead = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                  "X-Content-Type-Options: nosniff\r\nDate: <date>\r\nContent-Length: 19\r\n\r\n";

/// The exact bytes of an HTTP/1.1 reply to `method` that ended in `outcome`.
std::string expectedReply(std::string_view method, const Outcome& outcome)
{
    const bool head = method == "HEAD";
    switch (outcome.kind) {
    case Outcome::Kind::Handled: {
        const std::string body = "handled " + outcome.text;
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nDate: <date>\r\nContent-Length: "
               + std::to_string(body.size()) + "\r\n\r\n" + (head ? "" : body);
    }
    case Outcome::Kind::NotFound:
        return kNotFoundHead + (head ? "" : "404 page not found\n");
    case Outcome::Kind::Moved: {
        const std::string start
            = "HTTP/1.1 301 Moved Permanently\r\nLocation: " + outcome.text + "\r\nDate: <date>\r\n";
        if (method == "GET") {
            const std::string link = outcome.link.empty() ? outcome.text : outcome.link;
            const std::string note = "<a href=\"" + link + "\">Moved Permanently</a>.\n\n";
            return start + "Content-Length: " + std::to_string(note.size())
                   + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + note;
        }
        // A bodiless reply to HEAD declares no length; to any other method it declares 0.
        return start + (head ? "" : "Content-Length: 0\r\n") + "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    }
    }
    return {};
}

struct Case {
    std::string method;
    std::string target;
    Outcome outcome;
};

void expectCases(const http::Router& router, Visits& visits, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        visits.clear();
        const Exchange exchange = serve(router, requestFor(c.method, c.target));
        EXPECT_EQ(withDateNormalised(exchange.output), expectedReply(c.method, c.outcome));
        const Visits expectedVisits = c.outcome.kind == Outcome::Kind::Handled ? Visits{c.outcome.text} : Visits{};
        EXPECT_EQ(visits, expectedVisits);
    }
}

class RouterSite : public ::testing::Test {
protected:
    void SetUp() override { mount(router, "site", visits); }

    Visits visits;
    http::Router router;
};

TEST_F(RouterSite, MountWithoutSlashIsRedirectedWithAnHtmlNoteForGet)
{
    const std::string moved11 = "HTTP/1.1 301 Moved Permanently\r\nLocation: /site/\r\nDate: <date>\r\n"
                                "Content-Length: 41\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                                "<a href=\"/site/\">Moved Permanently</a>.\n\n";
    const std::string moved10 = "HTTP/1.0" + moved11.substr(8);
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {requestFor("GET", "/site"), moved11},
        // The implicit target is fixed at registration: the query is not carried over.
        {requestFor("GET", "/site?x=1"), moved11},
        {requestFor("GET", "/site?"), moved11},
        // Over 1.0 without keep-alive the connection ends after the redirect.
        {requestFor("GET", "/site", "HTTP/1.0") + requestFor("GET", "/site/"), moved10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Exchange exchange = serve(router, c.input);
        EXPECT_EQ(withDateNormalised(exchange.output), c.expected);
    }
    EXPECT_TRUE(visits.empty());
}

TEST_F(RouterSite, RedirectCarriesNoBodyForMethodsOtherThanGet)
{
    expectCases(router, visits,
                {
                    {"HEAD", "/site", movedTo("/site/")},
                    {"POST", "/site", movedTo("/site/")},
                    // Method names are exact: a lower-case get is not GET.
                    {"get", "/site", movedTo("/site/")},
                    {"PUT", "/site?x=1", movedTo("/site/")},
                    {"HEAD", "/site//a.css", movedTo("/site/a.css")},
                    {"POST", "/site/./a.css?v=2", movedTo("/site/a.css?v=2")},
                });
}

TEST_F(RouterSite, CleanPathsUnderTheMountReachTheHandlerUnchanged)
{
    expectCases(router, visits,
                {
                    {"GET", "/site/", handledAs("/site/")},
                    {"GET", "/site/css/main.css", handledAs("/site/css/main.css")},
                    {"GET", "/site/css/main.css?v=2", handledAs("/site/css/main.css")},
                    {"GET", "/site/x?", handledAs("/site/x")},
                    {"HEAD", "/site/a.css", handledAs("/site/a.css")},
                    {"POST", "/site/a.css", handledAs("/site/a.css")},
                    {"OPTIONS", "/site/", handledAs("/site/")},
                    {"get", "/site/a.css", handledAs("/site/a.css")},
                    // Clean once decoded: an escaped "/" is a separator by then.
                    {"GET", "/site/a%2Fb", handledAs("/site/a/b")},
                    {"GET", "/site%2F", handledAs("/site/")},
                    {"GET", "/site/a%20b", handledAs("/site/a b")},
                    {"GET", "/site/a+b", handledAs("/site/a+b")},
                    // Only "/" separates segments here; the handler confines the rest.
                    {"GET", "/site/..\\x", handledAs("/site/..\\x")},
                    {"GET", "/site/.../x", handledAs("/site/.../x")},
                    {"GET", "/site/..x/.y", handledAs("/site/..x/.y")},
                    // Neither the Host field nor the host of the target takes part.
                    {"GET", "http://example.com/site/a.css", handledAs("/site/a.css")},
                    {"GET", "http://other.example/site/", handledAs("/site/")},
                    // CONNECT paths are matched as they came, never cleaned.
                    {"CONNECT", "/site/../x", handledAs("/site/../x")},
                    {"CONNECT", "/site//a", handledAs("/site//a")},
                });
}

TEST_F(RouterSite, PathsOutsideTheMountGetTheNotFoundReply)
{
    expectCases(router, visits,
                {
                    {"GET", "/Site/", notFound()},
                    {"GET", "/SITE", notFound()},
                    {"GET", "/sitemap", notFound()},
                    {"GET", "/site.css", notFound()},
                    {"GET", "/", notFound()},
                    {"GET", "/other", notFound()},
                    {"GET", "/other/site/", notFound()},
                    {"HEAD", "/other", notFound()},
                    {"POST", "/", notFound()},
                    // A host and port: the path is empty and matches nothing.
                    {"CONNECT", "example.com:443", notFound()},
                    {"CONNECT", "/other/../site/", notFound()},
                });
}

TEST_F(RouterSite, UncleanPathsAreRedirectedToTheirCleanForm)
{
    expectCases(router, visits,
                {
                    {"GET", "/site//css/main.css", movedTo("/site/css/main.css")},
                    {"GET", "/site/./css/main.css", movedTo("/site/css/main.css")},
                    {"GET", "/site/x/../css/main.css", movedTo("/site/css/main.css")},
                    {"GET", "//site/css/main.css", movedTo("/site/css/main.css")},
                    {"GET", "/site///css//main.css", movedTo("/site/css/main.css")},
                    // The query comes back as received, a bare "?" included.
                    {"GET", "/site//css/main.css?v=2", movedTo("/site/css/main.css?v=2")},
                    {"GET", "/site//css/main.css?", movedTo("/site/css/main.css?")},
                    {"GET", "/site//a?p=../b//c", movedTo("/site/a?p=../b//c")},
                    {"GET", "/site//a?x?y", movedTo("/site/a?x?y")},
                    // A trailing "/" is kept only when the request had one.
                    {"GET", "/site/x/.", movedTo("/site/x")},
                    {"GET", "/site/x/./", movedTo("/site/x/")},
                    {"GET", "/site/x/..", movedTo("/site")},
                    {"GET", "/site/x/../", movedTo("/site/")},
                    {"GET", "/site/x/.?v=2", movedTo("/site/x?v=2")},
                    {"GET", "/site/..", movedTo("/")},
                    {"GET", "/..", movedTo("/")},
                    {"GET", "/.", movedTo("/")},
                    {"GET", "//", movedTo("/")},
                    {"GET", "/site/../../a", movedTo("/a")},
                    {"GET", "/site/%2e%2e/x", movedTo("/x")},
                    {"GET", "/site/%2E/x", movedTo("/site/x")},
                    // The decoded path is escaped afresh, not the client's escapes repeated.
                    {"GET", "/site//a%20b.txt", movedTo("/site/a%20b.txt")},
                    {"GET", "/site//%7e.txt", movedTo("/site/~.txt")},
                    {"GET", "/site//caf%c3%a9", movedTo("/site/caf%C3%A9")},
                    {"GET", "/site//a%3Fb", movedTo("/site/a%3Fb")},
                    {"GET", "/site//it%27s", movedTo("/site/it%27s")},
                    {"GET", "/site//a%23b", movedTo("/site/a%23b")},
                    {"GET", "/site//a#b", movedTo("/site/a%23b")},
                    {"GET", "/site//a%25b", movedTo("/site/a%25b")},
                    {"GET", "/site//a%22%3C%3E", movedTo("/site/a%22%3C%3E")},
                    {"GET", "/site//$-_.+,;=:@x", movedTo("/site/$-_.+,;=:@x")},
                    {"GET", "/site//a%2Fb", movedTo("/site/a/b")},
                    {"GET", "/site//a&b", movedTo("/site/a&b", "/site/a&amp;b")},
                    {"GET", "/site//a&amp;b", movedTo("/site/a&amp;b", "/site/a&amp;amp;b")},
                    // Absolute form: scheme in lower case, user information and host repeated.
                    {"GET", "HTTP://example.com/site//a.css", movedTo("http://example.com/site/a.css")},
                    {"GET", "http://example.com:8080/site/./a.css", movedTo("http://example.com:8080/site/a.css")},
                    {"GET", "http://me@example.com/site//a.css", movedTo("http://me@example.com/site/a.css")},
                    {"GET", "http://me:secret@example.com/site//a.css",
                     movedTo("http://me:secret@example.com/site/a.css")},
                    {"GET", "http://m%20e@example.com/site//a.css", movedTo("http://m%20e@example.com/site/a.css")},
                    {"GET", "http://example.com", movedTo("http://example.com/")},
                    {"GET", "http://example.com?a=1", movedTo("http://example.com/?a=1")},
                    // Nothing after the scheme to clean: the target names itself.
                    {"GET", "http:opaque", movedTo("http:opaque")},
                    {"GET", "http:", movedTo("http:")},
                    {"GET", "HTTP:?x=1", movedTo("http:?x=1")},
                    {"GET", "mailto:?", movedTo("mailto:?")},
                });
}

TEST_F(RouterSite, CleaningRedirectToRootIsFollowedByNotFound)
{
    const Exchange exchange = serve(router, requestFor("GET", "/site/..") + requestFor("GET", "/"));
    EXPECT_EQ(withDateNormalised(exchange.output), expectedReply("GET", movedTo("/")) + expectedReply("GET", notFound()));
    EXPECT_TRUE(visits.empty());
}

const std::string kOptionsOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nDate: <date>\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n\r\n";
const std::string kOptionsOkClose = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\nDate: <date>\r\n"
                                    "Content-Type: text/plain; charset=utf-8\r\n\r\n";
const std::string kOptionsOk10 = "HTTP/1.0" + kOptionsOk.substr(8);
const std::string kOptionsOkClose10 = "HTTP/1.0" + kOptionsOkClose.substr(8);
const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string optionsWithLength(std::size_t length, std::string_view version = "HTTP/1.1",
                              std::string_view fields = "")
{
    return "OPTIONS * " + std::string(version) + "\r\nHost: x\r\n" + std::string(fields)
           + "Content-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(length, 'b');
}

std::string optionsChunked(std::size_t first, std::size_t second)
{
    const auto hex = [](std::size_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%zx", n);
        return std::string(text);
    };
    return "OPTIONS * HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + hex(first) + "\r\n"
           + std::string(first, 'b') + "\r\n" + hex(second) + "\r\n" + std::string(second, 'c') + "\r\n0\r\n\r\n";
}

TEST(RouterOptions, BodyUpToTheLimitIsReadAndTheConnectionKept)
{
    Visits visits;
    http::Router router;
    mount(router, "site", visits);
    // Answered only if the connection survives the first request.
    const std::string next = requestFor("OPTIONS", "*");
    const struct {
        std::string name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"no body", requestFor("OPTIONS", "*"), kOptionsOk},
        {"empty declared body", optionsWithLength(0), kOptionsOk},
        {"short body", optionsWithLength(10), kOptionsOk},
        {"4096 bytes", optionsWithLength(4096), kOptionsOk},
        {"4096 bytes chunked", optionsChunked(2048, 2048), kOptionsOk},
        {"continue before the reply", optionsWithLength(10, "HTTP/1.1", "Expect: 100-continue\r\n"),
         kContinue + kOptionsOk},
        {"4096 bytes after continue", optionsWithLength(4096, "HTTP/1.1", "Expect: 100-continue\r\n"),
         kContinue + kOptionsOk},
        {"HTTP/1.0 keep-alive",
         optionsWithLength(10, "HTTP/1.0", "Connection: keep-alive\r\n"),
         kOptionsOk10.substr(0, kOptionsOk10.size() - 2) + "Connection: keep-alive\r\n\r\n"},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {kWhole, std::size_t{5}}) {
            SCOPED_TRACE(c.name + (chunk == kWhole ? "" : ", in pieces of 5 bytes"));
            const Exchange exchange = serve(router, c.input + next, chunk);
            EXPECT_EQ(withDateNormalised(exchange.output), c.expected + kOptionsOk);
            EXPECT_FALSE(exchange.halfClosed);
            EXPECT_FALSE(exchange.lingered);
        }
    }
    EXPECT_TRUE(visits.empty());
}

TEST(RouterOptions, BodyOverTheLimitClosesTheConnectionWithALinger)
{
    Visits visits;
    http::Router router;
    mount(router, "site", visits);
    const std::string next = requestFor("OPTIONS", "*");
    const struct {
        std::string name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"4097 bytes", optionsWithLength(4097), kOptionsOkClose},
        {"far too long", optionsWithLength(100000), kOptionsOkClose},
        {"4097 bytes chunked", optionsChunked(2048, 2049), kOptionsOkClose},
        {"4097 bytes after continue", optionsWithLength(4097, "HTTP/1.1", "Expect: 100-continue\r\n"),
         kContinue + kOptionsOkClose},
        // The router's own "close" stands among the handler's headers, whatever the version.
        {"HTTP/1.0", optionsWithLength(4097, "HTTP/1.0"), kOptionsOkClose10},
        {"HTTP/1.0 keep-alive", optionsWithLength(4097, "HTTP/1.0", "Connection: keep-alive\r\n"),
         kOptionsOkClose10},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {kWhole, std::size_t{5}}) {
            SCOPED_TRACE(c.name + (chunk == kWhole ? "" : ", in pieces of 5 bytes"));
            const Exchange exchange = serve(router, c.input + next, chunk);
            EXPECT_EQ(withDateNormalised(exchange.output), c.expected);
            EXPECT_TRUE(exchange.halfClosed);
            EXPECT_TRUE(exchange.lingered);
            EXPECT_TRUE(exchange.closed);
        }
    }
    EXPECT_TRUE(visits.empty());
}

TEST(RouterOptions, HttpOneZeroWithoutKeepAliveClosesWithoutALinger)
{
    Visits visits;
    http::Router router;
    mount(router, "site", visits);
    for (const std::string& input : {requestFor("OPTIONS", "*", "HTTP/1.0"), optionsWithLength(4096, "HTTP/1.0")}) {
        SCOPED_TRACE(input.substr(0, 30));
        const Exchange exchange = serve(router, input + requestFor("OPTIONS", "*"));
        EXPECT_EQ(withDateNormalised(exchange.output), kOptionsOk10);
        EXPECT_TRUE(exchange.closed);
        EXPECT_FALSE(exchange.halfClosed);
        EXPECT_FALSE(exchange.lingered);
    }
}

TEST(RouterStar, MethodsOtherThanOptionsAreRefusedWithoutABody)
{
    Visits visits;
    http::Router router;
    mount(router, "site", visits);
    const std::string refused11 = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nDate: <date>\r\n"
                                  "Content-Length: 0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    const std::string refusedHead11 = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nDate: <date>\r\n"
                                      "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    const std::string refused10 = "HTTP/1.0 400 Bad Request\r\nDate: <date>\r\nContent-Length: 0\r\n"
                                  "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    const std::string refusedHead10 = "HTTP/1.0 400 Bad Request\r\nDate: <date>\r\n"
                                      "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    const std::string next = requestFor("GET", "/site/");
    const std::string nextReply = expectedReply("GET", handledAs("/site/"));
    const struct {
        std::string input;
        std::string expected; ///< the whole output: the next request is answered only where it says so
    } cases[] = {
        {requestFor("GET", "*"), refused11},
        {requestFor("HEAD", "*"), refusedHead11},
        {requestFor("POST", "*"), refused11},
        {requestFor("options", "*"), refused11},
        {requestFor("GET", "*", "HTTP/1.0"), refused10},
        {requestFor("HEAD", "*", "HTTP/1.0"), refusedHead10},
        // Over 1.0 the router does not end the connection itself.
        {"GET * HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         refused10.substr(0, refused10.size() - 2) + "Connection: keep-alive\r\n\r\n" + nextReply},
        // The opening of the HTTP/2 preface; its second part is never read as a request.
        {"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", refused11},
        {"PRI * HTTP/2.0\r\nHost: x\r\n\r\n", refused11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        visits.clear();
        const Exchange exchange = serve(router, c.input + next);
        EXPECT_EQ(withDateNormalised(exchange.output), c.expected);
        EXPECT_TRUE(exchange.closed);
        EXPECT_FALSE(exchange.lingered);
        const bool nextAnswered = c.expected.ends_with(nextReply);
        EXPECT_EQ(visits, nextAnswered ? Visits{"/site/"} : Visits{});
    }
}

TEST(RouterStar, RefusalLeavesTheBodyToTheBoundedCloseAfterTheReply)
{
    Visits visits;
    http::Router router;
    mount(router, "site", visits);
    const std::string refused = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nDate: <date>\r\n"
                                "Content-Length: 0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    constexpr std::size_t kBufferSize = 4096;
    constexpr std::size_t kCloseDiscards = 262'144;
    const std::string fixedHead = "GET * HTTP/1.1\r\nHost: x\r\nContent-Length: ";
    const std::string chunkedHead = "GET * HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n927c0\r\n";
    const struct {
        std::string name;
        std::string input;
        std::size_t mostRead; ///< of the client's bytes, read-ahead of one buffer included
        bool lingered;
    } cases[] = {
        {"short body", fixedHead + "10\r\n\r\n" + std::string(10, 'b'), kBufferSize, false},
        // A declared rest beyond what closing throws away is not read at all.
        {"long declared body", fixedHead + "600000\r\n\r\n" + std::string(600'000, 'b'), kBufferSize, true},
        // Of a chunked body only what closing throws away is read, since a
        // reply that closes the connection does not drain before its head.
        {"long chunked body", chunkedHead + std::string(600'000, 'b') + "\r\n0\r\n\r\n",
         chunkedHead.size() + kCloseDiscards + kBufferSize, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchange exchange = serve(router, c.input);
        EXPECT_EQ(withDateNormalised(exchange.output), refused);
        EXPECT_LE(exchange.bytesRead, c.mostRead);
        EXPECT_EQ(exchange.halfClosed, c.lingered);
        EXPECT_EQ(exchange.lingered, c.lingered);
        EXPECT_TRUE(exchange.closed);
    }
}

TEST(RouterMountNames, UnusualNamesRouteAsTheirPatternsDictate)
{
    const struct {
        std::string name;
        Case request;
    } cases[] = {
        // The empty name: the implicit "/" is a subtree that catches every
        // clean path and points at itself, so GET and HEAD never get through.
        {"", {"GET", "/", movedTo("/")}},
        {"", {"HEAD", "/", movedTo("/")}},
        {"", {"GET", "/a", movedTo("/")}},
        {"", {"GET", "/a/b/", movedTo("/")}},
        {"", {"GET", "//", movedTo("/")}},
        {"", {"GET", "//a", movedTo("/a")}},
        {"", {"GET", "/a/./b", movedTo("/a/b")}},
        {"", {"CONNECT", "//", handledAs("//")}},
        {"", {"CONNECT", "//a", handledAs("//a")}},
        {"", {"CONNECT", "/a", movedTo("/")}},
        // "x/": the implicit "/x/" is a subtree whose target cleans to itself.
        {"x/", {"GET", "/x/a", movedTo("/x/")}},
        {"x/", {"GET", "/x/", movedTo("/x/")}},
        {"x/", {"GET", "/x", notFound()}},
        {"x/", {"GET", "/x//a", movedTo("/x/a")}},
        {"x/", {"CONNECT", "/x//a", handledAs("/x//a")}},
        // A name with a slash inside is one longer prefix.
        {"a/b", {"GET", "/a", notFound()}},
        {"a/b", {"GET", "/a/", notFound()}},
        {"a/b", {"GET", "/a/c", notFound()}},
        {"a/b", {"GET", "/a/b", movedTo("/a/b/")}},
        {"a/b", {"GET", "/a/b/f", handledAs("/a/b/f")}},
        // The implicit target is escaped once, at registration.
        {"a b", {"GET", "/a%20b", movedTo("/a%20b/")}},
        {"a b", {"HEAD", "/a%20b", movedTo("/a%20b/")}},
        {"a b", {"GET", "/a%20b/", handledAs("/a b/")}},
        {"a b", {"GET", "/a%20b/f", handledAs("/a b/f")}},
        {"a b", {"GET", "/a+b/f", notFound()}},
        {"\xc3\xa9", {"GET", "/%c3%a9", movedTo("/%C3%A9/")}},
        {"\xc3\xa9", {"GET", "/%C3%A9/f", handledAs("/\xc3\xa9/f")}},
        {"a&b", {"GET", "/a&b", movedTo("/a&b/", "/a&amp;b/")}},
        // Unclean names: cleaned paths miss the pattern.
        {".", {"GET", "/./f", movedTo("/f")}},
        {".", {"GET", "/f", notFound()}},
        {"/a", {"GET", "/a/f", notFound()}},
        {"/a", {"GET", "//a/f", movedTo("/a/f")}},
        {"a//b", {"GET", "/a/b/f", notFound()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mount name \"" + c.name + "\"");
        Visits visits;
        http::Router router;
        mount(router, c.name, visits);
        expectCases(router, visits, {c.request});
    }
}

TEST(RouterMatch, LongestMatchingPatternWins)
{
    Visits site;
    Visits deep;
    Visits exact;
    http::Router router;
    ASSERT_TRUE(router.handle("/site/", recordingHandler(site)));
    ASSERT_TRUE(router.handle("/site/deep/", recordingHandler(deep)));
    ASSERT_TRUE(router.handle("/exact", recordingHandler(exact)));
    const struct {
        std::string target;
        Visits* reached;
        Outcome outcome;
    } cases[] = {
        {"/site/deep/x", &deep, handledAs("/site/deep/x")},
        {"/site/deep/", &deep, handledAs("/site/deep/")},
        {"/site/deep", nullptr, movedTo("/site/deep/")},
        {"/site/deeper", &site, handledAs("/site/deeper")},
        {"/site/x/deep/", &site, handledAs("/site/x/deep/")},
        {"/exact", &exact, handledAs("/exact")},
        {"/exact/", nullptr, notFound()},
        {"/exact/x", nullptr, notFound()},
        {"/exactly", nullptr, notFound()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        site.clear();
        deep.clear();
        exact.clear();
        const Exchange exchange = serve(router, requestFor("GET", c.target));
        EXPECT_EQ(withDateNormalised(exchange.output), expectedReply("GET", c.outcome));
        for (Visits* visits : {&site, &deep, &exact}) {
            EXPECT_EQ(*visits, visits == c.reached ? Visits{c.target} : Visits{});
        }
    }
}

TEST(RouterMatch, ExactPatternRegisteredFirstKeepsTheSubtreeFromAddingItsRedirect)
{
    Visits exact;
    Visits subtree;
    http::Router router;
    ASSERT_TRUE(router.handle("/site", recordingHandler(exact)));
    ASSERT_TRUE(router.handle("/site/", recordingHandler(subtree)));
    const Exchange exchange = serve(router, requestFor("GET", "/site") + requestFor("GET", "/site/a"));
    EXPECT_EQ(withDateNormalised(exchange.output),
              expectedReply("GET", handledAs("/site")) + expectedReply("GET", handledAs("/site/a")));
    EXPECT_EQ(exact, Visits{"/site"});
    EXPECT_EQ(subtree, Visits{"/site/a"});
}

TEST(RouterRegistration, RefusesEmptyPatternMissingHandlerAndRepeatedPattern)
{
    Visits first;
    Visits second;
    http::Router router;
    EXPECT_FALSE(router.handle("", recordingHandler(second)));
    EXPECT_FALSE(router.handle("/site/", http::Handler{}));
    EXPECT_TRUE(router.handle("/site/", recordingHandler(first)));
    EXPECT_FALSE(router.handle("/site/", recordingHandler(second)));

    // The refusals leave no trace: the first handler still owns its subtree,
    // its redirect stands, and nothing answers for the empty pattern.
    const Exchange exchange =
        serve(router, requestFor("GET", "/site/a") + requestFor("GET", "/site") + requestFor("GET", "/other"));
    EXPECT_EQ(withDateNormalised(exchange.output), expectedReply("GET", handledAs("/site/a"))
                                                 + expectedReply("GET", movedTo("/site/"))
                                                 + expectedReply("GET", notFound()));
    EXPECT_EQ(first, Visits{"/site/a"});
    EXPECT_TRUE(second.empty());
}

} // namespace
