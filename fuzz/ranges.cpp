// "Range" values against a file size, and the multipart body they lead to.
// Input: the file size in decimal, a line feed, then the "Range" value.

#include "check.h"

#include "files/core/ranges.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

using fuzz::check;
using Wide = __int128;

constexpr std::size_t kMaxMultipartRanges = 50;

void checkWithinFile(const std::vector<files::byteRange>& ranges, std::int64_t size)
{
    for (const files::byteRange& range : ranges) {
        check(range.first >= 0 && range.first < size, "a range begins inside the file");
        check(range.length >= 1 && range.length <= size - range.first, "a range ends inside the file");
    }
}

Wide totalLength(const std::vector<files::byteRange>& ranges)
{
    Wide total = 0;
    for (const files::byteRange& range : ranges) {
        total += range.length;
    }
    return total;
}

/// The server sends a multipart body only for ranges that fit in the file
/// together, so only those must be measured right. A body too long for
/// int64 (files of nearly 2^63 bytes) is announced as the largest length.
void checkMultipartLength(const std::vector<files::byteRange>& ranges, std::int64_t size)
{
    const std::string boundary(60, 'b'); // the length of every boundary
    const std::string_view mediaType = "text/html; charset=utf-8";
    Wide body = static_cast<Wide>(files::closingDelimiter(boundary).size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        body += static_cast<Wide>(files::partHead(boundary, i, ranges[i], size, mediaType).size()) + ranges[i].length;
    }
    const Wide announced = std::min<Wide>(body, std::numeric_limits<std::int64_t>::max());
    check(files::multipartLength(ranges, mediaType, size) == announced, "multipartLength is the length of the body sent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::asText(data, size);
    const std::size_t lineFeed = input.find('\n');
    if (lineFeed == std::string_view::npos) {
        return 0;
    }
    std::int64_t fileSize = 0;
    const auto [end, error] = std::from_chars(input.data(), input.data() + lineFeed, fileSize);
    if (error != std::errc{} || end != input.data() + lineFeed || fileSize < 0) {
        return 0;
    }
    const std::string_view value = input.substr(lineFeed + 1);
    const auto ranges = files::readRangeHeader(value, fileSize);
    if (!ranges) {
        return 0;
    }
    check(!value.empty() || ranges->empty(), "an empty value names no range");
    checkWithinFile(*ranges, fileSize);
    const bool exceeds = files::exceedsSize(*ranges, fileSize);
    check(exceeds == (totalLength(*ranges) > fileSize), "exceedsSize compares the exact total with the size");
    if (!exceeds && ranges->size() >= 2 && ranges->size() <= kMaxMultipartRanges) {
        checkMultipartLength(*ranges, fileSize);
    }
    return 0;
}
