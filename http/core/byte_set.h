#pragma once

#include <array>
#include <string_view>

namespace http {

/// For each byte value, whether it belongs to a set.
using ByteSet = std::array<bool, 256>;

/// The ASCII letters and digits and the bytes of `extra`.
constexpr ByteSet alphanumericsAnd(std::string_view extra)
{
    ByteSet set{};
    for (int c = 'a'; c <= 'z'; ++c) {
        set[c] = true;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        set[c] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        set[c] = true;
    }
    for (char c : extra) {
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}

} // namespace http
