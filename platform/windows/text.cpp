/*
 * Converts text between UTF-8 and UTF-16 for the system's wide-character calls, replacing anything
 * undecodable with U+FFFD instead of failing. toUtf16 takes one character at a time from the front
 * of the text with decodeUtf8 and appends it as one or two units. toUtf8 pairs surrogates itself
 * and appends each character's bytes. toSystemPath is toUtf16 plus a separator change.
 */
#include "platform/windows/text.h"

#include <algorithm>

namespace platform::windows {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::wstring& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        c -= 0x10000;
        // For example, 0x1F600 becomes 0xF600, which splits into D83D and DE00.
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
}

/// Decodes one character from the front of `text`; how many bytes it took.
std::size_t decodeUtf8(std::string_view text, char32_t& c)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        c = kReplacement;
        return 1;
    }
    // A sequence cut off by the end of the text consumes only its lead byte, so each continuation
    // byte that follows becomes its own U+FFFD.
    if (text.size() < length) {
        c = kReplacement;
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            c = kReplacement;
            return 1;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // This rejects overlong forms, values above U+10FFFF and encoded surrogates. For example, E0
    // 80 80 decodes to 0, which is below 0x800, so it yields U+FFFD and consumes one byte.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
        return 1;
    }
    return length;
}

} // namespace

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which takes four
            // UTF-8 bytes.
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10)
                                + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, static_cast<char32_t>(unit));
        }
    }
    return out;
}

std::wstring toUtf16(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        text.remove_prefix(decodeUtf8(text, c));
        appendUtf16(out, c);
    }
    return out;
}

std::wstring toSystemPath(std::string_view name)
{
    std::wstring path = toUtf16(name);
    // A backslash already in the name passes through unchanged and also acts as a separator.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

} // namespace platform::windows
