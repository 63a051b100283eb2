/*
 * Tests readDecimal, which reads a whole text as a decimal integer under a sign rule and a largest
 * allowed magnitude. For anything else it returns nullopt rather than a value. The table covers
 * digit runs, each sign rule, the magnitude limit on both sides, overflow, and bytes that are not
 * digits.
 */
#include "http/core/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using http::Signs;

// With kMax as the limit, -kMax is the lowest readable value, so the text of INT64_MIN is refused.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(Decimal, ReadsOrRefusesEachText)
{
    // Any number of leading zeros is read. None takes no sign, Plus only "+", PlusOrMinus either,
    // and "-0" reads as 0; at most one sign, and only in front. The limit bounds the magnitude for
    // both signs: with 1,000,000, "1000000" and "-1000000" pass and one more fails either way.
    // Digits past 64 bits give nullopt rather than a wrapped value; 2^64 wrapped would be 0.
    // Blanks, NUL and non-ASCII bytes are refused.
    const struct {
        std::string_view text;
        Signs signs;
        std::int64_t largest;
        std::optional<std::int64_t> want;
    } cases[] = {
        // Digits.
        {"0", Signs::None, kMax, 0},
        {"7", Signs::None, kMax, 7},
        {"0042", Signs::None, kMax, 42},
        {"00000000000000000000000000000000000000001", Signs::None, kMax, 1},
        {"", Signs::None, kMax, std::nullopt},
        {"", Signs::PlusOrMinus, kMax, std::nullopt},

        // Signs, as each rule allows them.
        {"+5", Signs::None, kMax, std::nullopt},
        {"-5", Signs::None, kMax, std::nullopt},
        {"+5", Signs::Plus, kMax, 5},
        {"-5", Signs::Plus, kMax, std::nullopt},
        {"+5", Signs::PlusOrMinus, kMax, 5},
        {"-5", Signs::PlusOrMinus, kMax, -5},
        {"-0", Signs::PlusOrMinus, kMax, 0},
        {"+0", Signs::Plus, kMax, 0},
        {"+", Signs::Plus, kMax, std::nullopt},
        {"-", Signs::PlusOrMinus, kMax, std::nullopt},
        {"++5", Signs::PlusOrMinus, kMax, std::nullopt},
        {"+-5", Signs::PlusOrMinus, kMax, std::nullopt},
        {"-+5", Signs::PlusOrMinus, kMax, std::nullopt},
        {"--5", Signs::PlusOrMinus, kMax, std::nullopt},
        {"5+", Signs::PlusOrMinus, kMax, std::nullopt},

        // The largest magnitude, for either sign.
        {"1000000", Signs::PlusOrMinus, 1'000'000, 1'000'000},
        {"1000001", Signs::PlusOrMinus, 1'000'000, std::nullopt},
        {"-1000000", Signs::PlusOrMinus, 1'000'000, -1'000'000},
        {"-1000001", Signs::PlusOrMinus, 1'000'000, std::nullopt},
        {"0001000000", Signs::None, 1'000'000, 1'000'000},
        {"0", Signs::None, 0, 0},
        {"1", Signs::None, 0, std::nullopt},
        {"9", Signs::None, 8, std::nullopt},
        {"8", Signs::None, 8, 8},
        {"10", Signs::None, 9, std::nullopt},
        {"9223372036854775807", Signs::None, kMax, kMax},
        {"+9223372036854775807", Signs::Plus, kMax, kMax},
        {"-9223372036854775807", Signs::PlusOrMinus, kMax, -kMax},
        {"9223372036854775808", Signs::None, kMax, std::nullopt},
        {"-9223372036854775808", Signs::PlusOrMinus, kMax, std::nullopt},
        {"9223372036854775806", Signs::None, kMax - 1, kMax - 1},
        {"9223372036854775807", Signs::None, kMax - 1, std::nullopt},

        // No overflow, however many digits.
        {"99999999999999999999", Signs::None, kMax, std::nullopt},
        {"18446744073709551616", Signs::None, kMax, std::nullopt}, // 2^64
        {"-99999999999999999999999999999999999999", Signs::PlusOrMinus, kMax, std::nullopt},

        // Anything but digits.
        {" 5", Signs::None, kMax, std::nullopt},
        {"5 ", Signs::None, kMax, std::nullopt},
        {"5\t", Signs::None, kMax, std::nullopt},
        {"1 2", Signs::None, kMax, std::nullopt},
        {"0x10", Signs::None, kMax, std::nullopt},
        {"1e3", Signs::None, kMax, std::nullopt},
        {"1.0", Signs::None, kMax, std::nullopt},
        {"5,5", Signs::None, kMax, std::nullopt},
        {"abc", Signs::None, kMax, std::nullopt},
        {"\xd9\xa5", Signs::None, kMax, std::nullopt}, // an Arabic-Indic five
        {std::string_view("5\0", 2), Signs::None, kMax, std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace escapes the text, which may hold NUL or bytes above 127, and shows the limit
        // and the sign rule as a number.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " largest " + std::to_string(c.largest) + " signs "
                     + std::to_string(static_cast<int>(c.signs)));
        EXPECT_EQ(http::readDecimal(c.text, c.signs, c.largest), c.want);
    }
}

} // namespace
