/*
 * Table-driven unit tests for three stages of request handling: parsing a request target, choosing
 * how a request body is framed from its header, and decoding a chunked body. Each table row is fed
 * to http::parseTarget, http::frameBody or a ChunkedDecoder, and the result is flattened into a
 * string or field set so a mismatch shows every part at once. The chunked cases go through a
 * simulated connection that refills a bounded read buffer whenever the decoder asks. Each chunked
 * case is run several ways: whole, one byte at a time, and split at every position. Each way must
 * reach the same outcome.
 */
#include "http/core/request.h"

#include "support/header_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using http::ChunkedDecoder;
using http::HeaderMap;
using http::HttpVersion;
using http::Url;

/// What a parsed target should hold; a user, password or query that is set
/// stands for one that is present.
struct WantUrl {
    std::string scheme = {};
    std::string opaque = {};
    std::optional<std::string> user = {};
    std::optional<std::string> password = {};
    std::string host = {};
    std::string path = {};
    std::optional<std::string> query = {};
};

// Flattens the expected fields into one line. An absent user, password or query is left out
// entirely, so a present but empty query ("query=") never matches an absent one.
std::string describe(const WantUrl& url)
{
    std::string out = "scheme=" + url.scheme + " opaque=" + url.opaque;
    if (url.user) {
        out += " user=" + *url.user;
    }
    if (url.password) {
        out += " password=" + *url.password;
    }
    out += " host=" + url.host + " path=" + url.path;
    if (url.query) {
        out += " query=" + *url.query;
    }
    return out;
}

// Maps a parsed Url onto the WantUrl shape, using the hasUser, hasPassword and hasQuery flags for
// presence so both describe overloads compare presence as well as text. The query comes from
// rawQuery, which is why the expected queries keep escapes such as "%20".
std::string describe(const Url& url)
{
    // The brace list fills scheme and opaque by position, so it depends on those being the first
    // two members of WantUrl.
    WantUrl fields{url.scheme, url.opaque};
    if (url.hasUser) {
        fields.user = url.user;
    }
    if (url.hasPassword) {
        fields.password = url.password;
    }
    fields.host = url.host;
    fields.path = url.path;
    if (url.hasQuery) {
        fields.query = url.rawQuery;
    }
    return describe(fields);
}

using testing_support::describe;

// ---------------------------------------------------------------------------
// Request targets

struct TargetCase {
    // Compared exactly: the "connect" row in lower case is parsed as an ordinary absolute or
    // opaque target, not as an authority.
    std::string_view method;
    std::string target;
    std::optional<WantUrl> want; ///< nullopt: the target must be refused
};

// Every target is parsed together with its method. A refused target must yield no value, and an
// accepted one must match every field, including which optional parts are present.
TEST(RequestTarget, ParsesOrRefusesEachForm)
{
    // Bytes above 0x7F in a host are expected to be accepted and kept as sent, unlike spaces or
    // braces, which are refused.
    const std::string nonAsciiHost = "http://h\xC3\xA9/";
    // The rows show that percent escapes are decoded in the path and host ("h%41" becomes "hA")
    // but not in the query. The scheme is lowercased while the host keeps its case, and a port
    // that is empty is allowed but one that is not numeric is refused.
    const std::vector<TargetCase> cases = {
        // Origin form.
        {"GET", "/a/b.css", WantUrl{.path = "/a/b.css"}},
        {"GET", "/a%2Fb", WantUrl{.path = "/a/b"}},
        {"GET", "/%4a%4A", WantUrl{.path = "/JJ"}},
        {"GET", "/a+b", WantUrl{.path = "/a+b"}},
        {"GET", "/a#frag", WantUrl{.path = "/a#frag"}},
        {"GET", "//host/x", WantUrl{.path = "//host/x"}}, // no scheme, so no authority
        {"GET", "/a%zz", std::nullopt},
        {"GET", "/a%2", std::nullopt},
        {"GET", "/a%", std::nullopt},
        {"GET", "", std::nullopt},
        {"GET", "a/b", std::nullopt},
        {"GET", "1http://h/", std::nullopt}, // a scheme begins with a letter
        {"GET", ":80/x", std::nullopt},
        {"GET", "*", WantUrl{.path = "*"}},
        {"OPTIONS", "*?", std::nullopt},

        // Queries are cut off before the path is decoded, and kept as sent.
        {"GET", "/x?", WantUrl{.path = "/x", .query = ""}},
        {"GET", "/x?a=1", WantUrl{.path = "/x", .query = "a=1"}},
        {"GET", "/x??", WantUrl{.path = "/x", .query = "?"}},
        {"GET", "/p%3Fq?r%20s?t", WantUrl{.path = "/p?q", .query = "r%20s?t"}},

        // Absolute form.
        {"GET", "HTTP://Example.COM/x", WantUrl{.scheme = "http", .host = "Example.COM", .path = "/x"}},
        {"GET", "http://h", WantUrl{.scheme = "http", .host = "h"}},
        {"GET", "http://h?q", WantUrl{.scheme = "http", .host = "h", .query = "q"}},
        {"GET", "http:/x", WantUrl{.scheme = "http", .path = "/x"}},
        {"GET", "http:///x", WantUrl{.scheme = "http", .path = "/x"}},
        {"GET", "http://h%41:80/%41", WantUrl{.scheme = "http", .host = "hA:80", .path = "/A"}},
        {"GET", "http://h:/", WantUrl{.scheme = "http", .host = "h:", .path = "/"}},
        {"GET", "http://a:b:80/", WantUrl{.scheme = "http", .host = "a:b:80", .path = "/"}},
        {"GET", "http://[::1]:8080/x", WantUrl{.scheme = "http", .host = "[::1]:8080", .path = "/x"}},
        {"GET", "http://h<\">/", WantUrl{.scheme = "http", .host = "h<\">", .path = "/"}},
        {"GET", nonAsciiHost, WantUrl{.scheme = "http", .host = "h\xC3\xA9", .path = "/"}},
        {"GET", "http://h:8a/", std::nullopt},
        {"GET", "http://a:b/", std::nullopt},
        {"GET", "http://[::1/x", std::nullopt},
        {"GET", "http://[::1]x/", std::nullopt},
        {"GET", "http://h st/", std::nullopt},
        {"GET", "http://h{x}/", std::nullopt},
        {"GET", "http://h%zz/", std::nullopt},

        // User information: split at its first ":", ended by the last "@".
        {"GET", "http://us%65r:p%40ss@h:80/x",
         WantUrl{.scheme = "http", .user = "user", .password = "p@ss", .host = "h:80", .path = "/x"}},
        {"GET", "http://a@b:c:d@h/",
         WantUrl{.scheme = "http", .user = "a@b", .password = "c:d", .host = "h", .path = "/"}},
        {"GET", "http://@h/", WantUrl{.scheme = "http", .user = "", .host = "h", .path = "/"}},
        {"GET", "http://u:@h/", WantUrl{.scheme = "http", .user = "u", .password = "", .host = "h", .path = "/"}},
        {"GET", "http://u%zz@h/", std::nullopt},

        // A scheme without "/" after it leaves an opaque rest.
        {"GET", "mailto:someone@example.com", WantUrl{.scheme = "mailto", .opaque = "someone@example.com"}},
        {"GET", "example.com:443", WantUrl{.scheme = "example.com", .opaque = "443"}},
        {"GET", "a+b-c.d:x%zz?q", WantUrl{.scheme = "a+b-c.d", .opaque = "x%zz", .query = "q"}},

        // CONNECT names an authority; only the method spelled exactly so.
        {"CONNECT", "example.com:443", WantUrl{.host = "example.com:443"}},
        {"CONNECT", "u@[::1]:443", WantUrl{.user = "u", .host = "[::1]:443"}},
        {"CONNECT", "h:443/x?q", WantUrl{.host = "h:443", .path = "/x", .query = "q"}},
        {"CONNECT", "/x", WantUrl{.path = "/x"}},
        {"CONNECT", "h:port", std::nullopt},
        {"connect", "example.com:443", WantUrl{.scheme = "example.com", .opaque = "443"}},
    };
    for (const auto& c : cases) {
        // Labels any failure inside this iteration with the method and target that caused it.
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const auto got = http::parseTarget(c.method, c.target);
        // ASSERT_EQ returns from the whole test on a presence mismatch, so rows after the first
        // such failure are not checked.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(describe(*got), describe(*c.want));
        }
    }
}

// ---------------------------------------------------------------------------
// Body framing

constexpr HttpVersion k10{1, 0};
constexpr HttpVersion k11{1, 1};

struct FramingCase {
    std::string_view what;
    HttpVersion version;
    std::string_view method;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string reason; ///< empty: framing must succeed
    // The loop expects the chunked flag to be set exactly when this is -1, so -1 marks a chunked
    // body here rather than a length.
    std::int64_t length = 0;
    // Expected names appear with canonical capitalisation and with blank list items dropped, as in
    // the "trailer names" row, where "x-sum, , X-OTHER" gives X-Sum and X-Other.
    std::vector<std::string> trailerNames = {};
    std::string headerAfter = {}; ///< what framing leaves of the header
};

// Builds a header from each row, frames it, and checks the outcome, the reason text, the length,
// the chunked flag, the trailer names and what remains of the header.
TEST(BodyFraming, FramesOrRefusesEachHead)
{
    // One reason text is shared by every malformed or out-of-range Content-Length, e.g.
    // 9223372036854775808, which is INT64_MAX + 1.
    const std::string badLength = "bad Content-Length";
    // Rows that succeed but give no headerAfter expect framing to leave the header empty. For
    // example, after "chunked wins over length" neither Transfer-Encoding nor either
    // Content-Length remains. After "gzip ignored on 0.9" the Transfer-Encoding field is gone even
    // though it was ignored.
    const std::vector<FramingCase> cases = {
        {"no body", k11, "GET", {{"X-Keep", "1"}}, "", 0, {}, "X-Keep=1"},
        {"length", k11, "POST", {{"Content-Length", "5"}, {"X-Keep", "1"}}, "", 5, {}, "Content-Length=5;X-Keep=1"},
        {"length with plus", k11, "POST", {{"Content-Length", "+5"}}, "", 5, {}, "Content-Length=+5"},
        {"length trimmed", k11, "POST", {{"Content-Length", " 007\t"}}, "", 7, {}, "Content-Length= 007\t"},
        {"largest length", k11, "POST", {{"Content-Length", "9223372036854775807"}}, "", INT64_MAX, {},
         "Content-Length=9223372036854775807"},
        {"length past 63 bits", k11, "POST", {{"Content-Length", "9223372036854775808"}}, badLength},
        {"negative length", k11, "POST", {{"Content-Length", "-1"}}, badLength},
        {"word as length", k11, "POST", {{"Content-Length", "abc"}}, badLength},
        {"plus alone", k11, "POST", {{"Content-Length", "+"}}, badLength},
        {"two numbers", k11, "POST", {{"Content-Length", "1 2"}}, badLength},
        {"empty length is dropped", k11, "POST", {{"Content-Length", " "}, {"X-Keep", "1"}}, "", 0, {}, "X-Keep=1"},
        {"same length twice", k11, "POST", {{"Content-Length", "5"}, {"Content-Length", "5"}},
         "http: message cannot contain multiple Content-Length headers"},

        {"chunked wins over length", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}, {"Content-Length", "6"}}, "", -1},
        {"coding names any case", k11, "POST", {{"Transfer-Encoding", " Chunked "}}, "", -1},
        {"chunked on 0.0", HttpVersion{0, 0}, "POST", {{"Transfer-Encoding", "chunked"}}, "", -1},
        {"chunked ignored on 1.0", k10, "POST", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "3"}}, "", 3,
         {}, "Content-Length=3"},
        {"gzip ignored on 0.9", HttpVersion{0, 9}, "POST", {{"Transfer-Encoding", "gzip"}}, "", 0},
        {"gzip", k11, "POST", {{"Transfer-Encoding", "gzip"}}, "unsupported transfer encoding"},
        {"gzip before chunked", k11, "POST", {{"Transfer-Encoding", "gzip, chunked"}}, "unsupported transfer encoding"},
        {"empty coding", k11, "POST", {{"Transfer-Encoding", ""}}, "unsupported transfer encoding"},
        {"chunked twice", k11, "POST", {{"Transfer-Encoding", "chunked, chunked"}}, "too many transfer encodings"},
        {"identity ends the list", k11, "POST", {{"Transfer-Encoding", "chunked, identity, gzip"}}, "", -1},
        {"identity alone", k11, "POST", {{"Transfer-Encoding", "identity"}, {"Content-Length", "4"}}, "", 4, {},
         "Content-Length=4"},
        {"only the first coding value", k11, "POST", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}},
         "", -1},

        {"HEAD with zero length", k11, "HEAD", {{"Content-Length", "0"}}, "", 0, {}, "Content-Length=0"},
        {"HEAD with length", k11, "HEAD", {{"Content-Length", "5"}},
         "http: method cannot contain a Content-Length; got \"5\""},
        {"HEAD with zero twice", k11, "HEAD", {{"Content-Length", "0"}, {"Content-Length", "0"}},
         "http: method cannot contain a Content-Length; got \"0\" \"0\""},
        {"HEAD announced chunked", k11, "HEAD", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}}, "", 0},
        {"head in lower case", k11, "head", {{"Content-Length", "5"}}, "", 5, {}, "Content-Length=5"},

        {"trailer names", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Trailer", "x-sum, , X-OTHER"}, {"Trailer", "Date"}}, "", -1,
         {"X-Sum", "X-Other", "Date"}},
        {"blank trailer list", k11, "POST", {{"Trailer", " , "}}, "", 0},
        {"trailer without chunked", k11, "POST", {{"Trailer", "X-Sum"}, {"Content-Length", "2"}},
         "trailer header without chunked transfer encoding"},
        {"framing field as trailer", k11, "POST",
         {{"Transfer-Encoding", "chunked"}, {"Trailer", "X-Sum, transfer-encoding"}}, "bad trailer key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh header per row is needed because frameBody is expected to edit the header it is
        // given.
        HeaderMap header;
        for (const auto& [name, value] : c.fields) {
            header.add(name, value);
        }
        const auto result = http::frameBody(c.version, c.method, header);
        // The reason is compared even on success, so a successful framing must leave it empty.
        EXPECT_EQ(result.ok, c.reason.empty());
        EXPECT_EQ(result.reason, c.reason);
        if (!result.ok) {
            // After a refusal nothing else is checked, including what the header holds.
            continue;
        }
        EXPECT_EQ(result.framing.declaredLength, c.length);
        EXPECT_EQ(result.framing.chunked, c.length == -1);
        EXPECT_EQ(result.framing.trailerNames, c.trailerNames);
        // Expected strings take the form Name=value joined by ";", so "Content-Length= 007\t"
        // shows that a trimmed length still leaves its raw value in the header.
        EXPECT_EQ(describe(header), c.headerAfter);
    }
}

// ---------------------------------------------------------------------------
// Chunked decoding

using Status = ChunkedDecoder::Status;

/// How the simulated connection delivers bytes and how its reader takes them.
struct Feed {
    std::size_t firstRead = 0; ///< bytes of the first read; 0: as many as fit
    std::size_t laterReads = 0; ///< bytes of each later read; 0: as many as fit
    std::size_t take = 0;      ///< body bytes taken per data step; 0: all offered
};

// Filled in once the decoder reaches End or Failed; body grows across every data step before that.
struct Decoded {
    Status status = Status::NeedMore;
    std::string body;
    std::string reason;
    std::string trailer;
    std::string rest; ///< input bytes the decoder left for whatever follows
};

/// Drives a decoder the way a connection does: a read buffer of `capacity`
/// bytes, refilled from `input` whenever the decoder asks for more, with
/// dropped bytes removed from its front. Checks the decoder's promises to
/// its caller on every step.
Decoded decode(std::string_view input, std::size_t capacity, const Feed& feed)
{
    ChunkedDecoder decoder;
    Decoded out;
    std::string buffer;
    std::size_t fed = 0;
    bool firstRead = true;
    // Caps the loop so a decoder that never settles fails the test instead of hanging. A 13-byte
    // input allows 4 * 13 + 16 = 68 steps.
    const std::size_t maxSteps = 4 * input.size() + 16;
    for (std::size_t steps = 0; steps < maxSteps; ++steps) {
        // Becomes true once every input byte has been placed in the buffer, telling the decoder no
        // more will come so it can report an end-of-input failure.
        const bool atEnd = fed == input.size();
        const auto step = decoder.next(buffer, capacity, atEnd);
        if (step.status == Status::End || step.status == Status::Failed) {
            // On a final outcome, skip may drop the bytes that ended the body. Whatever stays
            // buffered, plus the unread input, is the rest handed to the next message.
            EXPECT_LE(step.skip, buffer.size());
            buffer.erase(0, step.skip);
            out.status = step.status;
            out.reason = decoder.reason();
            out.trailer = describe(decoder.trailer());
            out.rest = buffer + std::string(input.substr(fed));
            // The outcome is final, whatever arrives afterwards.
            const auto again = decoder.next("5\r\nhello\r\n", capacity, false);
            EXPECT_EQ(again.status, step.status);
            EXPECT_EQ(again.skip, 0u);
            return out;
        }
        // Checked before erasing, because a skip larger than the buffer would otherwise silently
        // clear it.
        if (step.skip > buffer.size()) {
            ADD_FAILURE() << "skip " << step.skip << " beyond " << buffer.size() << " buffered bytes";
            return out;
        }
        buffer.erase(0, step.skip);
        if (step.status == Status::Data) {
            // A data step promises a nonzero count of body bytes that are already buffered once
            // skip has been applied.
            if (step.data == 0 || step.data > buffer.size()) {
                ADD_FAILURE() << "data " << step.data << " with " << buffer.size() << " bytes buffered";
                return out;
            }
            // With Feed::take set, fewer bytes than offered are taken, checking that the decoder
            // resumes correctly after a partial consume.
            const std::size_t take = feed.take == 0 ? step.data : std::min(feed.take, step.data);
            out.body.append(buffer, 0, take);
            buffer.erase(0, take);
            // Must be reported before the next call so the decoder knows how much of the current
            // chunk is still owed.
            decoder.consumed(take);
            continue;
        }
        // Asking for more when input is exhausted or the buffer is full would stall a real
        // connection; the decoder is expected to fail instead.
        if (atEnd || buffer.size() >= capacity) {
            ADD_FAILURE() << "asked for more bytes that can never come";
            return out;
        }
        // Fills the free space, bounded by the input left and then by the read limit. Capacity 16,
        // 10 buffered, 30 left and a limit of 1 gives a 1-byte read.
        std::size_t count = std::min(capacity - buffer.size(), input.size() - fed);
        const std::size_t limit = firstRead ? feed.firstRead : feed.laterReads;
        if (limit != 0) {
            count = std::min(count, limit);
        }
        // Only the first refill uses firstRead, so Feed{split} delivers split bytes and then full
        // reads.
        firstRead = false;
        buffer.append(input.substr(fed, count));
        fed += count;
    }
    ADD_FAILURE() << "no outcome after " << maxSteps << " steps";
    return out;
}

struct ChunkCase {
    std::string name;
    std::string input;
    std::size_t capacity;
    Status status;
    std::string body;
    std::string reason = {};
    std::string trailer = {};
    std::string rest = {}; ///< after End only: a failed body ends the connection
};

// Lets gtest name a failing parameter by its case name instead of printing its fields.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

// All fields must match, except that rest is compared only when End is expected, since a failed
// body ends the connection.
testing::AssertionResult sameOutcome(const Decoded& got, const ChunkCase& want)
{
    if (got.status == want.status && got.body == want.body && got.reason == want.reason
        && got.trailer == want.trailer && (want.status != Status::End || got.rest == want.rest)) {
        return testing::AssertionSuccess();
    }
    // The status is printed as its underlying number.
    return testing::AssertionFailure()
        << "got status " << static_cast<int>(got.status) << ", body \"" << got.body << "\", reason \""
        << got.reason << "\", trailer \"" << got.trailer << "\", rest \"" << got.rest << "\"";
}

class ChunkedDecoding : public testing::TestWithParam<ChunkCase> {};

// Three delivery patterns must all give the same outcome: whole reads, one byte per read with one
// body byte taken per step, and a first read cut at every split point followed by full reads.
TEST_P(ChunkedDecoding, GivesTheSameOutcomeHoweverTheBytesArrive)
{
    const ChunkCase& c = GetParam();
    ASSERT_TRUE(sameOutcome(decode(c.input, c.capacity, Feed{}), c)) << "whole";
    ASSERT_TRUE(sameOutcome(decode(c.input, c.capacity, Feed{1, 1, 1}), c)) << "byte by byte";
    for (std::size_t split = 1; split < c.input.size(); ++split) {
        ASSERT_TRUE(sameOutcome(decode(c.input, c.capacity, Feed{split}), c)) << "split at " << split;
    }
}

// Default capacity for the rows whose limit under test is not the buffer size.
constexpr std::size_t kBuffer = 4096;
// Shared reason text for input that ends inside a size line or chunk data.
const std::string kEof = "unexpected EOF";
const std::string kTooLong = "header line too long";
const std::string kLongTrailer = "http: suspiciously long trailer after chunked body";

std::vector<ChunkCase> chunkCases()
{
    // 40 bytes, written "28" in hex in the ChunkLargerThanBuffer row. That is more than its
    // 16-byte buffer, so the chunk arrives over several data steps.
    const std::string body40(40, 'b');
    // Size lines of kMaxSizeLine - 1 and kMaxSizeLine bytes, line end included.
    const std::string longestSizeLine = "5;" + std::string(ChunkedDecoder::kMaxSizeLine - 5, 'x') + "\r\n";
    const std::string tooLongSizeLine = "5;" + std::string(ChunkedDecoder::kMaxSizeLine - 4, 'x') + "\r\n";
    // Trailer blocks of 32 and 33 bytes, for a 32-byte buffer.
    const std::string fittingTrailer = "X: " + std::string(25, 'a') + "\r\n\r\n";
    // The "0\r\n" before either block is consumed first, so only the trailer block itself has to
    // fit the 32-byte buffer: 3 + 25 + 4 bytes fits, and 3 + 26 + 4 does not.
    const std::string overlongTrailer = "X: " + std::string(26, 'a') + "\r\n\r\n";
    // Worked limits: "5;" plus 12 x's plus CRLF is 16 bytes and fits a 16-byte buffer, while 13
    // x's make 17 and fail. Sixteen hex digits are accepted, but seventeen are refused even when
    // they are leading zeros. A trailer block ended only by bare line feeds fails, yet one with a
    // later CRLF CRLF ends at its first empty line and hands the bytes after it back as rest.
    return {
        {"OneChunk", "5\r\nhello\r\n0\r\n\r\n", kBuffer, Status::End, "hello"},
        {"ChunksThenNextRequest", "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\nGET / HTTP/1.1\r\n", kBuffer, Status::End,
         "abcdefg", "", "", "GET / HTTP/1.1\r\n"},
        {"HexDigitsOfEitherCase", "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n", kBuffer, Status::End,
         "0123456789abcdefghij"},
        {"ExtensionsIgnored", "5;ext=1\r\nhello\r\n0;last\r\n\r\n", kBuffer, Status::End, "hello"},
        {"BlanksAfterSizeIgnored", "5 \t \r\nhello\r\n0\r\n\r\n", kBuffer, Status::End, "hello"},
        {"BlankBeforeExtension", "5 ;ext\r\nhello\r\n0\r\n\r\n", kBuffer, Status::Failed, "",
         "invalid byte in chunk length"},
        {"BareLineFeedEndsSizeLine", "5\nhello\r\n0\n\r\n", kBuffer, Status::End, "hello"},
        {"EmptySizeLineEndsData", "\r\n\r\nnext", kBuffer, Status::End, "", "", "", "next"},
        {"SixteenDigits", "0000000000000005\r\nhello\r\n0\r\n\r\n", kBuffer, Status::End, "hello"},
        {"SeventeenDigits", "00000000000000005\r\nhello\r\n0\r\n\r\n", kBuffer, Status::Failed, "",
         "http chunk length too large"},
        {"LargestSizeThenEof", "ffffffffffffffff\r\nabc", kBuffer, Status::Failed, "abc", kEof},
        {"NotHex", "0x5\r\nhello\r\n0\r\n\r\n", kBuffer, Status::Failed, "", "invalid byte in chunk length"},
        {"DataNotFollowedByCrLf", "5\r\nhelloX\r\n0\r\n\r\n", kBuffer, Status::Failed, "hello",
         "malformed chunked encoding"},
        {"DataFollowedByBareLineFeed", "5\r\nhello\n0\r\n\r\n", kBuffer, Status::Failed, "hello",
         "malformed chunked encoding"},
        {"LongestSizeLine", longestSizeLine + "hello\r\n0\r\n\r\n", 2 * kBuffer, Status::End, "hello"},
        {"SizeLineTooLong", tooLongSizeLine + "hello\r\n0\r\n\r\n", 2 * kBuffer, Status::Failed, "", kTooLong},
        {"SizeLineFillsBuffer", "5;" + std::string(12, 'x') + "\r\nhello\r\n0\r\n\r\n", 16, Status::End, "hello"},
        {"SizeLineOverflowsBuffer", "5;" + std::string(13, 'x') + "\r\nhello\r\n0\r\n\r\n", 16, Status::Failed, "",
         kTooLong},
        {"ChunkLargerThanBuffer", "28\r\n" + body40 + "\r\n0\r\n\r\n", 16, Status::End, body40},
        {"EmptyInput", "", kBuffer, Status::Failed, "", kEof},
        {"EofInSizeLine", "5", kBuffer, Status::Failed, "", kEof},
        {"EofInData", "5\r\nhel", kBuffer, Status::Failed, "hel", kEof},
        {"EofBeforeDataEnd", "5\r\nhello\r", kBuffer, Status::Failed, "hello", kEof},
        {"EofAfterLastChunk", "5\r\nhello\r\n0\r\n", kBuffer, Status::Failed, "hello",
         "http: unexpected EOF reading trailer"},
        {"EofAfterOneTrailerByte", "0\r\n\r", kBuffer, Status::Failed, "", "http: unexpected EOF reading trailer"},
        {"Trailer", "4\r\nbody\r\n0\r\nX-Sum: abc\r\nx-other:  1 \r\n\r\nnext", kBuffer, Status::End, "body", "",
         "X-Other=1;X-Sum=abc", "next"},
        {"TrailerContinuationLine", "0\r\nX-A: b\r\n c\r\n\r\n", kBuffer, Status::End, "", "", "X-A=b c"},
        {"TrailerEndsAtFirstEmptyLine", "0\r\nA: 1\n\nB: 2\r\n\r\n", kBuffer, Status::End, "", "", "A=1",
         "B: 2\r\n\r\n"},
        {"TrailerEndsOnlyInBareLineFeeds", "0\r\nA: 1\n\n", kBuffer, Status::Failed, "", kLongTrailer},
        {"MalformedTrailerLine", "0\r\nno colon\r\n\r\n", kBuffer, Status::Failed, "",
         "malformed MIME header line: no colon"},
        {"TrailerFillsBuffer", "0\r\n" + fittingTrailer + "next", 32, Status::End, "", "",
         "X=" + std::string(25, 'a'), "next"},
        {"TrailerOverflowsBuffer", "0\r\n" + overlongTrailer, 32, Status::Failed, "", kLongTrailer},
    };
}

// Each row's name becomes the test name, so names must be unique and usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkedDecoding, testing::ValuesIn(chunkCases()),
                         [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

} // namespace
