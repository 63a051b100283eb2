#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The small rules about single ASCII characters that the protocol code and
// the file road share. Bytes outside ASCII are never letters or digits and
// keep their case.

namespace http {

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

/// The value of a hexadecimal digit of either case, or -1.
constexpr int hexDigitValue(char c)
{
    if (isAsciiDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

/// `text` with its ASCII letters in lower case.
inline std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = toLowerAscii(c);
    }
    return out;
}

/// Whether `a` and `b` are equal but for the case of ASCII letters.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The sets of bytes that the trims below drop. Each place trims its own.

/// Around a field line and its parts.
inline constexpr std::string_view kBlanksAndTabs = " \t";
/// Around framing values and the values of a reply's header.
inline constexpr std::string_view kBlanksTabsAndLineEnds = " \t\r\n";

/// `text` without the bytes of `drop` at its front.
constexpr std::string_view trimFront(std::string_view text, std::string_view drop)
{
    while (!text.empty() && drop.find(text.front()) != std::string_view::npos) {
        text.remove_prefix(1);
    }
    return text;
}

/// `text` without the bytes of `drop` at its back.
constexpr std::string_view trimBack(std::string_view text, std::string_view drop)
{
    while (!text.empty() && drop.find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
    return text;
}

/// `text` without the bytes of `drop` at either end.
constexpr std::string_view trim(std::string_view text, std::string_view drop)
{
    return trimBack(trimFront(text, drop), drop);
}

} // namespace http
