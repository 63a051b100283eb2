#pragma once

#include "http/core/header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files {

/// One stretch of a file that a reply sends.
struct byteRange {
    std::int64_t first = 0;
    std::int64_t length = 0;

    bool operator==(const byteRange&) const = default;
};

/// Whether the "Range" header still applies given the request's
/// "If-Range" and the file's modification time (whole seconds, UTC).
bool ifRangeHolds(const http::HeaderMap& requestHeader, std::int64_t modifiedSeconds);

/// The ranges a "Range" value names for a file of `size` bytes, in the
/// order named; an empty list for an empty value; nullopt when the value
/// cannot be used (one bad element spoils the whole header).
std::optional<std::vector<byteRange>> readRangeHeader(std::string_view value, std::int64_t size);

/// Whether the ranges together ask for more bytes than the file holds, in
/// which case the whole file is sent instead.
bool exceedsSize(const std::vector<byteRange>& ranges, std::int64_t size);

/// "bytes FIRST-LAST/SIZE".
std::string contentRangeText(const byteRange& range, std::int64_t size);

/// Random bytes behind one multipart boundary.
inline constexpr std::size_t kBoundaryRandomBytes = 30;

/// A multipart boundary: each of `randomBytes` as two lower-case hex
/// digits, in order.
std::string boundaryText(std::span<const unsigned char, kBoundaryRandomBytes> randomBytes);

/// The delimiter and header lines that open part `index` of a multipart
/// body, up to and including the empty line.
std::string partHead(std::string_view boundary, std::size_t index, const byteRange& range, std::int64_t size,
                     std::string_view mediaType);

/// The delimiter that closes a multipart body.
std::string closingDelimiter(std::string_view boundary);

/// The exact length of the multipart body for `ranges`, with a boundary of
/// the length `boundaryText` gives.
std::int64_t multipartLength(const std::vector<byteRange>& ranges, std::string_view mediaType, std::int64_t size);

} // namespace files
