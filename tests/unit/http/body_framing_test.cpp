/*
 * Tests frameBody, which uses the HTTP version, the method and the header fields to decide how a
 * request body is delimited, or refuses the head with a FramingError. Each case builds a HeaderMap
 * in the listed order and frames it. On success the test checks the declared length, the chunked
 * flag, whether the connection closes after the reply, and which header fields framing left in
 * place.
 */
#include "http/core/body_framing.h"

#include "http/core/request.h"
#include "support/header_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using http::FramingError;
using http::HeaderMap;
using http::HttpVersion;
using testing_support::describe;

// Versions used by most cases; the cases build 0.0 and 0.9 inline.
constexpr HttpVersion k10{1, 0};
constexpr HttpVersion k11{1, 1};

// One head to frame and its expected outcome. A length of -1 means the body is chunked, which the
// loop checks against the chunked flag.
struct FramingCase {
    std::string_view what;
    HttpVersion version;
    std::string_view method;
    std::vector<std::pair<std::string, std::string>> fields;
    std::optional<FramingError> error; ///< nullopt: framing must succeed
    std::int64_t length = 0;
    std::string headerAfter = {}; ///< what framing leaves of the header
    bool closeAfterReply = false;
};

// Trailer lists are split on commas with blank elements skipped, so " , " passes. Names are
// trimmed and compared with framing field names ignoring case. A framing name such as " TRAILER "
// or "Content-length" fails with BadTrailerName, and this is reported ahead of
// TrailerWithoutChunked. Names that only resemble a framing field, such as "Content-Lengths",
// pass.
TEST(BodyFraming, FramesOrRefusesEachHead)
{
    constexpr auto kBadLength = FramingError::BadContentLength;
    // On 1.1 any coding list other than a single "chunked" is unsupported, including "identity",
    // an empty value and a trailing empty element. "chunked" listed twice, or a second
    // Transfer-Encoding line even if empty, has its own error.
    constexpr auto kUnsupported = FramingError::UnsupportedTransferCoding;
    // HEAD may carry no body framing beyond one unpadded "Content-Length: 0". Method matching is
    // case-sensitive, so "head" is framed like any other method and its length of 5 is accepted.
    constexpr auto kHeadBody = FramingError::HeadWithBody;
    // Content-Length may carry one leading "+" and surrounding blanks, and may reach INT64_MAX
    // (2^63 - 1); 2^63 fails. A blank value is dropped from the header. Two Content-Length fields
    // fail even when they are equal. Chunked on 1.1 and on 0.0 overrides any Content-Length. On
    // 1.0 and 0.9, Transfer-Encoding is ignored and closeAfterReply is set.
    const std::vector<FramingCase> cases = {
        {"no body", k11, "GET", {{"X-Keep", "1"}}, std::nullopt, 0, "X-Keep=1"},
        {"length", k11, "POST", {{"Content-Length", "5"}, {"X-Keep", "1"}}, std::nullopt, 5,
         "Content-Length=5;X-Keep=1"},
        {"length with plus", k11, "POST", {{"Content-Length", "+5"}}, std::nullopt, 5, "Content-Length=+5"},
        {"length trimmed", k11, "POST", {{"Content-Length", " 007\t"}}, std::nullopt, 7, "Content-Length= 007\t"},
        {"largest length", k11, "POST", {{"Content-Length", "9223372036854775807"}}, std::nullopt, INT64_MAX,
         "Content-Length=9223372036854775807"},
        {"length past 63 bits", k11, "POST", {{"Content-Length", "9223372036854775808"}}, kBadLength},
        {"negative length", k11, "POST", {{"Content-Length", "-1"}}, kBadLength},
        {"minus zero", k11, "POST", {{"Content-Length", "-0"}}, kBadLength},
        {"word as length", k11, "POST", {{"Content-Length", "abc"}}, kBadLength},
        {"plus alone", k11, "POST", {{"Content-Length", "+"}}, kBadLength},
        {"two pluses", k11, "POST", {{"Content-Length", "++5"}}, kBadLength},
        {"two numbers", k11, "POST", {{"Content-Length", "1 2"}}, kBadLength},
        {"empty length is dropped", k11, "POST", {{"Content-Length", " "}, {"X-Keep", "1"}}, std::nullopt, 0,
         "X-Keep=1"},
        {"same length twice", k11, "POST", {{"Content-Length", "5"}, {"Content-Length", "5"}},
         FramingError::SeveralContentLengths},

        {"chunked wins over length", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}, {"Content-Length", "6"}}, std::nullopt, -1},
        {"coding names any case", k11, "POST", {{"Transfer-Encoding", " Chunked "}}, std::nullopt, -1},
        {"chunked on 0.0", HttpVersion{0, 0}, "POST", {{"Transfer-Encoding", "chunked"}}, std::nullopt, -1},
        {"chunked ignored on 1.0, and nothing after it trusted", k10, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "3"}}, std::nullopt, 3, "Content-Length=3", true},
        {"gzip ignored on 0.9", HttpVersion{0, 9}, "POST", {{"Transfer-Encoding", "gzip"}}, std::nullopt, 0, {},
         true},
        {"gzip", k11, "POST", {{"Transfer-Encoding", "gzip"}}, kUnsupported},
        {"gzip before chunked", k11, "POST", {{"Transfer-Encoding", "gzip, chunked"}}, kUnsupported},
        {"empty coding", k11, "POST", {{"Transfer-Encoding", ""}}, kUnsupported},
        {"chunked twice", k11, "POST", {{"Transfer-Encoding", "chunked, chunked"}},
         FramingError::TooManyTransferCodings},
        {"identity after chunked", k11, "POST", {{"Transfer-Encoding", "chunked, identity, gzip"}}, kUnsupported},
        {"identity before chunked", k11, "POST", {{"Transfer-Encoding", "identity, chunked"}}, kUnsupported},
        {"identity alone", k11, "POST", {{"Transfer-Encoding", "identity"}, {"Content-Length", "4"}}, kUnsupported},
        {"chunked and an empty element", k11, "POST", {{"Transfer-Encoding", "chunked,"}}, kUnsupported},
        {"a second coding line", k11, "POST", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}},
         FramingError::SeveralTransferEncodings},
        {"a second, empty coding line", k11, "POST", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", ""}},
         FramingError::SeveralTransferEncodings},
        {"two coding lines on 1.0 are ignored, and nothing after them trusted", k10, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}}, std::nullopt, 0, {}, true},

        {"HEAD with zero length", k11, "HEAD", {{"Content-Length", "0"}}, std::nullopt, 0, "Content-Length=0"},
        {"HEAD with length", k11, "HEAD", {{"Content-Length", "5"}}, kHeadBody},
        {"HEAD with zero twice", k11, "HEAD", {{"Content-Length", "0"}, {"Content-Length", "0"}}, kHeadBody},
        {"HEAD with padded zero", k11, "HEAD", {{"Content-Length", " 0"}}, kHeadBody},
        {"HEAD announced chunked", k11, "HEAD", {{"Transfer-Encoding", "chunked"}}, kHeadBody},
        {"HEAD announced chunked, with a zero length", k11, "HEAD",
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "0"}}, kHeadBody},
        {"HEAD announced chunked on 1.0: ignored", k10, "HEAD", {{"Transfer-Encoding", "chunked"}}, std::nullopt, 0,
         {}, true},
        {"head in lower case", k11, "head", {{"Content-Length", "5"}}, std::nullopt, 5, "Content-Length=5"},

        {"trailer names", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Trailer", "x-sum, , X-OTHER"}, {"Trailer", "Date"}}, std::nullopt, -1},
        {"blank trailer list", k11, "POST", {{"Trailer", " , "}}, std::nullopt, 0},
        {"trailer without chunked", k11, "POST", {{"Trailer", "X-Sum"}, {"Content-Length", "2"}},
         FramingError::TrailerWithoutChunked},
        {"framing field as trailer", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Trailer", "X-Sum, transfer-encoding"}}, FramingError::BadTrailerName},
        {"each framing field as trailer", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Trailer", "X-Sum"}, {"Trailer", " TRAILER "}},
         FramingError::BadTrailerName},
        {"length as trailer", k11, "POST", {{"Transfer-Encoding", "chunked"}, {"Trailer", "Content-length"}},
         FramingError::BadTrailerName},
        {"bad trailer name before the missing chunked", k11, "POST", {{"Trailer", "X-Sum, Content-Length"}},
         FramingError::BadTrailerName},
        {"name that only looks like a framing field", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Trailer", "Content-Lengths, Trailer\t1"}}, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderMap header;
        for (const auto& [name, value] : c.fields) {
            header.add(name, value);
        }
        // frameBody edits header in place, which is why the header is checked after the call.
        const auto result = http::frameBody(c.version, c.method, header);
        EXPECT_EQ(result.error, c.error);
        // A refused head has no framing to check, so the remaining expectations apply only to
        // successes.
        if (result.error) {
            continue;
        }
        EXPECT_EQ(result.framing.declaredLength, c.length);
        // Chunked and a declared length exclude each other; -1 is the only length that goes with
        // chunked.
        EXPECT_EQ(result.framing.chunked, c.length == -1);
        // The cases that ignore Transfer-Encoding on 1.0 or 0.9 expect this flag, because no later
        // body boundary can be trusted.
        EXPECT_EQ(result.framing.closeAfterReply, c.closeAfterReply);
        // describe writes the remaining fields as "Name=value" joined by ";" in order, so this
        // shows what framing removed. In successful cases every Transfer-Encoding and Trailer
        // field is gone, along with a blank Content-Length and any Content-Length beside chunked.
        EXPECT_EQ(describe(header), c.headerAfter);
    }
}

} // namespace
