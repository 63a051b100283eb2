#include "files/io/file_server.h"

#include "files/core/file_path.h"
#include "files/core/ranges.h"
#include "files/io/listing.h"
#include "http/core/date.h"
#include "http/io/error_reply.h"

#include <array>
#include <stdexcept>
#include <string>

namespace files {

namespace {

using http::Reply;
using http::Request;
using http::sendError;
using http::sendNotFound;
using platform::FileError;
using platform::FileInfo;

constexpr std::string_view kIndexPage = "index.html";

/// A fresh multipart boundary. Throws when the random source fails: the
/// request is then abandoned before anything of it is sent.
std::string newBoundary()
{
    std::array<unsigned char, kBoundaryRandomBytes> bytes{};
    if (!platform::randomBytes(bytes.data(), bytes.size())) {
        throw std::runtime_error("multipart boundary: the system's random source failed");
    }
    return boundaryText(bytes);
}

asio::awaitable<void> sendFileError(Reply& reply, FileError error)
{
    switch (error) {
    case FileError::NotFound:
        co_await sendNotFound(reply);
        break;
    case FileError::PermissionDenied:
        co_await sendError(reply, "403 Forbidden", 403);
        break;
    default:
        co_await sendError(reply, "500 Internal Server Error", 500);
        break;
    }
}

/// A redirect relative to the request's own URL, keeping its query.
void redirectRelative(Reply& reply, const Request& request, std::string target)
{
    if (!request.url.rawQuery.empty()) {
        target += '?';
        target += request.url.rawQuery;
    }
    reply.header().set("Location", target);
    reply.setStatus(301);
}

struct OpenEntry {
    platform::File file;
    FileInfo info;
    FileError error = FileError::None;
};

OpenEntry describeEntry(platform::OpenedFile opened)
{
    OpenEntry entry;
    entry.error = opened.error;
    if (entry.error == FileError::None) {
        entry.file = std::move(opened.file);
        entry.error = platform::readInfo(entry.file, entry.info);
    }
    return entry;
}

// Systems that keep no modification time report the epoch, and a time that
// is no time must not turn requests into 304s.
bool hasModificationTime(const FileInfo& info) { return info.modifiedSeconds != 0 || info.modifiedNanoseconds != 0; }

/// Applies "If-Modified-Since": answers 304 and returns true when the entry
/// has not changed since, else sets "Last-Modified".
bool answerIfNotModified(Reply& reply, const Request& request, const FileInfo& info)
{
    if (!hasModificationTime(info)) {
        return false;
    }
    // Dates carry whole seconds, so a time within the named second counts
    // as not after it.
    const auto since = http::parseHttpDate(request.header.get("If-Modified-Since"));
    if (since && info.modifiedSeconds <= *since) {
        reply.header().remove("Content-Type");
        reply.header().remove("Content-Length");
        reply.setStatus(304);
        return true;
    }
    reply.header().set("Last-Modified", http::httpDate(info.modifiedSeconds));
    return false;
}

asio::awaitable<void> writeMultipart(Reply& reply, const platform::File& file, const std::vector<byteRange>& ranges,
                                     std::int64_t size, std::string_view boundary, std::string_view mediaType)
{
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const http::WriteResult head = co_await reply.write(partHead(boundary, i, ranges[i], size, mediaType));
        if (head.error != http::WriteError::None) {
            co_return;
        }
        if (co_await reply.writeFromFile(file, ranges[i].first, ranges[i].length) != ranges[i].length) {
            co_return; // the file shrank or the client went away
        }
    }
    co_await reply.write(closingDelimiter(boundary));
}

asio::awaitable<void> sendContent(Reply& reply, const Request& request, const OpenEntry& entry)
{
    if (answerIfNotModified(reply, request, entry.info)) {
        co_return;
    }
    const std::int64_t size = entry.info.size;
    const std::string_view range
        = ifRangeHolds(request.header, entry.info.modifiedSeconds) ? request.header.get("Range") : std::string_view{};
    auto ranges = readRangeHeader(range, size);
    if (!ranges) {
        co_await sendError(reply, "invalid range", 416);
        co_return;
    }
    if (exceedsSize(*ranges, size)) {
        ranges->clear();
    }

    const std::string mediaType(reply.header().get("Content-Type"));
    int status = 200;
    std::int64_t sendLength = size;
    std::string boundary;
    if (ranges->size() == 1) {
        status = 206;
        sendLength = ranges->front().length;
        reply.header().set("Content-Range", contentRangeText(ranges->front(), size));
    } else if (ranges->size() > 1) {
        status = 206;
        sendLength = multipartLength(*ranges, mediaType, size);
        boundary = newBoundary();
        reply.header().set("Content-Type", "multipart/byteranges; boundary=" + boundary);
    }
    reply.header().set("Accept-Ranges", "bytes");
    reply.header().set("Content-Length", std::to_string(sendLength));
    reply.setStatus(status);

    if (request.method == "HEAD") {
        co_return;
    }
    if (ranges->size() > 1) {
        co_await writeMultipart(reply, entry.file, *ranges, size, boundary, mediaType);
    } else {
        const std::int64_t first = ranges->empty() ? 0 : ranges->front().first;
        co_await reply.copyFile(entry.file, first, sendLength);
    }
}

} // namespace

asio::awaitable<void> serveFile(Reply& reply, const Request& request, std::string_view filePath,
                                platform::OpenedFile opened)
{
    const std::string& requestPath = request.url.path;
    if (hasParentStep(requestPath)) {
        co_await sendError(reply, "invalid URL path", 400);
        co_return;
    }
    if (requestPath.ends_with("/index.html")) {
        redirectRelative(reply, request, "./");
        co_return;
    }
    OpenEntry entry = describeEntry(std::move(opened));
    if (entry.error != FileError::None) {
        co_await sendFileError(reply, entry.error);
        co_return;
    }
    if (entry.info.isDirectory && !requestPath.ends_with('/')) {
        redirectRelative(reply, request, requestPath.substr(requestPath.rfind('/') + 1) + "/");
        co_return;
    }
    if (entry.info.isDirectory) {
        // A directory named index.html would only have its own contents
        // listed under its parent's URL, where the links do not lead.
        OpenEntry index
            = describeEntry(platform::openForReading(nameToOpen(std::string(filePath) + std::string(kIndexPage))));
        if (index.error == FileError::None && !index.info.isDirectory) {
            co_await sendContent(reply, request, index);
            co_return;
        }
        if (!answerIfNotModified(reply, request, entry.info)) {
            co_await listDirectory(reply, entry.file);
        }
        co_return;
    }
    co_await sendContent(reply, request, entry);
}

} // namespace files
