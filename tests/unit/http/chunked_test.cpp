/*
 * Tests ChunkedDecoder, which parses a chunked request body in place from a read buffer the caller
 * owns. The decode helper plays the connection. It calls next with the buffered bytes, the buffer
 * capacity and whether input is exhausted, then drops the bytes the step says to skip. It hands
 * each data step's bytes to the body, reports them back through consumed, and refills only when
 * asked. Each case runs whole, byte by byte, and split at every offset, and must give the same
 * status, body, error and leftover bytes each time.
 */
#include "http/core/chunked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using http::ChunkedDecoder;
using http::ChunkedError;

using Status = ChunkedDecoder::Status;

/// How the simulated connection delivers bytes and how its reader takes them.
struct Feed {
    std::size_t firstRead = 0; ///< bytes of the first read; 0: as many as fit
    std::size_t laterReads = 0; ///< bytes of each later read; 0: as many as fit
    std::size_t take = 0;      ///< body bytes taken per data step; 0: all offered
};

// Outcome of one decode run. body holds every data byte taken, even when the run later fails.
struct Decoded {
    Status status = Status::NeedMore;
    std::string body;
    std::optional<ChunkedError> error;
    std::string rest; ///< input bytes the decoder left for whatever follows
};

/// Drives a decoder the way a connection does: a read buffer of `capacity`
/// bytes, refilled from `input` whenever the decoder asks for more, with
/// dropped bytes removed from its front. Checks the decoder's promises to
/// its caller on every step.
Decoded decode(std::string_view input, std::size_t capacity, const Feed& feed)
{
    // fed counts input bytes already appended to buffer; the rest of input has not yet arrived.
    ChunkedDecoder decoder;
    Decoded out;
    std::string buffer;
    std::size_t fed = 0;
    bool firstRead = true;
    // The step bound catches a decoder that keeps returning steps without finishing. Byte-by-byte
    // feeding needs several steps per byte, so the bound grows with the input, e.g. 56 steps for
    // 10 bytes.
    const std::size_t maxSteps = 4 * input.size() + 16;
    for (std::size_t steps = 0; steps < maxSteps; ++steps) {
        const bool atEnd = fed == input.size();
        // atEnd tells the decoder that no more bytes will come, so it must decide from what is
        // buffered.
        const auto step = decoder.next(buffer, capacity, atEnd);
        if (step.status == Status::End || step.status == Status::Failed) {
            EXPECT_LE(step.skip, buffer.size());
            // A final step's skip still drops the bytes the decoder used. rest therefore starts at
            // the first byte after the body, e.g. the next request's "GET".
            buffer.erase(0, step.skip);
            out.status = step.status;
            out.error = decoder.error();
            out.rest = buffer + std::string(input.substr(fed));
            // The outcome is final, whatever arrives afterwards.
            const auto again = decoder.next("5\r\nhello\r\n", capacity, false);
            EXPECT_EQ(again.status, step.status);
            EXPECT_EQ(again.skip, 0u);
            return out;
        }
        // skip counts bytes at the front of the buffer and must never exceed what is buffered.
        if (step.skip > buffer.size()) {
            ADD_FAILURE() << "skip " << step.skip << " beyond " << buffer.size() << " buffered bytes";
            return out;
        }
        buffer.erase(0, step.skip);
        if (step.status == Status::Data) {
            // A data step offers step.data bytes at the front of the buffer after the skip.
            // Offering none, or more than is buffered, breaks the decoder's promise.
            if (step.data == 0 || step.data > buffer.size()) {
                ADD_FAILURE() << "data " << step.data << " with " << buffer.size() << " bytes buffered";
                return out;
            }
            // With feed.take set, the caller takes fewer bytes than offered, e.g. 1 of 5. It
            // reports exactly that count through consumed so the decoder offers the rest on a
            // later step.
            const std::size_t take = feed.take == 0 ? step.data : std::min(feed.take, step.data);
            out.body.append(buffer, 0, take);
            buffer.erase(0, take);
            decoder.consumed(take);
            continue;
        }
        // A request for more bytes while input is exhausted or the buffer is full could never be
        // met, so the decoder must fail instead, e.g. with LineTooLong when a size line fills the
        // buffer.
        if (atEnd || buffer.size() >= capacity) {
            ADD_FAILURE() << "asked for more bytes that can never come";
            return out;
        }
        // A refill takes unfed input up to the free space, capped by the first or later read size.
        // With Feed{split}, the first read delivers split bytes and later reads take whatever
        // fits.
        std::size_t count = std::min(capacity - buffer.size(), input.size() - fed);
        const std::size_t limit = firstRead ? feed.firstRead : feed.laterReads;
        if (limit != 0) {
            count = std::min(count, limit);
        }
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
    // capacity is the read buffer's size. Some cases keep it small to force lines and chunks
    // across refills.
    std::size_t capacity;
    Status status;
    std::string body;
    std::optional<ChunkedError> error = {}; ///< set exactly when the status is Failed
    std::string rest = {}; ///< after End only: a failed body ends the connection
};

// Printing only the name keeps gtest from dumping a case's raw bytes in test names and failures.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

// Status, body and error are always compared; the leftover bytes only when End is expected.
testing::AssertionResult sameOutcome(const Decoded& got, const ChunkCase& want)
{
    if (got.status == want.status && got.body == want.body && got.error == want.error
        && (want.status != Status::End || got.rest == want.rest)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "got status " << static_cast<int>(got.status) << ", body \"" << got.body
                                       << "\", error " << testing::PrintToString(got.error) << ", rest \""
                                       << got.rest << "\"";
}

class ChunkedDecoding : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedDecoding, GivesTheSameOutcomeHoweverTheBytesArrive)
{
    const ChunkCase& c = GetParam();
    // ASSERT stops at the first failing feed, so a broken case reports one way of arriving rather
    // than many.
    ASSERT_TRUE(sameOutcome(decode(c.input, c.capacity, Feed{}), c)) << "whole";
    // Feed{1, 1, 1} reads one byte at a time and takes one body byte per data step.
    ASSERT_TRUE(sameOutcome(decode(c.input, c.capacity, Feed{1, 1, 1}), c)) << "byte by byte";
    for (std::size_t split = 1; split < c.input.size(); ++split) {
        // Every split point from 1 to size - 1 is tried, so each boundary inside a size line,
        // data, CRLF or trailer is crossed once.
        ASSERT_TRUE(sameOutcome(decode(c.input, c.capacity, Feed{split}), c)) << "split at " << split;
    }
}

constexpr std::size_t kBuffer = 4096;
constexpr ChunkedError kEof = ChunkedError::UnexpectedEnd;
constexpr ChunkedError kTooLong = ChunkedError::LineTooLong;
constexpr ChunkedError kLongTrailer = ChunkedError::TrailerTooLong;
constexpr ChunkedError kBadSize = ChunkedError::InvalidSizeByte;
constexpr ChunkedError kBadEnd = ChunkedError::MalformedChunkEnd;
constexpr ChunkedError kEofInTrailer = ChunkedError::UnexpectedEndInTrailer;

std::vector<ChunkCase> chunkCases()
{
    // 40 bytes is 0x28, the size the chunk declares. In its case the buffer holds only 16 bytes,
    // so the data arrives over several refills.
    const std::string body40(40, 'b');
    // Size lines of kMaxSizeLine - 1 and kMaxSizeLine bytes, line end included.
    const std::string longestSizeLine = "5;" + std::string(ChunkedDecoder::kMaxSizeLine - 5, 'x') + "\r\n";
    // The two lines differ by one 'x': 2 + (kMaxSizeLine - 5) + 2 bytes against 2 + (kMaxSizeLine
    // - 4) + 2.
    const std::string tooLongSizeLine = "5;" + std::string(ChunkedDecoder::kMaxSizeLine - 4, 'x') + "\r\n";
    // Trailer blocks of 32 and 33 bytes, for a 32-byte buffer.
    const std::string fittingTrailer = "X: " + std::string(25, 'a') + "\r\n\r\n";
    // 3 + 25 + 4 = 32 bytes fill the 32-byte buffer exactly; one more 'a' makes 33.
    const std::string overlongTrailer = "X: " + std::string(26, 'a') + "\r\n\r\n";
    // The body expected on failure is what was delivered before it, e.g. "abc" after the largest
    // size. Sixteen hex digits are accepted, and a seventeenth fails even as a leading zero. A
    // bare LF ends a size line but not chunk data. A size line as long as the buffer ("5;" plus 12
    // 'x' plus CRLF, 16 bytes) passes, while 17 bytes fail with LineTooLong.
    return {
        {"OneChunk", "5\r\nhello\r\n0\r\n\r\n", kBuffer, Status::End, "hello"},
        {"ChunksThenNextRequest", "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\nGET / HTTP/1.1\r\n", kBuffer, Status::End,
         "abcdefg", {}, "GET / HTTP/1.1\r\n"},
        {"HexDigitsOfEitherCase", "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n", kBuffer, Status::End,
         "0123456789abcdefghij"},
        {"ExtensionsIgnored", "5;ext=1\r\nhello\r\n0;last\r\n\r\n", kBuffer, Status::End, "hello"},
        {"BlanksAfterSizeIgnored", "5 \t \r\nhello\r\n0\r\n\r\n", kBuffer, Status::End, "hello"},
        {"BlankBeforeExtension", "5 ;ext\r\nhello\r\n0\r\n\r\n", kBuffer, Status::Failed, "", kBadSize},
        {"BareLineFeedEndsSizeLine", "5\nhello\r\n0\n\r\n", kBuffer, Status::End, "hello"},
        {"EmptySizeLineEndsData", "\r\n\r\nnext", kBuffer, Status::End, "", {}, "next"},
        {"SixteenDigits", "0000000000000005\r\nhello\r\n0\r\n\r\n", kBuffer, Status::End, "hello"},
        {"SeventeenDigits", "00000000000000005\r\nhello\r\n0\r\n\r\n", kBuffer, Status::Failed, "",
         ChunkedError::SizeTooLong},
        {"LargestSizeThenEof", "ffffffffffffffff\r\nabc", kBuffer, Status::Failed, "abc", kEof},
        {"NotHex", "0x5\r\nhello\r\n0\r\n\r\n", kBuffer, Status::Failed, "", kBadSize},
        {"DataNotFollowedByCrLf", "5\r\nhelloX\r\n0\r\n\r\n", kBuffer, Status::Failed, "hello", kBadEnd},
        {"DataFollowedByBareLineFeed", "5\r\nhello\n0\r\n\r\n", kBuffer, Status::Failed, "hello", kBadEnd},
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
        {"EofAfterLastChunk", "5\r\nhello\r\n0\r\n", kBuffer, Status::Failed, "hello", kEofInTrailer},
        {"EofAfterOneTrailerByte", "0\r\n\r", kBuffer, Status::Failed, "", kEofInTrailer},
        {"Trailer", "4\r\nbody\r\n0\r\nX-Sum: abc\r\nx-other:  1 \r\n\r\nnext", kBuffer, Status::End, "body", {},
         "next"},
        {"TrailerContinuationLine", "0\r\nX-A: b\r\n c\r\n\r\nnext", kBuffer, Status::End, "", {}, "next"},
        {"TrailerEndsAtFirstEmptyLine", "0\r\nA: 1\n\nB: 2\r\n\r\n", kBuffer, Status::End, "", {},
         "B: 2\r\n\r\n"},
        {"TrailerEndsOnlyInBareLineFeeds", "0\r\nA: 1\n\n", kBuffer, Status::Failed, "", kLongTrailer},
        {"MalformedTrailerLine", "0\r\nno colon\r\n\r\n", kBuffer, Status::Failed, "",
         ChunkedError::MalformedTrailerLine},
        {"MalformedTrailerLineAfterAField", "0\r\nX: 1\r\nno colon\r\n\r\n", kBuffer, Status::Failed, "",
         ChunkedError::MalformedTrailerLine},
        {"TrailerNameWithBlankBeforeColon", "0\r\nTransfer-Encoding : chunked\r\n\r\nnext", kBuffer, Status::Failed,
         "", ChunkedError::InvalidTrailerName},
        {"TrailerNameWithTabBeforeColon", "0\r\nX-Sum\t: 1\r\n\r\n", kBuffer, Status::Failed, "",
         ChunkedError::InvalidTrailerName},
        {"TrailerNameOfNoTokenAfterAGoodOne", "0\r\nX-Sum: 1\r\nBad/Name: 2\r\n\r\n", kBuffer, Status::Failed, "",
         ChunkedError::InvalidTrailerName},
        {"TrailerFillsBuffer", "0\r\n" + fittingTrailer + "next", 32, Status::End, "", {}, "next"},
        {"TrailerOverflowsBuffer", "0\r\n" + overlongTrailer, 32, Status::Failed, "", kLongTrailer},
    };
}

// The name generator uses each case's name as the test name, so names must stay unique and made
// only of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkedDecoding, testing::ValuesIn(chunkCases()),
                         [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

} // namespace
