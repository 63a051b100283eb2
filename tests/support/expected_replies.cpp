/*
 * Builds the request text that tests send and the exact reply bytes they expect, and takes
 * received replies apart into head, body, status line, header values and chunked data. Expected
 * heads are assembled from the shared header lines below, in a fixed order per builder, with
 * kAnyDate in the Date field so they compare equal to replies passed through withDateNormalised.
 * Chunked bodies are decoded through frameChunked. Multipart bodies are produced piece by piece by
 * forEachMultipartPiece, which multipartBody joins into one string. The file helpers write, read
 * and stamp modification times on the files a test serves.
 */
#include "support/expected_replies.h"

#include "support/reply_framing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Each line ends in CRLF, so the builders join them directly; kDate carries kAnyDate, never a real
// date.
const std::string kCacheControl = "Cache-Control: no-cache, no-store, must-revalidate\r\n";
const std::string kExpires = "Expires: Sat, 01 Jan 1994 00:10:20 GMT\r\n";
const std::string kPragma = "Pragma: no-cache\r\n";
const std::string kDate = "Date: " + std::string(kAnyDate) + "\r\n";
const std::string kPlainType = "Content-Type: text/plain; charset=utf-8\r\n";
const std::string kHtmlType = "Content-Type: text/html; charset=utf-8\r\n";

} // namespace

std::string request(std::string_view method, std::string_view target, std::string_view headers,
                    std::string_view version)
{
    // Every request gets a fixed Host line before the caller's headers. Each line in `headers`
    // must already end in CRLF, since only the blank line that ends the head is added:
    // request("GET", "/a") gives "GET /a HTTP/1.1\r\nHost: x\r\n\r\n".
    return std::string(method) + " " + std::string(target) + " " + std::string(version) + "\r\nHost: x\r\n"
           + std::string(headers) + "\r\n";
}

std::string get(std::string_view target, std::string_view headers) { return request("GET", target, headers); }

std::string offsetText(std::size_t size)
{
    std::string text;
    // Records are appended whole, so the text can run up to nine bytes past `size` before resize
    // trims it.
    text.reserve(size + 10);
    char record[16];
    for (std::size_t at = 0; text.size() < size; at += 10) {
        // Nine zero-padded digits plus a newline make ten bytes, so the record at byte 10k reads
        // its own start. Size 25 gives "000000000\n000000010\n00000".
        std::snprintf(record, sizeof record, "%09zu\n", at);
        text += record;
    }
    text.resize(size);
    return text;
}

std::string binaryPattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The pattern repeats every 251 bytes, so byte 251 is 0 again and byte 300 is 49; an
        // offset error that is not a multiple of 251 changes the bytes.
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

void writeFile(const std::string& path, std::string_view bytes)
{
    // Missing parent directories are made first, and the file is truncated, so writing again
    // replaces its old content.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void setModified(const std::string& path, std::time_t seconds, long nanoseconds)
{
    // UTIME_OMIT leaves the access time unchanged; only the second entry, the modification time,
    // is set.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::int64_t modifiedSeconds(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

// The head keeps its ending blank line, so it compares directly with what fileHead builds.
std::string headOf(std::string_view reply) { return std::string(reply.substr(0, reply.find("\r\n\r\n") + 4)); }

std::string bodyOf(std::string_view reply)
{
    const std::size_t end = reply.find("\r\n\r\n");
    // Without a blank line there is no body, and the result is empty.
    return end == std::string_view::npos ? std::string() : std::string(reply.substr(end + 4));
}

std::string statusOf(std::string_view reply) { return std::string(reply.substr(0, reply.find("\r\n"))); }

std::string headerIn(std::string_view reply, std::string_view name)
{
    const std::string head = headOf(reply);
    // The leading CRLF anchors the name at a line start, so "Content-Type" cannot match inside
    // "X-Content-Type-Options". The search covers only the head, and the name and the single space
    // after the colon must match exactly.
    const std::string key = "\r\n" + std::string(name) + ": ";
    const std::size_t at = head.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

namespace {

// The data of the chunked body at the front of `body`, and how far it goes.
std::pair<Framing, std::string> dataOfChunks(std::string_view body)
{
    std::string data;
    // Each piece of chunk data is appended as frameChunked hands it over, so `data` holds what was
    // decoded up to wherever the framing stopped.
    const Framing framing = frameChunked(body, [&data](std::string_view piece) { data += piece; });
    return {framing, std::move(data)};
}

} // namespace

std::optional<std::string> dechunked(std::string_view body)
{
    auto [framing, data] = dataOfChunks(body);
    // A Complete framing must also span all of `body`; bytes left after the final chunk give
    // nullopt.
    const bool whole = framing.status == Framing::Status::Complete && framing.length == body.size();
    return whole ? std::optional(std::move(data)) : std::nullopt;
}

std::optional<std::string> dechunkedPrefix(std::string_view body)
{
    auto [framing, data] = dataOfChunks(body);
    // A cut-off body (NeedMore) still yields its data. Only Broken framing, or a Complete one
    // followed by extra bytes, gives nullopt.
    const bool broken = framing.status == Framing::Status::Broken
                        || (framing.status == Framing::Status::Complete && framing.length != body.size());
    return broken ? std::nullopt : std::optional(std::move(data));
}

std::string boundaryOf(std::string_view reply)
{
    const std::string type = headerIn(reply, "Content-Type");
    // Empty when Content-Type does not begin with kMultipartType.
    return type.starts_with(kMultipartType) ? type.substr(kMultipartType.size()) : std::string{};
}

bool isBoundary(std::string_view text)
{
    // Uppercase hexadecimal letters fail the check.
    return text.size() == 60 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string fileHead(const FileHead& head)
{
    std::string text = std::string(head.version) + " " + std::string(head.status) + "\r\n";
    text += "Accept-Ranges: bytes\r\n" + kCacheControl;
    text += "Content-Length: " + std::to_string(head.length) + "\r\n";
    // Optional fields are left out when empty, never written with an empty value.
    if (!head.contentRange.empty()) {
        text += "Content-Range: " + head.contentRange + "\r\n";
    }
    text += "Content-Type: " + head.type + "\r\n" + kExpires;
    if (!head.lastModified.empty()) {
        text += "Last-Modified: " + head.lastModified + "\r\n";
    }
    text += kPragma + kDate;
    if (!head.connection.empty()) {
        text += "Connection: " + std::string(head.connection) + "\r\n";
    }
    return text + "\r\n";
}

void forEachMultipartPiece(std::string_view boundary, std::string_view type, std::string_view file,
                           const std::vector<Part>& parts, const std::function<void(std::string_view)>& take)
{
    // Each part's range is inclusive, so part {10, 5} of a 100-byte file gives "Content-Range:
    // bytes 10-14/100". The first delimiter has no CRLF before it. Parts must start within `file`,
    // or substr throws.
    const std::string size = std::to_string(file.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        take((i == 0 ? "--" : "\r\n--") + std::string(boundary) + "\r\n" + "Content-Range: bytes "
             + std::to_string(part.first) + "-" + std::to_string(part.first + part.length - 1) + "/" + size + "\r\n"
             + "Content-Type: " + std::string(type) + "\r\n\r\n");
        // A view into `file`: the part's bytes are not copied before `take` sees them.
        take(file.substr(static_cast<std::size_t>(part.first), static_cast<std::size_t>(part.length)));
    }
    take("\r\n--" + std::string(boundary) + "--\r\n");
}

std::string multipartBody(std::string_view boundary, std::string_view type, std::string_view file,
                          const std::vector<Part>& parts)
{
    std::string body;
    // Built from the same pieces, so the joined body matches the streamed one byte for byte.
    forEachMultipartPiece(boundary, type, file, parts, [&body](std::string_view piece) { body += piece; });
    return body;
}

std::string notModified(std::string_view version, std::string_view connection)
{
    // A 304 keeps the cache headers and Date but has no Content-Length or body.
    std::string reply = std::string(version) + " 304 Not Modified\r\n" + kCacheControl + kExpires + kPragma + kDate;
    if (!connection.empty()) {
        reply += "Connection: " + std::string(connection) + "\r\n";
    }
    return reply + "\r\n";
}

std::string plainNotFound()
{
    // 19 is "404 page not found" (18 bytes) plus its newline.
    return "HTTP/1.1 404 Not Found\r\n" + kPlainType + "X-Content-Type-Options: nosniff\r\n" + kDate
           + "Content-Length: 19\r\n\r\n404 page not found\n";
}

std::string redirect(std::string_view type, std::string_view location)
{
    return "HTTP/1.1 301 Moved Permanently\r\n" + kCacheControl + "Content-Type: " + std::string(type) + "\r\n"
           + kExpires + "Location: " + std::string(location) + "\r\n" + kPragma + kDate
           + "Content-Length: 0\r\n\r\n";
}

std::string listingHead(const std::string& lastModified, std::string_view framing, std::string_view version)
{
    // `framing` goes in unchanged after Date and must bring its own CRLF; an empty one adds no
    // line.
    return std::string(version) + " 200 OK\r\n" + kCacheControl + kHtmlType + kExpires + "Last-Modified: "
           + lastModified + "\r\n" + kPragma + kDate + std::string(framing) + "\r\n";
}

std::string listingPage(const std::vector<std::string>& lines)
{
    std::string page = "<pre>\n";
    for (const std::string& line : lines) {
        page += line + "\n";
    }
    return page + "</pre>\n";
}

std::string handedOffError(std::string_view status, std::string_view message, const std::string& lastModified)
{
    std::string reply = "HTTP/1.1 " + std::string(status) + "\r\n" + kCacheControl + kPlainType + kExpires;
    if (!lastModified.empty()) {
        reply += "Last-Modified: " + lastModified + "\r\n";
    }
    reply += kPragma + "X-Content-Type-Options: nosniff\r\n" + kDate;
    // The length counts the newline appended after the message, so a 9-byte message gives 10.
    reply += "Content-Length: " + std::to_string(message.size() + 1) + "\r\n\r\n" + std::string(message) + "\n";
    return reply;
}

} // namespace testing_support
