/*
 * Tests HeadReader, which reads an HTTP request head from bytes handed over piece by piece and
 * ends either Accepted, with a parsed request, or Failed, with a HeadError. readHead plays the
 * connection: it appends each piece to the unconsumed bytes, passes them to feed and erases what
 * feed reports as used. When the pieces run out, it signals the end of input. describe folds the
 * final state, error or request into one string. Each table case is run whole, byte by byte and
 * split at every offset, and every delivery must give the same text and, when accepted, use
 * exactly the head.
 */
#include "http/core/head_reader.h"

#include "support/header_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using http::HeadReader;
using http::HeadError;
using State = HeadReader::State;

using testing_support::describe;

// Names each error for the expected texts. A value outside the listed enumerators falls through to
// its number, so a failure still shows what came back.
std::string nameOf(HeadError error)
{
    switch (error) {
    case HeadError::EndBeforeRequest:
        return "EndBeforeRequest";
    case HeadError::MalformedRequestLine:
        return "MalformedRequestLine";
    case HeadError::MalformedVersion:
        return "MalformedVersion";
    case HeadError::MalformedTarget:
        return "MalformedTarget";
    case HeadError::MalformedFieldLine:
        return "MalformedFieldLine";
    case HeadError::EndInsideHead:
        return "EndInsideHead";
    case HeadError::FramingFailed:
        return "FramingFailed";
    case HeadError::UnsupportedVersion:
        return "UnsupportedVersion";
    case HeadError::MissingHost:
        return "MissingHost";
    case HeadError::TooManyHosts:
        return "TooManyHosts";
    case HeadError::MalformedHost:
        return "MalformedHost";
    case HeadError::InvalidHeaderName:
        return "InvalidHeaderName";
    case HeadError::InvalidHeaderValue:
        return "InvalidHeaderValue";
    }
    return "HeadError " + std::to_string(static_cast<int>(error));
}

/// One text for the whole outcome, so that a table row names all of it.
std::string describe(HeadReader& reader)
{
    // Reading with an error, Failed without one, and Accepted with one each get a text that no row
    // expects, so a reader whose state and error disagree always fails the comparison.
    switch (reader.state()) {
    case State::Reading:
        return reader.error() ? "still reading, yet failed" : "still reading";
    case State::Failed:
        return reader.error() ? "failed: " + nameOf(*reader.error()) : "failed without an error";
    case State::Accepted:
        break;
    }
    if (reader.error()) {
        return "accepted, yet failed";
    }
    // Lists the method, target and protocol text as sent, then the parsed version, host, declared
    // length and header. For example, "GET / HTTP/01.01" shows as "HTTP/01.01 v1.1". In the
    // expected texts, a length of -1 appears for a chunked body and for the preface.
    const http::Request& r = reader.request();
    std::string out = r.method + ' ' + r.target + ' ' + r.protocol + " v" + std::to_string(r.version.major) + '.'
        + std::to_string(r.version.minor) + " host=" + r.host + " length=" + std::to_string(r.framing.declaredLength);
    if (r.preface) {
        out += " preface";
    }
    return out + " {" + describe(r.header) + '}';
}

// One readHead run: describe's text, whether the head was accepted, and the sum of the counts feed
// reported as used.
struct Outcome {
    std::string what;
    bool accepted = false;
    std::size_t consumed = 0;
};

/// Feeds `input` as a connection would: each piece is appended to what the
/// reader left unconsumed, and once the pieces run out the reader hears that
/// no more will come. `cuts` are the offsets where one piece ends.
Outcome readHead(std::string_view input, bool afterPost, std::vector<std::size_t> cuts)
{
    // The flag builds the reader as following a POST, which lets it pass over stray CR or LF bytes
    // ahead of the request line.
    HeadReader reader(afterPost);
    std::string buffered;
    Outcome out;
    // feed may use only part of the buffer. The rest stays, and the next piece is appended to it,
    // so a line split across pieces is offered whole. A count above the buffer size is recorded as
    // a test failure and the buffer is cleared.
    const auto offer = [&](bool atEnd) {
        const std::size_t used = reader.feed(buffered, atEnd);
        if (used > buffered.size()) {
            ADD_FAILURE() << "took " << used << " of " << buffered.size() << " bytes";
            buffered.clear();
            return;
        }
        buffered.erase(0, used);
        out.consumed += used;
    };
    // The input size is added as the last cut, so the final piece runs to the end. For example,
    // cuts {3} on 10 bytes give pieces [0,3) and [3,10), and no cuts give one piece. Cuts must
    // rise and stay within the input. A cut at 0 or at the end offers one empty piece.
    cuts.push_back(input.size());
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        buffered.append(input.substr(from, cut - from));
        from = cut;
        offer(false);
        // Once the reader leaves Reading, no more pieces are offered, and bytes it did not use
        // stay out of consumed.
        if (reader.state() != State::Reading) {
            break;
        }
    }
    // Only a reader still waiting hears the end of input, with its unconsumed bytes offered once
    // more.
    if (reader.state() == State::Reading) {
        offer(true);
    }
    out.what = describe(reader);
    out.accepted = reader.state() == State::Accepted;

    // The outcome is final, whatever arrives afterwards.
    if (reader.state() != State::Reading) {
        // A decided reader must take nothing more, not even a complete valid head, and hearing the
        // end of input must not change its outcome.
        EXPECT_EQ(reader.feed("GET / HTTP/1.1\r\nHost: a\r\n\r\n", false), 0u);
        EXPECT_EQ(reader.feed("", true), 0u);
        EXPECT_EQ(describe(reader), out.what);
    }
    return out;
}

// One cut at every offset from 1 to size-1, so each byte arrives as its own piece. A size of 0 or
// 1 gives no cuts.
std::vector<std::size_t> everyByte(std::size_t size)
{
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < size; ++i) {
        cuts.push_back(i);
    }
    return cuts;
}

struct HeadCase {
    std::string name;
    std::string head;
    std::string want;
    std::string after = {}; ///< bytes behind the head: a body or the next request
    // When true, the reader is built as one that follows a POST.
    bool afterPost = false;
};

// Lets gtest print a case by its name instead of dumping its fields.
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

// The text is compared first. consumed must equal the head's size, so that the bytes in after, a
// body or the next request, are left for whatever reads the connection next.
testing::AssertionResult sameOutcome(const Outcome& got, const HeadCase& c)
{
    if (got.what != c.want) {
        return testing::AssertionFailure() << "got \"" << got.what << "\"\nwant \"" << c.want << '"';
    }
    // Only an accepted head says where the next bytes begin; after a failure
    // the connection is closed.
    if (got.accepted && got.consumed != c.head.size()) {
        return testing::AssertionFailure() << "took " << got.consumed << " bytes, the head has " << c.head.size();
    }
    return testing::AssertionSuccess();
}

class HeadReading : public testing::TestWithParam<HeadCase> {};

TEST_P(HeadReading, GivesTheSameOutcomeHoweverTheBytesArrive)
{
    const HeadCase& c = GetParam();
    const std::string input = c.head + c.after;
    // A case with n input bytes runs n+3 times: whole, byte by byte, and once per split from 0 to
    // n. ASSERT stops at the first delivery that differs.
    ASSERT_TRUE(sameOutcome(readHead(input, c.afterPost, {}), c)) << "whole";
    ASSERT_TRUE(sameOutcome(readHead(input, c.afterPost, everyByte(input.size())), c)) << "byte by byte";
    for (std::size_t split = 0; split <= input.size(); ++split) {
        ASSERT_TRUE(sameOutcome(readHead(input, c.afterPost, {split}), c)) << "split at " << split;
    }
}

// Expected failure texts, written the way describe builds them.
const std::string kEndBeforeRequest = "failed: EndBeforeRequest";
const std::string kBadRequestLine = "failed: MalformedRequestLine";
const std::string kBadVersion = "failed: MalformedVersion";
const std::string kBadTarget = "failed: MalformedTarget";
const std::string kBadFieldLine = "failed: MalformedFieldLine";
const std::string kEndInsideHead = "failed: EndInsideHead";
const std::string kFramingFailed = "failed: FramingFailed";
const std::string kUnsupported = "failed: UnsupportedVersion";
const std::string kNoHost = "failed: MissingHost";
const std::string kTwoHosts = "failed: TooManyHosts";
const std::string kBadHost = "failed: MalformedHost";
const std::string kBadName = "failed: InvalidHeaderName";
const std::string kBadValue = "failed: InvalidHeaderValue";

// Read together, the rows give the order of checks. Request-line and version syntax are judged as
// soon as the line ends. Framing comes next on the whole head, then version support, then the host
// rules, then field names and values. For example, FramingBeforeVersion fails on framing despite
// its 2.0 version, and HostRulesBeforeFieldChecks reports the missing host instead of the bad
// name.
std::vector<HeadCase> headCases()
{
    // Each row gives a name, the head, the expected text, the bytes after the head and whether a
    // POST came before. A chunked body drops both framing fields from the header, while a lone
    // content-length stays, spelled Content-Length. An input that ends inside the request line
    // fails as a request-line or version error. An input that ends later fails as EndInsideHead,
    // except a last partial line with no colon, which is a malformed field line.
    return {
        // Accepted heads.
        {"OrdinaryGet", "GET /site/a.css HTTP/1.1\r\nHost: example.com:55123\r\nAccept: */*\r\n\r\n",
         "GET /site/a.css HTTP/1.1 v1.1 host=example.com:55123 length=0 {Accept=*/*}"},
        {"Http10WithoutHost", "GET /site/a.css HTTP/1.0\r\n\r\n", "GET /site/a.css HTTP/1.0 v1.0 host= length=0 {}"},
        {"EmptyHostOn11", "GET / HTTP/1.1\r\nHost:\r\n\r\n", "GET / HTTP/1.1 v1.1 host= length=0 {}"},
        {"Version17", "GET / HTTP/1.7\r\nHost: a\r\n\r\n", "GET / HTTP/1.7 v1.7 host=a length=0 {}"},
        {"VersionWithLeadingZeros", "GET / HTTP/01.01\r\nHost: a\r\n\r\n",
         "GET / HTTP/01.01 v1.1 host=a length=0 {}"},
        {"LowerCaseMethod", "get / HTTP/1.1\r\nHost: a\r\n\r\n", "get / HTTP/1.1 v1.1 host=a length=0 {}"},
        {"EmptyMethod", " / HTTP/1.1\r\nHost: a\r\n\r\n", " / HTTP/1.1 v1.1 host=a length=0 {}"},
        {"AbsoluteFormTargetNamesTheHost", "GET http://example.com/x HTTP/1.1\r\nHost: other\r\n\r\n",
         "GET http://example.com/x HTTP/1.1 v1.1 host=example.com length=0 {}"},
        {"ContinuationLine", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\t d \r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=a length=0 {X-A=b c d}"},
        {"HostWithEveryAllowedSign", "GET / HTTP/1.1\r\nHost: [::1]:80!$%&'()*+,-.;=_~\r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=[::1]:80!$%&'()*+,-.;=_~ length=0 {}"},
        {"FirstFieldLineMayBeginWithBlanks", "GET / HTTP/1.1\r\n  Host: a\r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=a length=0 {}"},
        {"RepeatedFieldKeepsItsValues", "GET / HTTP/1.1\r\nHost: a\r\nAccept: x\r\naccept: y\r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=a length=0 {Accept=x|y}"},
        {"ValueWithTab", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\tc\r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=a length=0 {X-A=b\tc}"},
        {"ValueWithBytesAbove127", "GET / HTTP/1.1\r\nHost: a\r\nX-A: caf\xc3\xa9\r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=a length=0 {X-A=caf\xc3\xa9}"},
        // Taken out by the framing before the field checks look at it.
        {"IgnoredTransferEncodingIsNotChecked", "GET / HTTP/1.0\r\nTransfer-Encoding: x\x01y\r\n\r\n",
         "GET / HTTP/1.0 v1.0 host= length=0 {}"},
        {"EmptyNameIgnored", "GET / HTTP/1.1\r\nHost: a\r\n: x\r\nX-A: b\r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=a length=0 {X-A=b}"},
        {"LowerCaseContentLength", "POST /up HTTP/1.1\r\nHost: a\r\ncontent-length: 5\r\n\r\n",
         "POST /up HTTP/1.1 v1.1 host=a length=5 {Content-Length=5}", "hello"},
        {"ChunkedBodyDropsFramingFields",
         "POST /up HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
         "POST /up HTTP/1.1 v1.1 host=a length=-1 {}", "5\r\nhello\r\n0\r\n\r\n"},
        {"LoneLineFeeds", "GET / HTTP/1.1\nHost: a\nX-A: b\n\n", "GET / HTTP/1.1 v1.1 host=a length=0 {X-A=b}"},
        {"MixedLineEnds", "GET / HTTP/1.1\nHost: a\r\nX-A: b\n\r\n", "GET / HTTP/1.1 v1.1 host=a length=0 {X-A=b}"},
        {"PragmaNoCacheAddsCacheControl", "GET / HTTP/1.0\r\nPragma: no-cache\r\n\r\n",
         "GET / HTTP/1.0 v1.0 host= length=0 {Cache-Control=no-cache;Pragma=no-cache}"},
        {"PragmaLeavesCacheControlAlone", "GET / HTTP/1.0\r\nPragma: no-cache\r\nCache-Control: max-age=5\r\n\r\n",
         "GET / HTTP/1.0 v1.0 host= length=0 {Cache-Control=max-age=5;Pragma=no-cache}"},
        {"PragmaMustBeExactlyNoCache", "GET / HTTP/1.0\r\nPragma: No-Cache\r\n\r\n",
         "GET / HTTP/1.0 v1.0 host= length=0 {Pragma=No-Cache}"},
        {"OnlyFirstPragmaCounts", "GET / HTTP/1.0\r\nPragma: x\r\nPragma: no-cache\r\n\r\n",
         "GET / HTTP/1.0 v1.0 host= length=0 {Pragma=x|no-cache}"},
        {"PrefaceWithoutFields", "PRI * HTTP/2.0\r\n\r\n", "PRI * HTTP/2.0 v2.0 host= length=-1 preface {}",
         "SM\r\n\r\n"},
        {"PriWithFieldsIsNoPreface", "PRI * HTTP/2.0\r\nHost: a\r\n\r\n", "PRI * HTTP/2.0 v2.0 host=a length=0 {}"},
        {"PipelinedRequestLeftUnread", "GET /1 HTTP/1.1\r\nHost: a\r\n\r\n",
         "GET /1 HTTP/1.1 v1.1 host=a length=0 {}", "GET /2 HTTP/1.1\r\nHost: a\r\n\r\n"},

        // After a POST up to four stray CR or LF bytes go before the request line.
        {"AfterPostCrLfSkipped", "\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET / HTTP/1.1 v1.1 host=a length=0 {}",
         "", true},
        {"AfterPostFourStrayBytesSkipped", "\n\r\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n",
         "GET / HTTP/1.1 v1.1 host=a length=0 {}", "", true},
        {"AfterPostNothingToSkip", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET / HTTP/1.1 v1.1 host=a length=0 {}", "",
         true},
        {"AfterPostShortRequest", "GET / HTTP/1.0\n\n", "GET / HTTP/1.0 v1.0 host= length=0 {}", "", true},
        {"AfterPostFifthStrayByteIsALine", "\r\n\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", kBadRequestLine, "", true},
        {"AfterPostOnlyStrayBytes", "\r\n", kEndBeforeRequest, "", true},
        {"AfterPostNothing", "", kEndBeforeRequest, "", true},
        {"AfterPostStrayBytesThenPartialLine", "\r\nGE", kBadRequestLine, "", true},
        {"AfterGetEmptyLineIsMalformed", "\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", kBadRequestLine},

        // The request line.
        {"Http20OnOrdinaryRequest", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", kUnsupported},
        {"Http09", "GET / HTTP/0.9\r\nHost: a\r\n\r\n", kUnsupported},
        {"Http30WithoutHostFailsOnVersionFirst", "GET / HTTP/3.0\r\n\r\n", kUnsupported},
        {"PriWithOtherTarget", "PRI /x HTTP/2.0\r\n\r\n", kUnsupported},
        {"PriWithFieldsButNoHost", "PRI * HTTP/2.0\r\nX-A: b\r\n\r\n", kNoHost},
        // Version 2.0 by number, yet not the preface, whose version text is fixed.
        {"PriWithOtherVersionText", "PRI * HTTP/02.0\r\n\r\n", kNoHost},
        {"VersionNumberTooLarge", "GET / HTTP/1.1000001\r\nHost: a\r\n\r\n", kBadVersion},
        {"LowerCaseVersion", "GET / http/1.1\r\nHost: a\r\n\r\n", kBadVersion},
        {"MissingVersion", "GET /\r\nHost: a\r\n\r\n", kBadRequestLine},
        {"EmptyVersion", "GET / \r\nHost: a\r\n\r\n", kBadVersion},
        {"TrailingBlank", "GET / HTTP/1.1 \r\nHost: a\r\n\r\n", kBadVersion},
        {"TwoBlanksAfterMethod", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", kBadVersion},
        {"NoBlankAtAll", "GET\r\nHost: a\r\n\r\n", kBadRequestLine},
        {"TargetWithoutSlash", "GET a.css HTTP/1.1\r\nHost: a\r\n\r\n", kBadTarget},
        {"TargetWithBadEscape", "GET /a%zz HTTP/1.1\r\nHost: a\r\n\r\n", kBadTarget},

        // Host rules.
        {"MissingHostOn11", "GET /site/a.css HTTP/1.1\r\n\r\n", kNoHost},
        {"AbsoluteFormStillNeedsHostField", "GET http://example.com/ HTTP/1.1\r\n\r\n", kNoHost},
        {"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", kTwoHosts},
        {"TwoEqualHostsOnHttp10", "GET / HTTP/1.0\r\nHost: a\r\nhost: a\r\n\r\n", kTwoHosts},
        {"HostWithBlank", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", kBadHost},
        {"HostWithSlash", "GET / HTTP/1.1\r\nHost: a/b\r\n\r\n", kBadHost},
        {"HostWithByteAbove127", "GET / HTTP/1.1\r\nHost: caf\xc3\xa9\r\n\r\n", kBadHost},
        {"HostRulesBeforeFieldChecks", "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", kNoHost},

        // Field lines.
        {"NameWithBlank", "GET / HTTP/1.1\r\nHost: a\r\nBad Name: x\r\n\r\n", kBadName},
        {"NameWithByteAbove127", "GET / HTTP/1.1\r\nHost: a\r\nX-Caf\xc3\xa9: b\r\n\r\n", kBadName},
        {"TabBeforeColon", "GET / HTTP/1.1\r\nHost: a\r\nX-A\t: x\r\n\r\n", kBadName},
        {"ValueWithByte1", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\x01" "c\r\n\r\n", kBadValue},
        {"ValueWithByte127", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\x7f\r\n\r\n", kBadValue},
        {"CarriageReturnInsideValue", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\rc\r\n\r\n", kBadValue},
        {"LineWithoutColon", "GET / HTTP/1.1\r\nHost: a\r\nNoColonHere\r\n\r\n", kBadFieldLine},

        // Framing failures are bare, and come before the version check.
        {"TwoEqualContentLengths", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n",
         kFramingFailed},
        {"NegativeContentLength", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", kFramingFailed},
        {"UnknownTransferCoding", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n",
         kFramingFailed},
        {"HeadWithBodyLength", "HEAD / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\n", kFramingFailed},
        {"FramingBeforeVersion", "GET / HTTP/2.0\r\nContent-Length: x\r\n\r\n", kFramingFailed},

        // The end of the input.
        {"EndBeforeFirstByte", "", kEndBeforeRequest},
        {"EndInsideRequestLine", "GET / HT", kBadVersion},
        {"EndInsideRequestLineBeforeItsVersion", "GET /", kBadRequestLine},
        {"EndAfterRequestLine", "GET / HTTP/1.0\r\n", kEndInsideHead},
        {"EndInsideFieldBlock", "GET / HTTP/1.0\r\nHost: a\r\n", kEndInsideHead},
        {"EndInsideFieldLine", "GET / HTTP/1.0\r\nHost: a", kEndInsideHead},
        {"EndInsideLineWithoutColon", "GET / HTTP/1.0\r\nHost", kBadFieldLine},
    };
}

// Test names come from each case's name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HeadReading, testing::ValuesIn(headCases()),
                         [](const testing::TestParamInfo<HeadCase>& info) { return info.param.name; });

// A read buffer holds 4096 bytes, so a long line reaches the reader in
// pieces; nothing but the caller's budget limits it.
TEST(HeadReader, TakesLinesLongerThanTheReadBuffer)
{
    // A 6001-byte target and a 10000-byte value, each longer than 4096, so both lines arrive over
    // several pieces.
    const std::string target = "/" + std::string(6000, 't');
    const std::string value(10000, 'v');
    const std::string head = "GET " + target + " HTTP/1.1\r\nHost: a\r\nX-Long: " + value + "\r\n\r\n";
    // The start of a next request follows the head, so consumed must stop exactly at the head's
    // end.
    const std::string next = "GET /next HTTP/1.1\r\n";
    const std::string input = head + next;
    const std::string want = "GET " + target + " HTTP/1.1 v1.1 host=a length=0 {X-Long=" + value + "}";

    // Cuts fall at multiples of the piece size below the input size, so the last piece holds the
    // remainder. Pieces of 7 bytes also split the CR LF pairs.
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{1000}, std::size_t{7}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::vector<std::size_t> cuts;
        for (std::size_t at = piece; at < input.size(); at += piece) {
            cuts.push_back(at);
        }
        const Outcome got = readHead(input, false, cuts);
        EXPECT_EQ(got.what, want);
        EXPECT_EQ(got.consumed, head.size());
    }
}

// The request line is judged as soon as it is complete, so a client that
// sent a bad one hears so without sending the rest; the version support is
// judged only on the whole head.
TEST(HeadReader, JudgesTheRequestLineBeforeTheFieldsArrive)
{
    // Each row pairs one complete line, with no end of input, with the state right after it.
    // "\r\n" fails because a reader built with false skips no stray bytes, while the 2.0 line
    // stays Reading.
    const struct {
        std::string_view line;
        State state;
    } cases[] = {
        {"GET / HTTP/1.1 \r\n", State::Failed},
        {"GET /\r\n", State::Failed},
        {"GET / http/1.1\r\n", State::Failed},
        {"GET a.css HTTP/1.1\r\n", State::Failed},
        {"\r\n", State::Failed},
        {"GET / HTTP/2.0\r\n", State::Reading},
        {"GET / HTTP/1.1\r\n", State::Reading},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        HeadReader reader(false);
        reader.feed(c.line, false);
        EXPECT_EQ(reader.state(), c.state);
    }
}

// The reader after a POST must not decide on the stray bytes before it has
// seen four of them, or a CR LF split across two reads would leave an LF.
TEST(HeadReader, WaitsForFourBytesAfterPost)
{
    // Each call offers the whole unconsumed buffer grown by one byte, as readHead would. Each of
    // the three uses nothing, since the request line is still incomplete. The last call's buffer
    // starts with the same "\r\nG".
    HeadReader reader(true);
    EXPECT_EQ(reader.feed("\r", false), 0u);
    EXPECT_EQ(reader.feed("\r\n", false), 0u);
    EXPECT_EQ(reader.feed("\r\nG", false), 0u);
    EXPECT_EQ(reader.state(), State::Reading);
    const std::string rest = "\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n";
    // All of it is used, the skipped stray CR LF included.
    EXPECT_EQ(reader.feed(rest, false), rest.size());
    EXPECT_EQ(describe(reader), "GET / HTTP/1.1 v1.1 host=a length=0 {}");
}

TEST(HttpVersion, ParsesOrRefusesEachText)
{
    // The rows give the accepted form. It starts with "HTTP/" in upper case, followed by two
    // decimal numbers joined by one dot. Each number may have one sign and any number of leading
    // zeros, but no blanks, and its value is at most 1000000. "-0" gives 0 while "-1" fails, and a
    // digit run too large to fit is refused instead of wrapping.
    const struct {
        std::string_view text;
        std::optional<http::HttpVersion> want;
    } cases[] = {
        {"HTTP/1.1", http::HttpVersion{1, 1}},
        {"HTTP/1.0", http::HttpVersion{1, 0}},
        {"HTTP/1.7", http::HttpVersion{1, 7}},
        {"HTTP/0.9", http::HttpVersion{0, 9}},
        {"HTTP/2.0", http::HttpVersion{2, 0}},
        {"HTTP/01.01", http::HttpVersion{1, 1}},
        {"HTTP/+1.+1", http::HttpVersion{1, 1}},
        {"HTTP/-0.-0", http::HttpVersion{0, 0}},
        {"HTTP/1000000.1000000", http::HttpVersion{1'000'000, 1'000'000}},
        {"HTTP/1.000000000000000000000001", http::HttpVersion{1, 1}},
        {"HTTP/1.1000001", std::nullopt},
        {"HTTP/1000001.1", std::nullopt},
        {"HTTP/1.99999999999999999999999", std::nullopt}, // must not wrap round
        {"HTTP/-1.0", std::nullopt},
        {"HTTP/1.-1", std::nullopt},
        {"HTTP/+-1.0", std::nullopt},
        {"HTTP/+.0", std::nullopt},
        {"http/1.1", std::nullopt},
        {"Http/1.1", std::nullopt},
        {"HTTPS/1.1", std::nullopt},
        {"HTTP/1", std::nullopt},
        {"HTTP/1.", std::nullopt},
        {"HTTP/.1", std::nullopt},
        {"HTTP/", std::nullopt},
        {"", std::nullopt},
        {"HTTP/1.1.1", std::nullopt},
        {"HTTP/1,1", std::nullopt},
        {"HTTP/1.1 ", std::nullopt},
        {" HTTP/1.1", std::nullopt},
        {"HTTP/ 1.1", std::nullopt},
        {"HTTP/1 .1", std::nullopt},
        {"HTTP/1.1\r", std::nullopt},
        {"HTTP/0x1.1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        const auto got = http::parseHttpVersion(c.text);
        // ASSERT here, so neither optional is dereferenced when only one side holds a value.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->major, c.want->major);
            EXPECT_EQ(got->minor, c.want->minor);
        }
    }
}

} // namespace
