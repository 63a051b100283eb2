/*
 * Tests the byte-range support for file replies: reading a Range value against a file size into an
 * ordered list of {first, length} ranges or a refusal, and checking whether the lengths add up to
 * more than the size. It also tests Content-Range text, whether If-Range still allows a partial
 * reply, and the multipart body. The multipart tests write a body with partHead, the file slices
 * and closingDelimiter, then compare its size with multipartLength. multipartLength is given no
 * boundary, so every boundary has to have the same length.
 */
#include "files/core/ranges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// Lets GoogleTest print a byteRange as {first, length} in failure messages. It sits in namespace
// files so argument-dependent lookup finds it.
void PrintTo(const byteRange& range, std::ostream* out) { *out << "{" << range.first << ", " << range.length << "}"; }

} // namespace files

namespace {

using files::byteRange;
using Ranges = std::vector<byteRange>;

// The largest size an int64 holds: numbers just past it must be refused, and sums near it must not
// wrap.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct RangeCase {
    std::string_view name;
    std::string value;
    std::int64_t size;
    std::optional<Ranges> expected; ///< nullopt: the header is refused
};

void expectRead(const RangeCase& c)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files::readRangeHeader(c.value, c.size), c.expected) << "value \"" << c.value << "\"";
}

TEST(RangeHeaderTest, ReadsEachValueForATenByteFile)
{
    constexpr std::int64_t kSize = 10;
    struct Case {
        std::string_view value;
        std::optional<Ranges> expected;
    };
    // For size 10, the suffix -3 gives first 10-3=7 and length 3, and 5-100 clamps the last byte
    // to 9, giving length 9-5+1=5. 10- is refused because its first byte is not below the size. An
    // empty value, or one with only commas and blanks, reads as an empty list rather than a
    // refusal, and empty elements are skipped.
    const Case cases[] = {
        {"bytes=0-4", Ranges{{0, 5}}},
        {"bytes=-3", Ranges{{7, 3}}},
        {"bytes=7-", Ranges{{7, 3}}},
        {"bytes=5-100", Ranges{{5, 5}}},
        {"bytes= 5 - 9", Ranges{{5, 5}}},
        {"bytes=+2-3", Ranges{{2, 2}}},
        // The whole file asked for as a range is still a range.
        {"bytes=0-", Ranges{{0, 10}}},
        {"bytes=0-9", Ranges{{0, 10}}},
        {"bytes=-10", Ranges{{0, 10}}},
        {"bytes=-100", Ranges{{0, 10}}},
        // Ranges keep their order and are never merged or made unique.
        {"bytes=0-1,4-5", Ranges{{0, 2}, {4, 2}}},
        {"bytes=4-5,0-1", Ranges{{4, 2}, {0, 2}}},
        {"bytes=0-1,0-1", Ranges{{0, 2}, {0, 2}}},
        {"bytes=0-4,2-6", Ranges{{0, 5}, {2, 5}}},
        {"bytes=0-4,5-9", Ranges{{0, 5}, {5, 5}}},
        // Read as named; the total is the reply's concern.
        {"bytes=0-9,0-0", Ranges{{0, 10}, {0, 1}}},
        {"", Ranges{}},
        {"bytes=", Ranges{}},
        {"bytes=   ", Ranges{}},
        {"bytes=,,", Ranges{}},
        {"bytes=,0-1,,", Ranges{{0, 2}}},
        {"bytes=10-", std::nullopt},
        {"bytes=3-2", std::nullopt},
        {"bytes=-0", std::nullopt},
        {"bytes=5", std::nullopt},
        {"bytes=-", std::nullopt},
        {"bytes=1-2-3", std::nullopt},
        {"bytes=0-4,junk", std::nullopt},
        {"bytes=junk,0-4", std::nullopt},
        {"Bytes=0-4", std::nullopt},
        {"bytes =0-4", std::nullopt},
        {" bytes=0-4", std::nullopt},
        {"items=0-4", std::nullopt},
        {"bytes", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(files::readRangeHeader(c.value, kSize), c.expected);
    }
}

TEST(RangeHeaderTest, AnEmptyFileHasNoRangeToGive)
{
    // With size 0 no first byte lies inside the file, so every range is refused, even a suffix. A
    // value that names no range still reads as an empty list.
    const RangeCase cases[] = {
        {"no value", "", 0, Ranges{}},
        {"commas and blanks only", "bytes= , ,\t,", 0, Ranges{}},
        {"open range from 0", "bytes=0-", 0, std::nullopt},
        {"closed range", "bytes=0-0", 0, std::nullopt},
        {"suffix", "bytes=-1", 0, std::nullopt},
        {"suffix larger than any file", "bytes=-100", 0, std::nullopt},
    };
    for (const RangeCase& c : cases) {
        expectRead(c);
    }
}

TEST(RangeHeaderTest, TrimsEveryUnicodeWhiteSpaceCharacter)
{
    // Each entry is one white-space character encoded in UTF-8, one to three bytes long.
    const std::string_view whiteSpace[] = {
        "\t", "\n", "\v", "\f", "\r", " ",
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    for (std::string_view ws : whiteSpace) {
        const std::string w(ws);
        // On both sides of the element and of each of its parts, doubled too.
        const std::string value = "bytes=" + w + w + "1" + w + "-" + w + "2" + w + w + "," + w + "-3" + w;
        SCOPED_TRACE(testing::PrintToString(w));
        // For size 10, 1-2 gives {1, 2} and the suffix -3 gives {7, 3}.
        EXPECT_EQ(files::readRangeHeader(value, 10), (Ranges{{1, 2}, {7, 3}}));
    }
}

TEST(RangeHeaderTest, TellsWhiteSpaceFromOtherBytes)
{
    // Only complete, well-formed UTF-8 white-space sequences are trimmed. A lone continuation
    // byte, an overlong or truncated sequence, a zero-width character, a blank between digits or a
    // NUL byte makes the whole value refused. The NUL case builds its string with an explicit
    // length of 10 so the trailing NUL byte is kept.
    const RangeCase cases[] = {
        {"no-break space around the numbers", "bytes=\xC2\xA0" "5\xC2\xA0-\xC2\xA0" "9\xC2\xA0", 10, Ranges{{5, 5}}},
        {"mixed white space runs", "bytes=\xE3\x80\x80 \t\xC2\x85" "0-1", 10, Ranges{{0, 2}}},
        {"lone 0x85 after a number", "bytes=5\x85-9", 10, std::nullopt},
        {"lone 0x85 before an element", "bytes=\x85" "5-9", 10, std::nullopt},
        {"lone 0x85 at the end", "bytes=5-9\x85", 10, std::nullopt},
        {"lone 0xA0", "bytes=5-9\xA0", 10, std::nullopt},
        {"overlong encoding of a blank", "bytes=\xC0\xA0" "5-9", 10, std::nullopt},
        {"truncated ideographic space", "bytes=5-9\xE3\x80", 10, std::nullopt},
        {"zero width space", "bytes=5-9\xE2\x80\x8B", 10, std::nullopt},
        {"blank inside a number", "bytes=1 0-20", 10, std::nullopt},
        {"NUL byte", std::string("bytes=5-9\0", 10), 10, std::nullopt},
    };
    for (const RangeCase& c : cases) {
        expectRead(c);
    }
}

TEST(RangeHeaderTest, ReadsSignsAndSixtyFourBitNumbers)
{
    // A number may carry one leading plus, with nothing between the plus and the digits; a minus
    // is never read as a sign. Twenty-two digits with leading zeros are still read, so a refusal
    // comes from the value passing int64 and not from the number of digits. 0-9223372036854775807
    // on a file of size kMax clamps the last byte to kMax-1, giving length kMax.
    const RangeCase cases[] = {
        {"plus on both numbers", "bytes=+2-+3", 10, Ranges{{2, 2}}},
        {"plus on a suffix", "bytes=-+3", 10, Ranges{{7, 3}}},
        {"minus on a suffix", "bytes=--3", 10, std::nullopt},
        {"minus on the last byte", "bytes=0--1", 10, std::nullopt},
        {"hyphen before the first byte", "bytes=-0-4", 10, std::nullopt},
        {"two signs", "bytes=+-2-3", 10, std::nullopt},
        {"doubled plus", "bytes=++2-3", 10, std::nullopt},
        {"sign without digits", "bytes=2-+", 10, std::nullopt},
        {"blank after the sign", "bytes=+ 2-3", 10, std::nullopt},
        {"hexadecimal", "bytes=0x1-3", 10, std::nullopt},
        {"leading zeros beyond nineteen digits", "bytes=0000000000000000000002-00000000000000000000005", 10,
         Ranges{{2, 4}}},
        {"largest number as the last byte", "bytes=0-9223372036854775807", kMax, Ranges{{0, kMax}}},
        {"last byte of the largest file", "bytes=9223372036854775806-", kMax, Ranges{{kMax - 1, 1}}},
        {"largest suffix", "bytes=-9223372036854775807", 10, Ranges{{0, 10}}},
        {"one past the largest number", "bytes=0-9223372036854775808", kMax, std::nullopt},
        {"twenty digits", "bytes=0-99999999999999999999", 10, std::nullopt},
        {"twenty-digit suffix", "bytes=-99999999999999999999", 10, std::nullopt},
        {"smallest number as a suffix", "bytes=--9223372036854775808", 10, std::nullopt},
        {"first byte past the end", "bytes=9223372036854775807-", 10, std::nullopt},
    };
    for (const RangeCase& c : cases) {
        expectRead(c);
    }
}

TEST(RangeTotalTest, ExceedsOnlyWhenTheLengthsAddUpToMoreThanTheSize)
{
    const Ranges tenSingleBytes = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}};
    // Ten one-byte ranges add up to exactly the size 10 and do not exceed it, while an eleventh
    // makes 11 and does.
    Ranges elevenSingleBytes = tenSingleBytes;
    elevenSingleBytes.push_back({0, 1});
    // Each a valid range; their sum is far past what int64 holds.
    const Ranges manyWholeLargestFiles(1000, byteRange{0, kMax});
    // The thousand ranges of kMax each must still report true, so the running sum cannot wrap
    // around to a small or negative number.
    const struct {
        std::string_view name;
        Ranges ranges;
        std::int64_t size;
        bool exceeds;
    } cases[] = {
        {"no ranges", {}, 10, false},
        {"the whole file once", {{0, 10}}, 10, false},
        {"sum equal to the size", {{0, 5}, {5, 5}}, 10, false},
        {"one byte too many", {{0, 10}, {0, 1}}, 10, true},
        {"ten single bytes", tenSingleBytes, 10, false},
        {"eleven single bytes", elevenSingleBytes, 10, true},
        {"largest file once", {{0, kMax}}, kMax, false},
        {"largest file and one byte", {{0, kMax}, {0, 1}}, kMax, true},
        {"sum past int64", manyWholeLargestFiles, kMax, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::exceedsSize(c.ranges, c.size), c.exceeds);
    }
}

TEST(ContentRangeTest, NamesFirstAndLastByteAndSize)
{
    // The last byte is first + length - 1, so {7, 3} gives 7-9. The 4294967296 case checks that
    // numbers wider than 32 bits are printed in full.
    const struct {
        byteRange range;
        std::int64_t size;
        std::string_view expected;
    } cases[] = {
        {{0, 5}, 10, "bytes 0-4/10"},
        {{7, 3}, 10, "bytes 7-9/10"},
        {{0, 1}, 1, "bytes 0-0/1"},
        {{4294967296, 2}, 8589934592, "bytes 4294967296-4294967297/8589934592"},
        {{0, kMax}, kMax, "bytes 0-9223372036854775806/9223372036854775807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::contentRangeText(c.range, c.size), c.expected);
    }
}

TEST(IfRangeTest, HoldsOnlyForTheSameSecond)
{
    constexpr std::int64_t kModified = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    // Only the first If-Range value counts, and an empty value holds like no header at all. A date
    // holds only when it names the same second as kModified, in any of the three HTTP date forms.
    // Entity tags, or text after the date, never hold.
    const struct {
        std::string_view name;
        std::vector<std::string> values; ///< of "If-Range"; none: no header
        bool holds;
    } cases[] = {
        {"no If-Range", {}, true},
        {"empty value", {""}, true},
        {"preferred form", {"Sun, 06 Nov 1994 08:49:37 GMT"}, true},
        {"older form with full day name", {"Sunday, 06-Nov-94 08:49:37 GMT"}, true},
        {"asctime form", {"Sun Nov  6 08:49:37 1994"}, true},
        {"one second earlier", {"Sun, 06 Nov 1994 08:49:36 GMT"}, false},
        {"one second later", {"Sun, 06 Nov 1994 08:49:38 GMT"}, false},
        {"one second later, asctime form", {"Sun Nov  6 08:49:38 1994"}, false},
        {"strong entity tag", {"\"5f2b-1a\""}, false},
        {"weak entity tag", {"W/\"5f2b-1a\""}, false},
        {"garbage", {"yesterday"}, false},
        {"date with trailing text", {"Sun, 06 Nov 1994 08:49:37 GMT x"}, false},
        {"empty first value beside a wrong date", {"", "Sun, 06 Nov 1994 08:49:38 GMT"}, true},
        {"matching first value beside garbage", {"Sun, 06 Nov 1994 08:49:37 GMT", "junk"}, true},
        {"garbage first beside a matching date", {"junk", "Sun, 06 Nov 1994 08:49:37 GMT"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh header with a Range value, and If-Range is added once for
        // each listed value.
        http::HeaderMap header;
        header.set("Range", "bytes=0-1");
        for (const std::string& value : c.values) {
            header.add("If-Range", value);
        }
        EXPECT_EQ(files::ifRangeHolds(header, kModified), c.holds);
    }
}

TEST(BoundaryTest, IsEachRandomByteAsTwoLowerCaseHexDigitsInOrder)
{
    // Byte i is i*37+15 modulo 256, so the first four are 0x0f, 0x34, 0x59 and 0x7e, which is the
    // expected prefix. A 60-character result means two hex digits for each random byte.
    std::array<unsigned char, files::kBoundaryRandomBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 37 + 0x0F);
    }
    const std::string boundary = files::boundaryText(bytes);
    EXPECT_EQ(boundary.size(), 60u);
    EXPECT_EQ(boundary.substr(0, 8), "0f34597e");
    EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos) << boundary;
}

/// A boundary of the one length every boundary has.
std::string someBoundary()
{
    // Fixed bytes keep the body repeatable, and any fill gives the same length.
    std::array<unsigned char, files::kBoundaryRandomBytes> bytes{};
    bytes.fill(0xA5);
    return files::boundaryText(bytes);
}

constexpr std::string_view kFile = "0123456789";

// Writes a multipart body in the order a reply sends it: for each range, the part head from
// partHead (which receives the part's index) and then that range's slice of the file. The closing
// delimiter comes last.
std::string multipartBody(const Ranges& ranges, std::string_view boundary, std::string_view file,
                          std::string_view mediaType)
{
    const auto size = static_cast<std::int64_t>(file.size());
    std::string body;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        body += files::partHead(boundary, i, ranges[i], size, mediaType);
        body += file.substr(static_cast<std::size_t>(ranges[i].first), static_cast<std::size_t>(ranges[i].length));
    }
    body += files::closingDelimiter(boundary);
    return body;
}

TEST(MultipartTest, WritesTheExactBytesOfTwoParts)
{
    const std::string b = someBoundary();
    const Ranges ranges = {{0, 2}, {4, 2}};
    // The first delimiter has no leading CRLF, and each later one starts with the CRLF that ends
    // the previous part. The delimiters take 64 + 66 + 68 = 198 bytes. Each part takes 35 fixed
    // bytes + 12 of Content-Range text + 10 of media type + 2 of data = 59, so the total is 198 +
    // 118 = 316.
    const std::string expected = "--" + b + "\r\n"
                                 "Content-Range: bytes 0-1/10\r\n"
                                 "Content-Type: text/plain\r\n"
                                 "\r\n"
                                 "01"
                                 "\r\n--" + b + "\r\n"
                                 "Content-Range: bytes 4-5/10\r\n"
                                 "Content-Type: text/plain\r\n"
                                 "\r\n"
                                 "45"
                                 "\r\n--" + b + "--\r\n";
    EXPECT_EQ(multipartBody(ranges, b, kFile, "text/plain"), expected);
    EXPECT_EQ(expected.size(), 316u);
    EXPECT_EQ(files::multipartLength(ranges, "text/plain", 10), 316);
}

TEST(MultipartTest, LengthMatchesTheFormulaAndTheBytesWritten)
{
    const std::string bigFile(5000, 'x');
    // An empty media type still writes an empty Content-Type line, which is why the formula keeps
    // all 35 fixed bytes for every part.
    const struct {
        std::string_view name;
        Ranges ranges;
        std::string_view file;
        std::string_view mediaType;
    } cases[] = {
        {"two single bytes", {{0, 1}, {9, 1}}, kFile, "text/plain"},
        {"three overlapping ranges", {{0, 10}, {2, 5}, {9, 1}}, kFile, "application/octet-stream"},
        {"empty media type", {{3, 4}, {0, 2}}, kFile, ""},
        {"numbers of several widths", {{0, 1}, {99, 901}, {4999, 1}, {1000, 3000}}, bigFile, "image/png"},
        {"many parts", Ranges(40, byteRange{4990, 10}), bigFile, "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = static_cast<std::int64_t>(c.file.size());
        const auto n = static_cast<std::int64_t>(c.ranges.size());
        // With a 60-character boundary, --boundary CRLF is 64 bytes, CRLF--boundary CRLF is 66 for
        // each later part, and CRLF--boundary--CRLF is 68 to close. Each part adds 35 bytes of
        // header names, separators and line ends, plus its own Content-Range text, media type and
        // data.
        std::int64_t formula = 64 + 66 * (n - 1) + 68;
        for (const byteRange& range : c.ranges) {
            formula += 35 + static_cast<std::int64_t>(files::contentRangeText(range, size).size())
                + static_cast<std::int64_t>(c.mediaType.size()) + range.length;
        }
        const std::int64_t length = files::multipartLength(c.ranges, c.mediaType, size);
        EXPECT_EQ(length, formula);
        const std::string body = multipartBody(c.ranges, someBoundary(), c.file, c.mediaType);
        EXPECT_EQ(static_cast<std::int64_t>(body.size()), length);
    }
}

TEST(MultipartTest, LengthOfTheLargestFileSaturates)
{
    // The ranges fit in the file together, so a multipart body is measured;
    // the heads of the parts then take it past what int64 holds.
    const Ranges ranges = {{0, 1}, {1, kMax - 1}};
    ASSERT_FALSE(files::exceedsSize(ranges, kMax));
    // The part heads would push the true total past int64, so multipartLength returns kMax instead
    // of a wrapped value.
    EXPECT_EQ(files::multipartLength(ranges, "text/plain", kMax), kMax);
}

} // namespace
