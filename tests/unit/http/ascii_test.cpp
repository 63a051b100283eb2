/*
 * Checks the ASCII helpers used by the HTTP code: byte classification, case folding, hex digit
 * values, case-insensitive comparison and trimming. The byte tests walk all 256 values, so bytes
 * above 127 are checked too and must come back unchanged.
 */
#include "http/core/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Ascii, KnowsLettersAndDigitsOnlyInAscii)
{
    // Casting each byte to char also covers values that are negative where char is signed.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        const bool digit = byte >= '0' && byte <= '9';
        EXPECT_EQ(http::isAsciiLetter(c), letter) << byte;
        EXPECT_EQ(http::isAsciiDigit(c), digit) << byte;
        // Folding moves only 'A'..'Z' and 'a'..'z', by 32, e.g. 'A' (65) to 'a' (97). Every other
        // byte must come back as it went in.
        EXPECT_EQ(http::toLowerAscii(c), byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c) << byte;
        EXPECT_EQ(http::toUpperAscii(c), byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : c) << byte;
    }
}

TEST(Ascii, ReadsHexDigitsOfEitherCase)
{
    const std::string_view digits = "0123456789abcdef";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // The expected value is the lowered byte's position in digits. 'F' lowers to 'f' at index
        // 15, while 'g' is absent and so must give -1.
        const std::size_t at = digits.find(http::toLowerAscii(c));
        EXPECT_EQ(http::hexDigitValue(c), at == std::string_view::npos ? -1 : static_cast<int>(at)) << byte;
    }
}

TEST(Ascii, ComparesAndLowersTextIgnoringAsciiCase)
{
    EXPECT_EQ(http::lowerAscii("Content-LENGTH \xC3\x89"), "content-length \xC3\x89");
    EXPECT_TRUE(http::equalsIgnoringAsciiCase("Transfer-Encoding", "tRANSFER-eNCODING"));
    EXPECT_TRUE(http::equalsIgnoringAsciiCase("", ""));
    EXPECT_FALSE(http::equalsIgnoringAsciiCase("Trailer", "Trailers"));
    EXPECT_FALSE(http::equalsIgnoringAsciiCase("\xC3\xA9", "\xC3\x89")); // only ASCII letters fold
    EXPECT_FALSE(http::equalsIgnoringAsciiCase("[", "{"));
}

TEST(Ascii, TrimsTheBytesItIsGiven)
{
    // Each case gives the bytes to drop and the expected result of trimming the front, the back
    // and both ends. Only bytes in the given set are dropped, so "\v" and "\f" survive
    // kBlanksTabsAndLineEnds and "\r\n" survives kBlanksAndTabs.
    const struct {
        std::string_view text;
        std::string_view drop;
        std::string_view front;
        std::string_view back;
        std::string_view both;
    } cases[] = {
        {" \t a b \t ", http::kBlanksAndTabs, "a b \t ", " \t a b", "a b"},
        {"\r\n a \r\n", http::kBlanksAndTabs, "\r\n a \r\n", "\r\n a \r\n", "\r\n a \r\n"},
        {"\r\n a \r\n", http::kBlanksTabsAndLineEnds, "a \r\n", "\r\n a", "a"},
        {" \t\r\n", http::kBlanksTabsAndLineEnds, "", "", ""},
        {"", http::kBlanksAndTabs, "", "", ""},
        {"\v a \f", http::kBlanksTabsAndLineEnds, "\v a \f", "\v a \f", "\v a \f"},
        {"xxaxx", "x", "axx", "xxa", "a"},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control bytes so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(http::trimFront(c.text, c.drop), c.front);
        EXPECT_EQ(http::trimBack(c.text, c.drop), c.back);
        EXPECT_EQ(http::trim(c.text, c.drop), c.both);
    }
}

} // namespace
