#pragma once

// The bytes the built program sends, built from the files it serves, for
// tests that compare whole replies. Only the "Date" value is normalised, and
// a multipart reply's boundary is taken from its head.

#include "support/header_text.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline constexpr std::string_view kBadRequest
    = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n400 Bad Request";
inline constexpr std::string_view kHeadTooLarge
    = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"
      "431 Request Header Fields Too Large";

// ---------------------------------------------------------------------------
// Requests

std::string request(std::string_view method, std::string_view target, std::string_view headers = {},
                    std::string_view version = "HTTP/1.1");
std::string get(std::string_view target, std::string_view headers = {});

// ---------------------------------------------------------------------------
// Files

/// Ten-byte records, each holding its own offset, so that any stretch of
/// the text shows where it was taken from.
std::string offsetText(std::size_t size);
/// Every byte value in turn, over a prime period, so that a stretch taken
/// from the wrong offset or passed through a text conversion shows.
std::string binaryPattern(std::size_t size);

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
void setModified(const std::string& path, std::time_t seconds, long nanoseconds = 0);
std::int64_t modifiedSeconds(const std::string& path);

// ---------------------------------------------------------------------------
// Taking replies apart

std::string headOf(std::string_view reply);
std::string bodyOf(std::string_view reply);
std::string statusOf(std::string_view reply);
/// The value of `name` in the head of `reply`, names compared as sent.
std::string headerIn(std::string_view reply, std::string_view name);

/// A chunked body put back together; nullopt when its framing is broken.
std::optional<std::string> dechunked(std::string_view body);
/// The data of a chunked body cut off anywhere: what its whole chunks and
/// the start of the cut one hold. Nullopt when the framing so far is broken.
std::optional<std::string> dechunkedPrefix(std::string_view body);

inline constexpr std::string_view kMultipartType = "multipart/byteranges; boundary=";
std::string boundaryOf(std::string_view reply);
/// Sixty hexadecimal digits, as the server makes them.
bool isBoundary(std::string_view text);

// ---------------------------------------------------------------------------
// Expected replies

struct FileHead {
    std::string_view version = "HTTP/1.1";
    std::string_view status = "200 OK";
    std::size_t length = 0;
    std::string contentRange = {};
    std::string type = {};
    std::string lastModified = {};
    std::string_view connection = {};
};

/// The head of a file reply, with kAnyDate for its date.
std::string fileHead(const FileHead& head);

struct Part {
    std::int64_t first = 0;
    std::int64_t length = 0;
};

/// The pieces of a multipart body in order, each part's bytes a view into
/// `file`, handed to `take` one at a time: a body of megabytes can be
/// compared where its bytes lie, without being joined.
void forEachMultipartPiece(std::string_view boundary, std::string_view type, std::string_view file,
                           const std::vector<Part>& parts, const std::function<void(std::string_view)>& take);
std::string multipartBody(std::string_view boundary, std::string_view type, std::string_view file,
                          const std::vector<Part>& parts);

std::string notModified(std::string_view version = "HTTP/1.1", std::string_view connection = {});
/// The not-found reply sent for paths outside the tree and missing entries.
std::string plainNotFound();
/// A redirect sent by the file responder.
std::string redirect(std::string_view type, std::string_view location);
/// `framing` is the line after "Date", if any.
std::string listingHead(const std::string& lastModified, std::string_view framing,
                        std::string_view version = "HTTP/1.1");
/// The listing page for `lines`, one link each.
std::string listingPage(const std::vector<std::string>& lines);
/// An error reply sent after the hand-off to the file responder: it keeps
/// the cache headers, and "Last-Modified" once that was set.
std::string handedOffError(std::string_view status, std::string_view message, const std::string& lastModified = {});

} // namespace testing_support
