/*
 * Answers a file request in a fixed order: the parent-step refusal and index-page redirect come
 * first, then the open error, then the slash redirect for a directory. A directory's index page is
 * served in its place when it opens as a non-directory. planFileReply then decides the reply, and
 * carryOut applies its header lines before sending a refusal, a listing, or the status with the
 * bytes.
 */
#include "files/io/file_server.h"

#include "files/core/file_path.h"
#include "files/core/file_reply_plan.h"
#include "files/core/redirects_and_errors.h"
#include "files/io/listing.h"
#include "http/io/error_reply.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace files {

namespace {

using http::Reply;
using http::Request;
using platform::FileError;
using platform::FileInfo;

constexpr std::string_view kIndexPage = "index.html";

/// A fresh multipart boundary. Throws when the random source fails: the
/// request is then abandoned before anything of it is sent.
std::string newBoundary()
{
    std::array<unsigned char, kBoundaryRandomBytes> bytes{};
    // The boundary is drawn before any header line is set, so a failure here leaves nothing of the
    // reply written.
    if (!platform::randomBytes(bytes.data(), bytes.size())) {
        throw std::runtime_error("multipart boundary: the system's random source failed");
    }
    return boundaryText(bytes);
}

asio::awaitable<void> sendReply(Reply& reply, const ErrorReply& error)
{
    co_await http::sendError(reply, error.message, error.status);
}

asio::awaitable<void> sendReply(Reply& reply, const Redirect& redirect)
{
    reply.header().set("Location", redirect.location);
    reply.setStatus(301);
    co_return;
}

asio::awaitable<void> sendReply(Reply& reply, const EarlyReply& early)
{
    co_await std::visit([&reply](const auto& chosen) { return sendReply(reply, chosen); }, early);
}

/// The index page of the directory at `directoryPath`, when it opens as a
/// file; any failure leaves the directory to be listed.
std::optional<OpenEntry> openIndexPage(std::string_view directoryPath, http::Moment readAt)
{
    // The page name is the directory path with index.html appended and no separator added.
    OpenEntry index = openEntry(nameToOpen(std::string(directoryPath) + std::string(kIndexPage)), readAt);
    // A directory named index.html would only have its own contents listed
    // under its parent's URL, where the links do not lead.
    if (index.error != FileError::None || index.info.isDirectory) {
        // Any open failure, not only a missing page, falls back to the listing.
        return std::nullopt;
    }
    return index;
}

asio::awaitable<void> writeMultipart(Reply& reply, const FileReplyPlan& plan, const platform::File& file,
                                     std::string_view boundary)
{
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
        const byteRange& range = plan.ranges[i];
        // A failed head write ends the body with no closing delimiter.
        const http::WriteResult head = co_await reply.write(partHead(boundary, i, range, plan.size, plan.partType));
        if (head.error != http::WriteError::None) {
            co_return;
        }
        // A short count from writeFromFile ends the body at once, so the closing delimiter is
        // never sent.
        if (co_await reply.writeFromFile(file, range.first, range.length) != range.length) {
            co_return; // the file shrank or the client went away
        }
    }
    co_await reply.write(closingDelimiter(boundary));
}

asio::awaitable<void> sendFileBytes(Reply& reply, const FileReplyPlan& plan, const platform::File& file,
                                    std::string_view boundary)
{
    switch (plan.kind) {
    case FileReplyKind::WholeFile:
        co_await reply.copyFile(file, 0, plan.bodyLength);
        break;
    case FileReplyKind::OneRange:
        // A single range is copied from its own first byte, for bodyLength bytes.
        co_await reply.copyFile(file, plan.ranges.front().first, plan.bodyLength);
        break;
    case FileReplyKind::Multipart:
        co_await writeMultipart(reply, plan, file, boundary);
        break;
    // Other kinds send no file bytes.
    default:
        break;
    }
}

asio::awaitable<void> carryOut(Reply& reply, const FileReplyPlan& plan, const platform::File& file)
{
    // applyTo receives the boundary, so a multipart boundary must exist before it runs; other
    // kinds get an empty string.
    const std::string boundary = plan.kind == FileReplyKind::Multipart ? newBoundary() : std::string();
    plan.applyTo(reply.header(), boundary);
    switch (plan.kind) {
    case FileReplyKind::InvalidRange:
        // The plan's header lines are already applied before the refusal is sent.
        co_await sendReply(reply, kRangeRefusal);
        break;
    case FileReplyKind::Listing:
        co_await listDirectory(reply, file);
        break;
    default:
        reply.setStatus(plan.status());
        // For a HEAD request only the status and header lines go out.
        if (!plan.headOnly) {
            co_await sendFileBytes(reply, plan, file, boundary);
        }
        break;
    }
}

} // namespace

asio::awaitable<void> serveFile(Reply& reply, const Request& request, std::string_view filePath,
                                OpenEntry entry)
{
    const std::string& requestPath = request.url.path;
    // This comes before the open error, so a path with a parent step gets 400 even when its entry
    // failed to open.
    if (const auto early = replyBeforeOpening(requestPath, request.url.rawQuery)) {
        co_await sendReply(reply, *early);
        co_return;
    }
    if (entry.error != FileError::None) {
        co_await sendReply(reply, replyToFileError(entry.error));
        co_return;
    }
    // Only an entry that opened has facts to show it is a directory.
    if (const auto redirect = directoryRedirect(entry.info, requestPath, request.url.rawQuery)) {
        co_await sendReply(reply, *redirect);
        co_return;
    }
    // Declared after the directory, so it is closed first.
    const std::optional<OpenEntry> index
        = entry.info.isDirectory ? openIndexPage(filePath, request.readAt) : std::nullopt;
    // The Content-Type passed to the planner is the one the caller already set on the reply.
    const OpenEntry& served = index ? *index : entry;
    const FileReplyPlan plan
        = planFileReply(request.method, request.header, served.info, reply.header().get("Content-Type"));
    // The file is present here, since served is either the index page or the entry, and both
    // opened without error.
    co_await carryOut(reply, plan, *served.file);
}

} // namespace files
