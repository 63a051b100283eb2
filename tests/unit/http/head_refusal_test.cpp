/*
 * Tests three pure decisions about a request head that could not be accepted. reasonToldToClient
 * gives the optional reason text for a HeadError. refusalFor picks a Refusal from that error, the
 * header budget left and how the read ended. refusalBytes turns a Refusal and an error into the
 * exact bytes sent. The tables share kEveryError and the two expected replies, so a new HeadError
 * needs a row in the first test, which its static_assert enforces, and, if it carries a reason, a
 * row in the last test's told table.
 */
#include "http/core/head_refusal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using http::HeadError;
using http::ReadEnd;
using http::Refusal;

// Lists each HeadError once; the byte test loops over it, and the first test's static_assert
// compares its table's size with this array's.
constexpr HeadError kEveryError[] = {
    HeadError::EndBeforeRequest, HeadError::MalformedRequestLine, HeadError::MalformedVersion,
    HeadError::MalformedTarget,  HeadError::MalformedFieldLine,   HeadError::EndInsideHead,
    HeadError::FramingFailed,    HeadError::UnsupportedVersion,   HeadError::MissingHost,
    HeadError::TooManyHosts,     HeadError::MalformedHost,        HeadError::InvalidHeaderName,
    HeadError::InvalidHeaderValue,
};

// Neither reply has a Content-Length, so its body runs to the close the Connection line announces,
// which lets a reason be appended to the body without touching the head. Counted: 26 bytes of
// status line, 26 of Content-Type, 19 of Connection, 2 of blank line and 15 of body give the 88
// checked below.
const std::string kBadRequest
    = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n400 Bad Request";
// Same shape with a 431 status: a 46-byte status line, 26 + 19 + 2 more bytes of head, and a
// 35-byte body make the 128 checked below.
const std::string kHeadTooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\n"
                                  "Connection: close\r\n\r\n431 Request Header Fields Too Large";

// The rows split the errors in two: those from reading or parsing the head give no reason, while a
// broken rule about the version, the Host field, or a header name or value gives a short text.
TEST(HeadRefusal, TellsTheClientOnlyOfBrokenRules)
{
    const struct {
        HeadError error;
        // nullopt means the client gets the plain 400 and nothing more.
        std::optional<std::string_view> told;
    } cases[] = {
        {HeadError::EndBeforeRequest, std::nullopt},
        {HeadError::MalformedRequestLine, std::nullopt},
        {HeadError::MalformedVersion, std::nullopt},
        {HeadError::MalformedTarget, std::nullopt},
        {HeadError::MalformedFieldLine, std::nullopt},
        {HeadError::EndInsideHead, std::nullopt},
        {HeadError::FramingFailed, std::nullopt},
        {HeadError::UnsupportedVersion, "unsupported protocol version"},
        {HeadError::MissingHost, "missing required Host header"},
        {HeadError::TooManyHosts, "too many Host headers"},
        {HeadError::MalformedHost, "malformed Host header"},
        {HeadError::InvalidHeaderName, "invalid header name"},
        {HeadError::InvalidHeaderValue, "invalid header value"},
    };
    // Fails to compile when an error is added to kEveryError without a row here, or the other way
    // round.
    static_assert(std::size(cases) == std::size(kEveryError));
    for (const auto& c : cases) {
        // The enum's number names the failing row, since the trace needs printable text.
        SCOPED_TRACE(static_cast<int>(c.error));
        EXPECT_EQ(http::reasonToldToClient(c.error), c.told);
    }
}

// The rows fix a precedence. An error with a reason wins even with the budget spent or after a
// timeout. Otherwise a spent budget gives 431, even on a timeout or before any request. Otherwise
// a timeout, or a clean close before a request, stays silent. Anything else, a failed read before
// a request included, is a plain 400.
TEST(HeadRefusal, DecidesHowToRefuseEachHead)
{
    const struct {
        const char* what;
        HeadError error;
        // Rows give 1000 when budget is left and 0 when it is spent.
        std::int64_t budgetLeft;
        ReadEnd end;
        Refusal want;
    } cases[] = {
        {"peer closed before a request", HeadError::EndBeforeRequest, 1000, ReadEnd::Clean, Refusal::Silent},
        {"reading failed before a request", HeadError::EndBeforeRequest, 1000, ReadEnd::Failed, Refusal::BadRequest},
        {"keep-alive probe unanswered", HeadError::EndBeforeRequest, 1000, ReadEnd::TimedOut, Refusal::Silent},
        {"timed out inside a head", HeadError::EndInsideHead, 1000, ReadEnd::TimedOut, Refusal::Silent},
        {"timed out inside a line", HeadError::MalformedFieldLine, 1000, ReadEnd::TimedOut, Refusal::Silent},
        {"peer closed inside a head", HeadError::EndInsideHead, 1000, ReadEnd::Clean, Refusal::BadRequest},
        {"malformed request line", HeadError::MalformedRequestLine, 1000, ReadEnd::Clean, Refusal::BadRequest},
        {"malformed version", HeadError::MalformedVersion, 1000, ReadEnd::Clean, Refusal::BadRequest},
        {"malformed target", HeadError::MalformedTarget, 1000, ReadEnd::Clean, Refusal::BadRequest},
        {"malformed field line", HeadError::MalformedFieldLine, 1000, ReadEnd::Failed, Refusal::BadRequest},
        {"framing failed", HeadError::FramingFailed, 1000, ReadEnd::Clean, Refusal::BadRequest},
        {"budget spent", HeadError::EndInsideHead, 0, ReadEnd::Clean, Refusal::HeadTooLarge},
        {"budget spent on a timeout", HeadError::MalformedFieldLine, 0, ReadEnd::TimedOut, Refusal::HeadTooLarge},
        {"budget spent before a request", HeadError::EndBeforeRequest, 0, ReadEnd::Clean, Refusal::HeadTooLarge},
        {"broken rule", HeadError::MissingHost, 1000, ReadEnd::Clean, Refusal::BadRequestWithReason},
        {"broken rule as the budget ran out", HeadError::InvalidHeaderValue, 0, ReadEnd::Clean,
         Refusal::BadRequestWithReason},
        {"broken rule, then a timeout", HeadError::UnsupportedVersion, 1000, ReadEnd::TimedOut,
         Refusal::BadRequestWithReason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The error, the budget and the read end are passed together, so one error can want
        // different refusals, as EndBeforeRequest does across its four rows.
        EXPECT_EQ(http::refusalFor(c.error, c.budgetLeft, c.end), c.want);
    }
}

// Silent sends nothing, and the two fixed refusals are the same bytes whatever the error; only
// BadRequestWithReason depends on it.
TEST(HeadRefusal, SendsTheExactBytesOfEachRefusal)
{
    // Checks the expected strings themselves against the sizes worked out beside them.
    EXPECT_EQ(kBadRequest.size(), 88u);
    EXPECT_EQ(kHeadTooLarge.size(), 128u);
    for (const HeadError error : kEveryError) {
        SCOPED_TRACE(static_cast<int>(error));
        EXPECT_EQ(http::refusalBytes(Refusal::Silent, error), "");
        EXPECT_EQ(http::refusalBytes(Refusal::BadRequest, error), kBadRequest);
        EXPECT_EQ(http::refusalBytes(Refusal::HeadTooLarge, error), kHeadTooLarge);
    }
    // Each row is kBadRequest followed by ": " and the text from the first test's table, so
    // MissingHost ends in "400 Bad Request: missing required Host header".
    const struct {
        HeadError error;
        std::string bytes;
    } told[] = {
        {HeadError::UnsupportedVersion, kBadRequest + ": unsupported protocol version"},
        {HeadError::MissingHost, kBadRequest + ": missing required Host header"},
        {HeadError::TooManyHosts, kBadRequest + ": too many Host headers"},
        {HeadError::MalformedHost, kBadRequest + ": malformed Host header"},
        {HeadError::InvalidHeaderName, kBadRequest + ": invalid header name"},
        {HeadError::InvalidHeaderValue, kBadRequest + ": invalid header value"},
    };
    for (const auto& c : told) {
        SCOPED_TRACE(static_cast<int>(c.error));
        EXPECT_EQ(http::refusalBytes(Refusal::BadRequestWithReason, c.error), c.bytes);
    }
}

} // namespace
