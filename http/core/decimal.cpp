/*
 * Reads a bounded decimal number digit by digit, checking against the bound before each step so
 * that the value never overflows.
 */
#include "http/core/decimal.h"

#include "http/core/ascii.h"

namespace http {

std::optional<std::int64_t> readDecimal(std::string_view text, Signs signs, std::int64_t largest)
{
    bool negative = false;
    if (!text.empty()) {
        const char first = text.front();
        // A sign the caller does not allow stays in place and then fails as a non-digit, so "+5"
        // with Signs::None gives nullopt.
        if ((first == '+' && signs != Signs::None) || (first == '-' && signs == Signs::PlusOrMinus)) {
            negative = first == '-';
            text.remove_prefix(1);
        }
    }
    // Empty text, or a lone sign that left nothing after it, is refused.
    if (text.empty() || largest < 0) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (!isAsciiDigit(c)) {
            return std::nullopt;
        }
        const int digit = c - '0';
        // magnitude * 10 + digit > largest, asked without overflowing.
        if (digit > largest || magnitude > (largest - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude is at most largest, so its negation fits in 64 bits.
    return negative ? -magnitude : magnitude;
}

} // namespace http
