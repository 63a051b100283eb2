/*
 * Finds where one HTTP reply ends in the bytes received so far. frameReply waits for the end of
 * the head, then picks the framing: no body for HEAD or for 1xx, 204 and 304, then Content-Length,
 * then chunked through frameChunked, and otherwise up to the end of the stream. frameChunked walks
 * through each size line, its data and its line end in turn. It tells bytes that could still
 * become valid (NeedMore) apart from bytes that never can (Broken).
 */
#include "support/reply_framing.h"

#include "support/header_text.h"

#include <charconv>
#include <optional>
#include <string>

namespace testing_support {

namespace {

using Status = Framing::Status;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr Framing kNeedMore{Status::NeedMore, 0};
constexpr Framing kBroken{Status::Broken, 0};

Framing complete(std::size_t length) { return {Status::Complete, length}; }

// Reads the number after the first space of the status line: "HTTP/1.1 204 No Content" gives 204.
// With no space or no digits, the code is 0, which counts as a reply with a body.
int statusCode(std::string_view head)
{
    int code = 0;
    if (const std::size_t space = head.find(' '); space != std::string_view::npos) {
        std::from_chars(head.data() + space + 1, head.data() + head.size(), code);
    }
    return code;
}

// Integer division puts every code from 100 to 199 in the first test: 101 / 100 == 1.
bool statusHasNoBody(int status) { return status / 100 == 1 || status == 204 || status == 304; }

// Accepts only a non-empty string of digits that from_chars reads to the end without overflow; a
// sign, a trailing blank or a value too large for size_t all give nullopt.
std::optional<std::size_t> number(std::string_view digits, int base)
{
    std::size_t value = 0;
    const char* last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value, base);
    if (digits.empty() || error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return value;
}

// While the reply is short, the total is still returned: a 40-byte head with length 10 gives 50,
// and with 45 bytes received that is NeedMore with length 50.
Framing framedByLength(std::size_t received, std::size_t headLength, std::string_view lengthText)
{
    const std::optional<std::size_t> length = number(lengthText, 10);
    if (!length) {
        return kBroken;
    }
    const std::size_t total = headLength + *length;
    return total <= received ? complete(total) : Framing{Status::NeedMore, total};
}

// What the server writes as a chunk size, or the start of it.
bool isSizeDigits(std::string_view digits)
{
    // Only lower-case hexadecimal is allowed, and "0" alone is allowed, but a leading zero such as
    // "0a" is not.
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos
           && !(digits.size() > 1 && digits.front() == '0');
}

// Whether `text`, a size line cut off before its line end, can still
// become one.
bool isSizeLineSoFar(std::string_view text)
{
    // A cut line can still become one: "" and "1a" can, and so can "1a\r", but "\r" alone cannot,
    // because it would end an empty size.
    const bool lineEnding = text.ends_with('\r');
    const std::string_view digits = text.substr(0, text.size() - (lineEnding ? 1 : 0));
    return isSizeDigits(digits) && !(lineEnding && digits.empty());
}

std::optional<std::size_t> chunkSize(std::string_view line)
{
    return isSizeDigits(line) ? number(line, 16) : std::nullopt;
}

} // namespace

Framing frameReply(std::string_view received, bool bodyless, bool ended)
{
    const std::size_t headEnd = received.find(kHeadEnd);
    if (headEnd == std::string_view::npos) {
        return kNeedMore;
    }
    const std::size_t headLength = headEnd + kHeadEnd.size();
    const std::string_view head = received.substr(0, headLength);
    if (bodyless || statusHasNoBody(statusCode(head))) {
        return complete(headLength);
    }
    if (const std::string length = headerValue(head, "Content-Length"); !length.empty()) {
        return framedByLength(received.size(), headLength, length);
    }
    // The value is lower-cased, so "Chunked" counts, but a list such as "gzip, chunked" does not.
    if (lowerCase(headerValue(head, "Transfer-Encoding")) == "chunked") {
        Framing body = frameChunked(received.substr(headLength));
        // The body's length counts from after the head, so the head is added only once the body is
        // complete; NeedMore from frameChunked carries 0.
        body.length += body.status == Status::Complete ? headLength : 0;
        return body;
    }
    // With no length and no chunking, the reply runs to the close, so it is whole only once ended
    // is set.
    return ended ? complete(received.size()) : kNeedMore;
}

Framing frameChunked(std::string_view received, const std::function<void(std::string_view)>& onData)
{
    for (std::size_t at = 0;;) {
        const std::size_t lineEnd = received.find(kLineEnd, at);
        if (lineEnd == std::string_view::npos) {
            return isSizeLineSoFar(received.substr(at)) ? kNeedMore : kBroken;
        }
        const std::optional<std::size_t> size = chunkSize(received.substr(at, lineEnd - at));
        if (!size) {
            return kBroken;
        }
        const std::size_t dataAt = lineEnd + kLineEnd.size();
        // substr is clamped at the end of received, so a chunk that is cut off gives shorter data
        // here.
        const std::string_view data = received.substr(dataAt, *size);
        if (onData && !data.empty()) {
            onData(data);
        }
        // The data's own line end, or after the last chunk the empty line
        // that ends the body; none yet while the data is cut.
        const std::string_view after = received.substr(dataAt + data.size(), kLineEnd.size());
        // A partial line end such as "\r" may still complete; anything else in its place is
        // Broken.
        if (after.size() < kLineEnd.size()) {
            return kLineEnd.starts_with(after) ? kNeedMore : kBroken;
        }
        if (after != kLineEnd) {
            return kBroken;
        }
        at = dataAt + data.size() + kLineEnd.size();
        // The zero-size chunk is followed only by the line end, which ends the body:
        // "3\r\nabc\r\n0\r\n\r\n" reaches at = 8 after the first chunk and returns complete(13).
        if (*size == 0) {
            return complete(at);
        }
    }
}

} // namespace testing_support
