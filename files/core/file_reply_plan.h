#pragma once

#include "files/core/ranges.h"
#include "files/core/redirects_and_errors.h"
#include "http/core/header.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace files {

/// What the reply for an opened entry turns out to be.
enum class FileReplyKind {
    NotModified,  ///< 304, the head alone
    InvalidRange, ///< the error reply kRangeRefusal
    Listing,      ///< the directory's page, which fixes its own status
    WholeFile,    ///< 200 and every byte of the file
    OneRange,     ///< 206 and the bytes of the one range, from its first
    Multipart,    ///< 206 and each range as a part of its own
};

/// The answer to a "Range" header that cannot be used.
inline constexpr ErrorReply kRangeRefusal{416, "invalid range"};

/// The type of a multipart body, up to its boundary.
inline constexpr std::string_view kMultipartTypePrefix = "multipart/byteranges; boundary=";

/// The reply to a request for an opened file or directory, decided from
/// the request and the entry's metadata before anything of it is sent.
struct FileReplyPlan {
    FileReplyKind kind = FileReplyKind::WholeFile;
    /// A HEAD request: a file reply's head goes out without the file's bytes.
    bool headOnly = false;
    /// The "Last-Modified" value; empty when the entry reports no time.
    std::string lastModified;
    std::int64_t size = 0;
    /// One range for OneRange, two or more for Multipart, none otherwise.
    std::vector<byteRange> ranges;
    /// The type each part of a multipart body names.
    std::string partType;
    /// The "Content-Length" of a file reply.
    std::int64_t bodyLength = 0;

    /// 304, 416, 200 or 206; 0 for a listing, which fixes its own.
    int status() const;

    /// Makes the reply's headers what the plan says, with `boundary`
    /// between the parts of a multipart body; the caller draws one only
    /// for a Multipart plan.
    void applyTo(http::HeaderMap& header, std::string_view boundary) const;
};

/// Plans the reply to a request with `method` and `requestHeader` (read
/// for "If-Modified-Since", "Range" and "If-Range") for the entry that
/// `entry` describes, which the reply so far types as `mediaType`.
FileReplyPlan planFileReply(std::string_view method, const http::HeaderMap& requestHeader,
                            const platform::FileInfo& entry, std::string_view mediaType);

} // namespace files
