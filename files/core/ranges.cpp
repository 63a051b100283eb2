#include "files/core/ranges.h"

#include "http/core/date.h"
#include "http/core/decimal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace files {

namespace {

constexpr std::string_view kRangeUnitPrefix = "bytes=";
constexpr std::size_t kBoundaryLength = 2 * kBoundaryRandomBytes;

// The UTF-8 encodings of the characters Unicode counts as white space. A
// code point has exactly one valid encoding, and UTF-8 resynchronises at
// every lead byte, so matching these byte strings at either end of a text
// finds the same characters a decoder would; a stray byte such as a lone
// 0x85 matches none of them.
constexpr std::array<std::string_view, 25> kWhiteSpaceEncodings = {
    "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x20",
    "\xC2\x85",     // next line
    "\xC2\xA0",     // no-break space
    "\xE1\x9A\x80", // ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", // U+2000..U+200A
    "\xE2\x80\xA8", // line separator
    "\xE2\x80\xA9", // paragraph separator
    "\xE2\x80\xAF", // narrow no-break space
    "\xE2\x81\x9F", // medium mathematical space
    "\xE3\x80\x80", // ideographic space
};

std::size_t leadingWhiteSpaceLength(std::string_view text)
{
    for (std::string_view space : kWhiteSpaceEncodings) {
        if (text.starts_with(space)) {
            return space.size();
        }
    }
    return 0;
}

std::size_t trailingWhiteSpaceLength(std::string_view text)
{
    for (std::string_view space : kWhiteSpaceEncodings) {
        if (text.ends_with(space)) {
            return space.size();
        }
    }
    return 0;
}

std::string_view trimUnicodeWhiteSpace(std::string_view text)
{
    while (std::size_t n = leadingWhiteSpaceLength(text)) {
        text.remove_prefix(n);
    }
    while (std::size_t n = trailingWhiteSpaceLength(text)) {
        text.remove_suffix(n);
    }
    return text;
}

/// An optional "+" or "-" and one or more decimal digits, of a magnitude
/// within int64; a negative number never makes a range, whatever its size.
std::optional<std::int64_t> readNumber(std::string_view text)
{
    return http::readDecimal(text, http::Signs::PlusOrMinus, std::numeric_limits<std::int64_t>::max());
}

/// "-N": the last N bytes, all of them when N is more than the file holds.
std::optional<byteRange> readSuffixRange(std::string_view endPart, std::int64_t size)
{
    const auto count = readNumber(endPart);
    if (!count || *count < 1 || size <= 0) {
        return std::nullopt;
    }
    const std::int64_t length = std::min(*count, size);
    return byteRange{size - length, length};
}

/// "F-" or "F-L"; a last byte past the end is pulled back to the end.
std::optional<byteRange> readStartedRange(std::string_view startPart, std::string_view endPart, std::int64_t size)
{
    const auto first = readNumber(startPart);
    if (!first || *first < 0 || *first >= size) {
        return std::nullopt;
    }
    if (endPart.empty()) {
        return byteRange{*first, size - *first};
    }
    const auto last = readNumber(endPart);
    if (!last || *last < *first) {
        return std::nullopt;
    }
    const std::int64_t cappedLast = std::min(*last, size - 1);
    return byteRange{*first, cappedLast - *first + 1};
}

std::optional<byteRange> readRangeElement(std::string_view element, std::int64_t size)
{
    const std::size_t hyphen = element.find('-');
    if (hyphen == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view startPart = trimUnicodeWhiteSpace(element.substr(0, hyphen));
    const std::string_view endPart = trimUnicodeWhiteSpace(element.substr(hyphen + 1));
    if (startPart.empty()) {
        return readSuffixRange(endPart, size);
    }
    return readStartedRange(startPart, endPart, size);
}

std::string boundaryPlaceholder() { return std::string(kBoundaryLength, '0'); }

} // namespace

bool ifRangeHolds(const http::HeaderMap& requestHeader, std::int64_t modifiedSeconds)
{
    const std::string_view value = requestHeader.get("If-Range");
    if (value.empty()) {
        return true;
    }
    // Replies carry no entity tag, so only a date can match; a tag, quoted
    // or weak, simply fails to read as one.
    const auto date = http::parseHttpDateAnyForm(value);
    return date && *date == modifiedSeconds;
}

std::optional<std::vector<byteRange>> readRangeHeader(std::string_view value, std::int64_t size)
{
    std::vector<byteRange> ranges;
    if (value.empty()) {
        return ranges;
    }
    if (!value.starts_with(kRangeUnitPrefix)) {
        return std::nullopt;
    }
    std::string_view rest = value.substr(kRangeUnitPrefix.size());
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view element = trimUnicodeWhiteSpace(rest.substr(0, comma));
        // Stray commas are harmless, so the empty elements they leave are skipped.
        if (!element.empty()) {
            const auto range = readRangeElement(element, size);
            if (!range) {
                return std::nullopt;
            }
            ranges.push_back(*range);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return ranges;
}

bool exceedsSize(const std::vector<byteRange>& ranges, std::int64_t size)
{
    // Comparing against what is left rather than adding up first keeps the
    // total within int64 however many ranges a header names.
    std::int64_t total = 0;
    for (const byteRange& range : ranges) {
        if (range.length > size - total) {
            return true;
        }
        total += range.length;
    }
    return false;
}

std::string contentRangeText(const byteRange& range, std::int64_t size)
{
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.first + range.length - 1) + "/"
        + std::to_string(size);
}

std::string boundaryText(std::span<const unsigned char, kBoundaryRandomBytes> randomBytes)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string boundary;
    boundary.reserve(kBoundaryLength);
    for (unsigned char byte : randomBytes) {
        boundary += kHexDigits[byte >> 4];
        boundary += kHexDigits[byte & 0x0F];
    }
    return boundary;
}

std::string partHead(std::string_view boundary, std::size_t index, const byteRange& range, std::int64_t size,
                     std::string_view mediaType)
{
    std::string head = index == 0 ? "--" : "\r\n--";
    head += boundary;
    head += "\r\nContent-Range: ";
    head += contentRangeText(range, size);
    head += "\r\nContent-Type: ";
    head += mediaType;
    head += "\r\n\r\n";
    return head;
}

std::string closingDelimiter(std::string_view boundary)
{
    std::string delimiter = "\r\n--";
    delimiter += boundary;
    delimiter += "--\r\n";
    return delimiter;
}

std::int64_t multipartLength(const std::vector<byteRange>& ranges, std::string_view mediaType, std::int64_t size)
{
    // Measured on the very text the body is written with, so the announced
    // length cannot drift from the bytes sent; every boundary has one length.
    const std::string boundary = boundaryPlaceholder();
    // Ranges that together fit in a file of nearly 2^63 bytes still leave
    // no room for the part heads; such a length saturates rather than wraps.
    std::int64_t length = 0;
    const auto add = [&length](std::int64_t more) {
        if (__builtin_add_overflow(length, more, &length)) {
            length = std::numeric_limits<std::int64_t>::max();
        }
    };
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        add(static_cast<std::int64_t>(partHead(boundary, i, ranges[i], size, mediaType).size()));
        add(ranges[i].length);
    }
    add(static_cast<std::int64_t>(closingDelimiter(boundary).size()));
    return length;
}

} // namespace files
