#include "files/core/file_reply_plan.h"

#include "http/core/date.h"

#include <utility>

namespace files {

namespace {

// Systems that keep no modification time report the epoch, and a time that
// is no time must not turn requests into 304s.
bool hasModificationTime(const platform::FileInfo& entry)
{
    return entry.modifiedSeconds != 0 || entry.modifiedNanoseconds != 0;
}

// Dates carry whole seconds, so a time within the named second counts as
// not after it.
bool unchangedSince(const platform::FileInfo& entry, std::string_view ifModifiedSince)
{
    const auto since = http::parseHttpDate(ifModifiedSince);
    return since && entry.modifiedSeconds <= *since;
}

/// The "Range" value that applies: none once "If-Range" names another time.
std::string_view rangeInForce(const http::HeaderMap& requestHeader, const platform::FileInfo& entry)
{
    return ifRangeHolds(requestHeader, entry.modifiedSeconds) ? requestHeader.get("Range") : std::string_view{};
}

/// The whole file, one range or a multipart body, or the refusal.
void planContent(FileReplyPlan& plan, const http::HeaderMap& requestHeader, const platform::FileInfo& entry,
                 std::string_view mediaType)
{
    plan.size = entry.size;
    auto ranges = readRangeHeader(rangeInForce(requestHeader, entry), entry.size);
    if (!ranges) {
        plan.kind = FileReplyKind::InvalidRange;
        return;
    }
    // Ranges asking for more than the file holds would make the reply
    // larger than the file itself.
    if (exceedsSize(*ranges, entry.size)) {
        ranges->clear();
    }
    plan.ranges = std::move(*ranges);
    if (plan.ranges.empty()) {
        plan.kind = FileReplyKind::WholeFile;
        plan.bodyLength = entry.size;
    } else if (plan.ranges.size() == 1) {
        plan.kind = FileReplyKind::OneRange;
        plan.bodyLength = plan.ranges.front().length;
    } else {
        plan.kind = FileReplyKind::Multipart;
        plan.partType = mediaType;
        plan.bodyLength = multipartLength(plan.ranges, mediaType, entry.size);
    }
}

bool sendsFileBytes(FileReplyKind kind)
{
    return kind == FileReplyKind::WholeFile || kind == FileReplyKind::OneRange || kind == FileReplyKind::Multipart;
}

} // namespace

int FileReplyPlan::status() const
{
    switch (kind) {
    case FileReplyKind::NotModified:
        return 304;
    case FileReplyKind::InvalidRange:
        return kRangeRefusal.status;
    case FileReplyKind::Listing:
        return 0;
    case FileReplyKind::WholeFile:
        return 200;
    case FileReplyKind::OneRange:
    case FileReplyKind::Multipart:
        return 206;
    }
    return 0;
}

void FileReplyPlan::applyTo(http::HeaderMap& header, std::string_view boundary) const
{
    if (kind == FileReplyKind::NotModified) {
        header.remove("Content-Type");
        header.remove("Content-Length");
        return;
    }
    // Set before any refusal too: the error reply goes out with it.
    if (!lastModified.empty()) {
        header.set("Last-Modified", lastModified);
    }
    if (!sendsFileBytes(kind)) {
        return;
    }
    if (kind == FileReplyKind::OneRange) {
        header.set("Content-Range", contentRangeText(ranges.front(), size));
    }
    if (kind == FileReplyKind::Multipart) {
        header.set("Content-Type", std::string(kMultipartTypePrefix) + std::string(boundary));
    }
    header.set("Accept-Ranges", "bytes");
    header.set("Content-Length", std::to_string(bodyLength));
}

FileReplyPlan planFileReply(std::string_view method, const http::HeaderMap& requestHeader,
                            const platform::FileInfo& entry, std::string_view mediaType)
{
    FileReplyPlan plan;
    plan.headOnly = method == "HEAD";
    if (hasModificationTime(entry)) {
        if (unchangedSince(entry, requestHeader.get("If-Modified-Since"))) {
            plan.kind = FileReplyKind::NotModified;
            return plan;
        }
        plan.lastModified = http::httpDate(entry.modifiedSeconds);
    }
    if (entry.isDirectory) {
        plan.kind = FileReplyKind::Listing;
        return plan;
    }
    planContent(plan, requestHeader, entry, mediaType);
    return plan;
}

} // namespace files
