/*
 * Tests how a reply head is decided and written. parseDeclaredLength reads the length the handler
 * set. planHead decides the framing, the declared length, whether to close after the reply and
 * whether to drain the request body, and completeHead settles the plan once the drain outcome is
 * known. writeHead then writes the status line, the snapshot's fields in byte order of their
 * names, and the lines the plan added. writeReply calls these in that order for each table row;
 * the other tests check the status line, bodiless statuses, content sniffing, chunk size lines,
 * length parsing and connection reuse on their own.
 */
#include "http/core/reply_head.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using http::DrainOutcome;
using http::HeadFacts;
using http::HeadPlan;
using http::HeaderMap;
using http::HttpVersion;
using http::ReplyFraming;

// The versions the table uses most; the rest are written inline, such as 1.7, 2.0 and 0.9.
constexpr HttpVersion k10{1, 0};
constexpr HttpVersion k11{1, 1};
// A fixed Date value is passed to writeHead so every expected head is exact.
constexpr std::string_view kDate = "Sat, 03 Jan 2026 04:05:06 GMT";
// The three types sniffing gives in these tests: plain for an empty body, HTML for a body that
// begins with an anchor tag, and an octet stream otherwise.
constexpr std::string_view kPlain = "text/plain; charset=utf-8";
constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kOctets = "application/octet-stream";

using Fields = std::vector<std::pair<std::string, std::string>>;

// Names each framing so a mismatch prints readable text; "?" covers a value outside the enum.
const char* framingName(ReplyFraming framing)
{
    switch (framing) {
    case ReplyFraming::None:
        return "none";
    case ReplyFraming::Identity:
        return "identity";
    case ReplyFraming::Chunked:
        return "chunked";
    case ReplyFraming::UntilClose:
        return "until close";
    }
    return "?";
}

// One row holds the request facts and handler fields given in, then the expected head and plan
// results. The defaults expect length framing with no declared length, a connection kept open, and
// a drain that would succeed but is not tried.
struct ReplyCase {
    std::string name;
    HeadFacts facts;
    Fields handler = {};       ///< what the handling code set before the status, in that order
    std::string passedOn = {}; ///< P: the body bytes leaving the reply buffer with the head
    // The expected head without the blank line that ends it, which the loop appends.
    std::string head = {};
    ReplyFraming framing = ReplyFraming::Identity;
    std::int64_t length = -1; ///< the declared reply length the body is held to
    // Expected closeAfterReply.
    bool close = false;
    DrainOutcome drain = DrainOutcome::Drained; ///< what throwing the request body away gives
    // Expected drainRequestBody; the drain field is used only when this is true.
    bool drainTried = false;
    // Expected bodyLimitHit, which the too-large drain rows set.
    bool limitHit = false;
    bool markedClose = false; ///< set by the connection for the HTTP/2 preface and a body framed two ways
};

// What writeReply got: the written bytes, the plan as completeHead left it, and whether the plan
// asked to drain before it was completed.
struct Written {
    std::string head;
    HeadPlan plan;
    bool drainTried = false;
};

// Runs the head the way the reply does: the snapshot and its declared length
// are fixed when the status is set, then planned, drained and written.
Written writeReply(const ReplyCase& c)
{
    // add keeps repeated names as separate values in handler order, which the X-D row needs.
    HeaderMap snapshot;
    for (const auto& [name, value] : c.handler) {
        snapshot.add(name, value);
    }
    // A missing Content-Length reads as empty text, which parses to -1, the value for no declared
    // length.
    const std::int64_t declared = http::parseDeclaredLength(snapshot.get("Content-Length"));
    Written out;
    // The plan sees the body bytes passed on so far, the handler's length and whether the
    // connection marked itself to close.
    out.plan = http::planHead(c.facts, c.passedOn, declared, c.markedClose, snapshot);
    out.drainTried = out.plan.drainRequestBody;
    // A drain outcome goes in only when the plan asked for one; otherwise Drained is used, which
    // is why the two "left alone" rows set TooLarge yet expect no limit hit.
    const DrainOutcome drain = out.drainTried ? c.drain : DrainOutcome::Drained;
    // completeHead can turn the plan to closing and change its added lines: both too-large rows
    // end with Connection: close, the HTTP/1.0 one losing its keep-alive line.
    http::completeHead(out.plan, c.facts, drain, c.passedOn, snapshot);
    // Appends to out.head, which starts empty.
    http::writeHead(out.head, c.facts.version, c.facts.status, snapshot, out.plan.added, kDate);
    return out;
}

// Builds one field line as writeHead writes it: name, colon, space, value, CRLF.
std::string line(std::string_view name, std::string_view value)
{
    return std::string(name) + ": " + std::string(value) + "\r\n";
}

TEST(ReplyHead, WritesTheHeadOfEachKindOfReply)
{
    // emptyBody is what the plan adds when the handling ends with no bytes passed on: a zero
    // length, then the plain type.
    const std::string date = line("Date", kDate);
    const std::string emptyBody = line("Content-Length", "0") + line("Content-Type", kPlain);

    // What the request handler and the file responder set for a file, in the
    // order they set it.
    const Fields file = {
        {"Cache-Control", "no-cache, no-store, must-revalidate"},
        {"Pragma", "no-cache"},
        {"Expires", "Sat, 01 Jan 1994 00:10:20 GMT"},
        {"Content-Type", "text/css"},
        {"Accept-Ranges", "bytes"},
        {"Last-Modified", "Fri, 02 Jan 2026 10:00:00 GMT"},
        {"Content-Length", "1234"},
    };
    // The same fields as file, in byte order of their names rather than the order they were set,
    // with Date following as an added line.
    const std::string fileLines = line("Accept-Ranges", "bytes")
        + line("Cache-Control", "no-cache, no-store, must-revalidate") + line("Content-Length", "1234")
        + line("Content-Type", "text/css") + line("Expires", "Sat, 01 Jan 1994 00:10:20 GMT")
        + line("Last-Modified", "Fri, 02 Jan 2026 10:00:00 GMT") + line("Pragma", "no-cache");

    // A not-found reply sets its own type, so only the length is added, from the 19 bytes passed
    // on.
    const Fields notFound = {{"Content-Type", std::string(kPlain)}, {"X-Content-Type-Options", "nosniff"}};
    const std::string notFoundLines = line("Content-Type", kPlain) + line("X-Content-Type-Options", "nosniff");

    // The note's size is taken at run time so its Content-Length line matches.
    const std::string note = "<a href=\"/site/\">Moved Permanently</a>.\n\n";
    const std::string noteLength = std::to_string(note.size());

    // Sets no length, so the framing follows from the body's size, the version and whether the
    // handling has ended.
    const Fields listing = {
        {"Cache-Control", "no-cache, no-store, must-revalidate"},
        {"Pragma", "no-cache"},
        {"Expires", "Sat, 01 Jan 1994 00:10:20 GMT"},
        {"Content-Type", std::string(kHtml)},
        {"Last-Modified", "Fri, 02 Jan 2026 10:00:00 GMT"},
    };
    const std::string listingLines = line("Cache-Control", "no-cache, no-store, must-revalidate")
        + line("Content-Type", kHtml) + line("Expires", "Sat, 01 Jan 1994 00:10:20 GMT")
        + line("Last-Modified", "Fri, 02 Jan 2026 10:00:00 GMT") + line("Pragma", "no-cache");
    // 2048 bytes passed on while the handling still runs.
    const std::string page(2048, 'p');

    // The 304 head keeps only the caching fields, dropping both Content-Type and Content-Length,
    // though the plan still reports 1234 as the declared length.
    const Fields notModified = {
        {"Cache-Control", "no-cache, no-store, must-revalidate"},
        {"Pragma", "no-cache"},
        {"Expires", "Sat, 01 Jan 1994 00:10:20 GMT"},
        {"Content-Type", "text/css"},
        {"Content-Length", "1234"},
    };
    const std::string notModifiedLines = line("Cache-Control", "no-cache, no-store, must-revalidate")
        + line("Expires", "Sat, 01 Jan 1994 00:10:20 GMT") + line("Pragma", "no-cache");

    // The rows pin these rules among others. Once the handling has finished, the bytes passed on
    // give the length, 19 for the not-found page, and sniffing gives the type unless the handler
    // set one. While it runs, HTTP/1.1 goes chunked and HTTP/1.0 sends until close. HEAD and
    // bodiless statuses get no framing. HTTP/1.0 closes unless keep-alive was asked for and the
    // body's end can be found without a close. The close token adds Connection: close on HTTP/1.1.
    const ReplyCase cases[] = {
        {.name = "handler sets nothing",
         .facts = {.status = 200, .version = k11, .handlingFinished = true},
         .head = "HTTP/1.1 200 OK\r\n" + date + emptyBody,
         .length = 0},
        {.name = "handler sets nothing, HTTP/1.0",
         .facts = {.status = 200, .version = k10, .handlingFinished = true},
         .head = "HTTP/1.0 200 OK\r\n" + date + emptyBody,
         .length = 0,
         .close = true},
        {.name = "file over HTTP/1.1",
         .facts = {.status = 200, .version = k11},
         .handler = file,
         .head = "HTTP/1.1 200 OK\r\n" + fileLines + date,
         .length = 1234},
        {.name = "file over HTTP/1.0",
         .facts = {.status = 200, .version = k10},
         .handler = file,
         .head = "HTTP/1.0 200 OK\r\n" + fileLines + date,
         .length = 1234,
         .close = true},
        {.name = "file over HTTP/1.0 with keep-alive",
         .facts = {.status = 200, .version = k10, .keepAliveToken = true},
         .handler = file,
         .head = "HTTP/1.0 200 OK\r\n" + fileLines + date + line("Connection", "keep-alive"),
         .length = 1234},
        {.name = "file over HTTP/1.1 with the close token",
         .facts = {.status = 200, .version = k11, .closeToken = true},
         .handler = file,
         .head = "HTTP/1.1 200 OK\r\n" + fileLines + date + line("Connection", "close"),
         .length = 1234,
         .close = true},
        {.name = "file for HEAD",
         .facts = {.status = 200, .version = k11, .isHead = true},
         .handler = file,
         .head = "HTTP/1.1 200 OK\r\n" + fileLines + date,
         .framing = ReplyFraming::None,
         .length = 1234},
        {.name = "version above 1.1 answered as 1.1",
         .facts = {.status = 200, .version = {1, 7}},
         .handler = file,
         .head = "HTTP/1.1 200 OK\r\n" + fileLines + date,
         .length = 1234},
        {.name = "not-found reply",
         .facts = {.status = 404, .version = k11, .handlingFinished = true},
         .handler = notFound,
         .passedOn = "404 page not found\n",
         .head = "HTTP/1.1 404 Not Found\r\n" + notFoundLines + date + line("Content-Length", "19"),
         .length = 19},
        // A HEAD reply declares the length GET would get, from the bytes it drops.
        {.name = "not-found reply for HEAD",
         .facts = {.status = 404, .version = k11, .isHead = true, .handlingFinished = true},
         .handler = notFound,
         .passedOn = "404 page not found\n",
         .head = "HTTP/1.1 404 Not Found\r\n" + notFoundLines + date + line("Content-Length", "19"),
         .framing = ReplyFraming::None,
         .length = 19},
        {.name = "router redirect",
         .facts = {.status = 301, .version = k11, .handlingFinished = true},
         .handler = {{"Location", "/site/"}},
         .passedOn = note,
         .head = "HTTP/1.1 301 Moved Permanently\r\n" + line("Location", "/site/") + date
             + line("Content-Length", noteLength) + line("Content-Type", kHtml),
         .length = static_cast<std::int64_t>(note.size())},
        {.name = "router redirect for HEAD",
         .facts = {.status = 301, .version = k11, .isHead = true, .handlingFinished = true},
         .handler = {{"Location", "/site/"}},
         .head = "HTTP/1.1 301 Moved Permanently\r\n" + line("Location", "/site/") + date
             + line("Content-Type", kPlain),
         .framing = ReplyFraming::None},
        {.name = "body of 2048 bytes when the handling ends",
         .facts = {.status = 200, .version = k11, .handlingFinished = true},
         .passedOn = std::string(2048, 'x'),
         .head = "HTTP/1.1 200 OK\r\n" + date + line("Content-Length", "2048") + line("Content-Type", kOctets),
         .length = 2048},
        {.name = "body passed on while the handling runs",
         .facts = {.status = 200, .version = k11},
         .passedOn = std::string(2049, 'x'),
         .head = "HTTP/1.1 200 OK\r\n" + date + line("Content-Type", kOctets) + line("Transfer-Encoding", "chunked"),
         .framing = ReplyFraming::Chunked},
        {.name = "listing over 2048 bytes",
         .facts = {.status = 200, .version = k11},
         .handler = listing,
         .passedOn = page,
         .head = "HTTP/1.1 200 OK\r\n" + listingLines + date + line("Transfer-Encoding", "chunked"),
         .framing = ReplyFraming::Chunked},
        {.name = "listing over 2048 bytes, HTTP/1.0",
         .facts = {.status = 200, .version = k10},
         .handler = listing,
         .passedOn = page,
         .head = "HTTP/1.0 200 OK\r\n" + listingLines + date,
         .framing = ReplyFraming::UntilClose,
         .close = true},
        // Keep-alive needs a length the client can find the end by.
        {.name = "listing over 2048 bytes, HTTP/1.0 with keep-alive",
         .facts = {.status = 200, .version = k10, .keepAliveToken = true},
         .handler = listing,
         .passedOn = page,
         .head = "HTTP/1.0 200 OK\r\n" + listingLines + date,
         .framing = ReplyFraming::UntilClose,
         .close = true},
        {.name = "chunked body with the close token",
         .facts = {.status = 200, .version = k11, .closeToken = true},
         .handler = listing,
         .passedOn = page,
         .head = "HTTP/1.1 200 OK\r\n" + listingLines + date + line("Connection", "close")
             + line("Transfer-Encoding", "chunked"),
         .framing = ReplyFraming::Chunked,
         .close = true},
        {.name = "304",
         .facts = {.status = 304, .version = k11, .handlingFinished = true},
         .handler = notModified,
         .head = "HTTP/1.1 304 Not Modified\r\n" + notModifiedLines + date,
         .framing = ReplyFraming::None,
         .length = 1234},
        {.name = "304 over HTTP/1.0 with keep-alive",
         .facts = {.status = 304, .version = k10, .keepAliveToken = true, .handlingFinished = true},
         .handler = notModified,
         .head = "HTTP/1.0 304 Not Modified\r\n" + notModifiedLines + date + line("Connection", "keep-alive"),
         .framing = ReplyFraming::None,
         .length = 1234},
        {.name = "304 over HTTP/1.0",
         .facts = {.status = 304, .version = k10, .handlingFinished = true},
         .handler = notModified,
         .head = "HTTP/1.0 304 Not Modified\r\n" + notModifiedLines + date,
         .framing = ReplyFraming::None,
         .length = 1234,
         .close = true},
        // Only 304 loses its type; the other bodiless statuses lose the length.
        {.name = "204",
         .facts = {.status = 204, .version = k11, .handlingFinished = true},
         .handler = {{"Content-Type", "text/plain"}, {"Content-Length", "5"}},
         .head = "HTTP/1.1 204 No Content\r\n" + line("Content-Type", "text/plain") + date,
         .framing = ReplyFraming::None,
         .length = 5},
        {.name = "204 over HTTP/1.0 with keep-alive",
         .facts = {.status = 204, .version = k10, .keepAliveToken = true, .handlingFinished = true},
         .head = "HTTP/1.0 204 No Content\r\n" + date + line("Connection", "keep-alive"),
         .framing = ReplyFraming::None},
        {.name = "HEAD without length over HTTP/1.0 with keep-alive",
         .facts = {.status = 200, .version = k10, .isHead = true, .keepAliveToken = true, .handlingFinished = true},
         .head = "HTTP/1.0 200 OK\r\n" + date + line("Content-Type", kPlain) + line("Connection", "keep-alive"),
         .framing = ReplyFraming::None},
        {.name = "417 answer",
         .facts = {.status = 417, .version = k11, .handlingFinished = true},
         .handler = {{"Connection", "close"}},
         .head = "HTTP/1.1 417 Expectation Failed\r\n" + line("Connection", "close") + date + emptyBody,
         .length = 0,
         .close = true},
        {.name = "handler's Connection: close over HTTP/1.0 with keep-alive",
         .facts = {.status = 200, .version = k10, .keepAliveToken = true, .handlingFinished = true},
         .handler = {{"Connection", "close"}},
         .head = "HTTP/1.0 200 OK\r\n" + line("Connection", "close") + date + emptyBody,
         .length = 0,
         .close = true},
        {.name = "connection preface",
         .facts = {.status = 200, .version = {2, 0}, .handlingFinished = true, .requestDeclaredLength = -1},
         .head = "HTTP/1.1 200 OK\r\n" + date + emptyBody + line("Connection", "close"),
         .length = 0,
         .close = true,
         .markedClose = true},
        // Keep-alive was asked for, but the request's framing cannot be
        // trusted past its own body.
        {.name = "marked close on HTTP/1.0 with keep-alive",
         .facts = {.status = 200,
                   .version = k10,
                   .keepAliveToken = true,
                   .handlingFinished = true,
                   .requestDeclaredLength = 3},
         .head = "HTTP/1.0 200 OK\r\n" + date + emptyBody,
         .length = 0,
         .close = true,
         .markedClose = true},
        {.name = "100-continue body left unread",
         .facts = {.status = 200,
                   .version = k11,
                   .handlingFinished = true,
                   .expectContinueUnread = true,
                   .requestDeclaredLength = 1000},
         .head = "HTTP/1.1 200 OK\r\n" + date + emptyBody + line("Connection", "close"),
         .length = 0,
         .close = true},
        {.name = "request body thrown away",
         .facts = {.status = 200, .version = k11, .handlingFinished = true, .requestDeclaredLength = 1000},
         .head = "HTTP/1.1 200 OK\r\n" + date + emptyBody,
         .length = 0,
         .drainTried = true},
        {.name = "chunked request body thrown away",
         .facts = {.status = 200, .version = k11, .handlingFinished = true, .requestDeclaredLength = -1},
         .head = "HTTP/1.1 200 OK\r\n" + date + emptyBody,
         .length = 0,
         .drainTried = true},
        {.name = "request body too large",
         .facts = {.status = 200, .version = k11, .handlingFinished = true, .requestDeclaredLength = 1'000'000},
         .head = "HTTP/1.1 200 OK\r\n" + date + emptyBody + line("Connection", "close"),
         .length = 0,
         .close = true,
         .drain = DrainOutcome::TooLarge,
         .drainTried = true,
         .limitHit = true},
        {.name = "request body too large, HTTP/1.0 with keep-alive",
         .facts = {.status = 200,
                   .version = k10,
                   .keepAliveToken = true,
                   .handlingFinished = true,
                   .requestDeclaredLength = 1'000'000},
         .head = "HTTP/1.0 200 OK\r\n" + date + emptyBody + line("Connection", "close"),
         .length = 0,
         .close = true,
         .drain = DrainOutcome::TooLarge,
         .drainTried = true,
         .limitHit = true},
        {.name = "request body failing to drain",
         .facts = {.status = 200, .version = k11, .handlingFinished = true, .requestDeclaredLength = 1000},
         .head = "HTTP/1.1 200 OK\r\n" + date + emptyBody + line("Connection", "close"),
         .length = 0,
         .close = true,
         .drain = DrainOutcome::Failed,
         .drainTried = true},
        // Only a body too large takes back the keep-alive line; a close for
        // any other reason adds "close" on HTTP/1.1 alone.
        {.name = "request body failing to drain, HTTP/1.0 with keep-alive",
         .facts = {.status = 200,
                   .version = k10,
                   .keepAliveToken = true,
                   .handlingFinished = true,
                   .requestDeclaredLength = 1000},
         .head = "HTTP/1.0 200 OK\r\n" + date + emptyBody + line("Connection", "keep-alive"),
         .length = 0,
         .close = true,
         .drain = DrainOutcome::Failed,
         .drainTried = true},
        // The connection closes anyway, so the body is not worth reading.
        {.name = "request body on HTTP/1.0 left alone",
         .facts = {.status = 200, .version = k10, .handlingFinished = true, .requestDeclaredLength = 1'000'000},
         .head = "HTTP/1.0 200 OK\r\n" + date + emptyBody,
         .length = 0,
         .close = true,
         .drain = DrainOutcome::TooLarge},
        {.name = "request body behind the handler's Connection: close left alone",
         .facts = {.status = 200, .version = k11, .handlingFinished = true, .requestDeclaredLength = 1000},
         .handler = {{"Connection", "close"}},
         .head = "HTTP/1.1 200 OK\r\n" + line("Connection", "close") + date + emptyBody,
         .length = 0,
         .close = true,
         .drain = DrainOutcome::TooLarge},
        {.name = "headers in byte order, added lines last",
         .facts = {.status = 206, .version = k11},
         .handler = {{"X-Content-Type-Options", "nosniff"},
                     {"Pragma", "no-cache"},
                     {"Location", "/l"},
                     {"Last-Modified", "Fri, 02 Jan 2026 10:00:00 GMT"},
                     {"Expires", "Sat, 01 Jan 1994 00:10:20 GMT"},
                     {"Content-Type", "text/css"},
                     {"Content-Range", "bytes 0-9/100"},
                     {"Content-Length", "10"},
                     {"Connection", "close"},
                     {"Cache-Control", "no-cache"},
                     {"Accept-Ranges", "bytes"}},
         .head = "HTTP/1.1 206 Partial Content\r\n" + line("Accept-Ranges", "bytes") + line("Cache-Control", "no-cache")
             + line("Connection", "close") + line("Content-Length", "10") + line("Content-Range", "bytes 0-9/100")
             + line("Content-Type", "text/css") + line("Expires", "Sat, 01 Jan 1994 00:10:20 GMT")
             + line("Last-Modified", "Fri, 02 Jan 2026 10:00:00 GMT") + line("Location", "/l")
             + line("Pragma", "no-cache") + line("X-Content-Type-Options", "nosniff") + date,
         .length = 10,
         .close = true},
        // A handler's value must never start a line of its own on the wire.
        {.name = "header values cleaned of line breaks",
         .facts = {.status = 200, .version = k11, .handlingFinished = true},
         .handler = {{"X-A", " a\r\nb \t"},
                     {"X-B", "\r\nsplit\r\n"},
                     {"X-C", "v\r\nSet-Cookie: x"},
                     {"X-D", "1"},
                     {"X-D", "2"}},
         .head = "HTTP/1.1 200 OK\r\n" + line("X-A", "a  b") + line("X-B", "split") + line("X-C", "v  Set-Cookie: x")
             + line("X-D", "1") + line("X-D", "2") + date + emptyBody,
         .length = 0},
        {.name = "status below 100",
         .facts = {.status = 7, .version = k11, .handlingFinished = true},
         .head = "HTTP/1.1 007 status code 007\r\n" + date + emptyBody,
         .length = 0},
        {.name = "status without a text",
         .facts = {.status = 299, .version = k11, .handlingFinished = true},
         .head = "HTTP/1.1 299 status code 299\r\n" + date + emptyBody,
         .length = 0},
    };
    // Each row is written from scratch; then the head, with its closing blank line, and five
    // results of the plan are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Written got = writeReply(c);
        EXPECT_EQ(got.head, c.head + "\r\n");
        // Framings are compared by name so a failure prints words, not enum numbers.
        EXPECT_STREQ(framingName(got.plan.framing), framingName(c.framing));
        EXPECT_EQ(got.plan.declaredLength, c.length);
        EXPECT_EQ(got.plan.closeAfterReply, c.close);
        // drainTried is what the plan asked for before completion, not the row's drain field.
        EXPECT_EQ(got.drainTried, c.drainTried);
        EXPECT_EQ(got.plan.bodyLimitHit, c.limitHit);
    }
}

TEST(ReplyHead, WritesTheAddedLinesInTheirFixedOrder)
{
    HeaderMap snapshot;
    snapshot.set("a b", "3"); // no token, so kept in lower case: sorts after every upper-case name
    snapshot.set("Z b", "2");
    snapshot.set("Accept-Ranges", "bytes");
    // Every added line is switched on so their order shows in one head.
    const http::AddedLines added{
        .date = true,
        .contentLength = true,
        .contentLengthValue = 42,
        .contentType = "text/css",
        .connection = "close",
        .chunked = true,
    };
    const struct {
        HttpVersion version;
        std::string_view statusLine;
    } cases[] = {
        {k11, "HTTP/1.1 200 OK\r\n"},
        {{1, 7}, "HTTP/1.1 200 OK\r\n"},
        {{2, 0}, "HTTP/1.1 200 OK\r\n"},
        {k10, "HTTP/1.0 200 OK\r\n"},
        {{0, 9}, "HTTP/1.0 200 OK\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor));
        // The output starts with text so the test shows writeHead appends rather than replacing.
        std::string out = "kept ";
        http::writeHead(out, c.version, 200, snapshot, added, kDate);
        EXPECT_EQ(out, "kept " + std::string(c.statusLine) + "Accept-Ranges: bytes\r\nZ b: 2\r\na b: 3\r\n"
                           + line("Date", kDate)
                           + "Content-Length: 42\r\nContent-Type: text/css\r\nConnection: close\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n");
    }
}

// Known codes get their reason text. Any other code gets "status code" and the code, both
// zero-padded to three digits, so 7 is written "007" while 1000 keeps its four digits.
TEST(ReplyHead, StatusLines)
{
    const struct {
        int code;
        std::string_view line;
    } cases[] = {
        {200, "HTTP/1.1 200 OK\r\n"},
        {206, "HTTP/1.1 206 Partial Content\r\n"},
        {301, "HTTP/1.1 301 Moved Permanently\r\n"},
        {304, "HTTP/1.1 304 Not Modified\r\n"},
        {400, "HTTP/1.1 400 Bad Request\r\n"},
        {403, "HTTP/1.1 403 Forbidden\r\n"},
        {404, "HTTP/1.1 404 Not Found\r\n"},
        {416, "HTTP/1.1 416 Requested Range Not Satisfiable\r\n"},
        {417, "HTTP/1.1 417 Expectation Failed\r\n"},
        {500, "HTTP/1.1 500 Internal Server Error\r\n"},
        {299, "HTTP/1.1 299 status code 299\r\n"},
        {599, "HTTP/1.1 599 status code 599\r\n"},
        {42, "HTTP/1.1 042 status code 042\r\n"},
        {7, "HTTP/1.1 007 status code 007\r\n"},
        {0, "HTTP/1.1 000 status code 000\r\n"},
        {1000, "HTTP/1.1 1000 status code 1000\r\n"},
    };
    for (const auto& c : cases) {
        std::string head;
        // With an empty map and default AddedLines only the status line and the closing blank line
        // appear, so a default AddedLines adds no Date.
        http::writeHead(head, k11, c.code, http::HeaderMap{}, http::AddedLines{}, kDate);
        EXPECT_EQ(head, std::string(c.line) + "\r\n") << c.code;
    }
}

// 100, 101 and 199 from the 1xx range, 204 and 304 forbid a body; the neighbours 99 and 205 allow
// one.
TEST(ReplyHead, StatusesWithoutBody)
{
    const struct {
        int code;
        bool allowsBody;
    } cases[] = {
        {100, false}, {101, false}, {199, false}, {204, false}, {304, false}, {99, true},  {200, true},
        {205, true},  {206, true},  {303, true},  {305, true},  {404, true},  {417, true}, {500, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::statusAllowsBody(c.code), c.allowsBody) << c.code;
    }
}

// An empty body is plain text. Otherwise leading spaces, tabs, CRs, LFs and form feeds are
// skipped, and "<a" in either case followed by a space or ">" marks HTML. Anything else is an
// octet stream, readable text included.
TEST(ReplyHead, DetectsContentType)
{
    // With 509 blanks, "<a " sits at bytes 510 to 512, inside the 512 looked at; with 510 blanks
    // the space ending the tag name is byte 513, so the tag is not seen.
    const std::string blanks509(509, ' ');
    const std::string blanks510(510, ' ');
    const struct {
        std::string body;
        std::string_view type;
    } cases[] = {
        {"", kPlain},
        {"<a href=\"/site/\">Moved Permanently</a>.\n\n", kHtml},
        {"<A HREF=\"/x\">", kHtml},
        {"<a>", kHtml},
        {"<A>", kHtml},
        {" \t\r\n\f<a href=x>", kHtml},
        {"<a", kOctets},
        {"<ab>", kOctets},
        {"<a\thref=x>", kOctets}, // only a blank or ">" ends the tag name
        {"x<a href=x>", kOctets},
        {"\v<a href=x>", kOctets}, // a vertical tab is not skipped
        {std::string("\0\1\2", 3), kOctets},
        {"some text", kOctets},
        // Only the first 512 bytes are looked at.
        {blanks509 + "<a href=x>", kHtml},
        {blanks510 + "<a href=x>", kOctets},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.body.substr(0, 40)) + " of " + std::to_string(c.body.size()));
        // Only the first 40 bytes and the size go in the trace, as these bodies reach 520 bytes.
        EXPECT_EQ(http::detectContentType(c.body), c.type);
    }
}

// Sizes are written in lower-case hex without leading zeros, so 2048 gives "800" and 0xabcdef
// gives "abcdef".
TEST(ReplyHead, ChunkSizeLines)
{
    const struct {
        std::size_t length;
        std::string_view line;
    } cases[] = {
        {1, "1\r\n"},     {9, "9\r\n"},       {10, "a\r\n"},        {15, "f\r\n"},
        {16, "10\r\n"},   {255, "ff\r\n"},    {2048, "800\r\n"},    {2049, "801\r\n"},
        {4096, "1000\r\n"}, {0xabcdef, "abcdef\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::chunkSizeLine(c.length), c.line) << c.length;
    }
}

// Only decimal digits are read, after at most one "+"; leading zeros are allowed at any count.
// Empty text, blanks, other signs, or a value past the int64 maximum give -1. "-0" and "-000" give
// 0, while "-1" and the most negative int64 give -1, so "-1" reads the same as a rejected value.
TEST(ReplyHead, ParsesDeclaredLength)
{
    const struct {
        std::string_view value;
        std::int64_t length;
    } cases[] = {
        {"0", 0},
        {"5", 5},
        {"007", 7},
        {"2048", 2048},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", -1},
        {"99999999999999999999", -1},
        {"", -1},
        {"-1", -1},
        {"abc", -1},
        {"5 ", -1},
        {" 5", -1},
        {"5x", -1},
        {"0x10", -1},
        {"1e3", -1},
        {"++5", -1},
        {"5,5", -1},
        {"+5", 5},
        {"+0", 0},
        {"-0", 0},
        {"-000", 0},
        {"+-0", 0}, // one "+" is passed over, then "-0" reads as 0
        {"+-5", -1},
        {"-+0", -1},
        {"+", -1},
        {"-", -1},
        {"+-", -1},
        {"-9223372036854775808", -1},
        {"00000000000000000000000000000000000000007", 7},
    };
    for (const auto& c : cases) {
        // PrintToString quotes the value so the empty and blank rows show in a failure.
        EXPECT_EQ(http::parseDeclaredLength(c.value), c.length) << testing::PrintToString(std::string(c.value));
    }
}

// Reuse is allowed unless the plan asked to close, a write failed, the request body was closed
// early, or a body was due and the bytes written differ from a declared length. HEAD and bodiless
// statuses skip that count, -1 means there is no length to check, and a default ReuseFacts allows
// reuse.
TEST(ReplyHead, DecidesWhetherTheConnectionIsReused)
{
    const struct {
        const char* name;
        http::ReuseFacts facts;
        bool reuse;
    } cases[] = {
        {"nothing against it", {}, true},
        {"body of the declared length", {.declaredLength = 10, .bytesWritten = 10}, true},
        {"no declared length", {.declaredLength = -1, .bytesWritten = 5000}, true},
        {"marked close-after-reply", {.closeAfterReply = true, .declaredLength = 10, .bytesWritten = 10}, false},
        {"body shorter than declared", {.declaredLength = 10, .bytesWritten = 5}, false},
        {"write beyond the declared length", {.declaredLength = 10, .bytesWritten = 11}, false},
        {"HEAD sends no body", {.isHead = true, .declaredLength = 10, .bytesWritten = 0}, true},
        {"status without a body", {.bodyAllowed = false, .declaredLength = 10, .bytesWritten = 0}, true},
        {"write failed", {.declaredLength = 10, .bytesWritten = 10, .writeFailed = true}, false},
        {"request body closed early", {.declaredLength = 10, .bytesWritten = 10, .bodyClosedEarly = true}, false},
        {"HEAD with a failed write", {.isHead = true, .writeFailed = true}, false},
    };
    for (const auto& c : cases) {
        // The row's name goes in the failure message.
        EXPECT_EQ(http::mayReuseConnection(c.facts), c.reuse) << c.name;
    }
}

} // namespace
