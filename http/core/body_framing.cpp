#include "http/core/body_framing.h"

#include "http/core/ascii.h"
#include "http/core/decimal.h"

#include <limits>
#include <string>
#include <vector>

namespace http {

namespace {

struct TransferCoding {
    std::optional<FramingError> error;
    bool chunked = false;
    bool ignored = false; ///< present, but not for this version
};

struct Length {
    std::optional<FramingError> error;
    std::int64_t value = 0;
};

std::vector<std::string_view> splitAtCommas(std::string_view s)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = s.find(',');
        parts.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos) {
            return parts;
        }
        s.remove_prefix(comma + 1);
    }
}

/// HTTP/1.0 clients did not know chunking, so a coding they announce is not
/// trusted; a version of 0.0 is what a missing version parses to.
bool ignoresTransferEncoding(HttpVersion version)
{
    return !version.atLeast(1, 1) && !(version.major == 0 && version.minor == 0);
}

// Only one spelling of chunking is taken: every other one ("identity"
// before it, a second field line) is read differently by different
// readers, and a reader in front of this server could then see a body
// where this one sees the next request.
TransferCoding takeTransferEncoding(HttpVersion version, HeaderMap& header)
{
    const auto lines = header.values("Transfer-Encoding");
    if (lines.empty()) {
        return {};
    }
    const bool severalLines = lines.size() > 1;
    const std::string first(lines.front());
    header.remove("Transfer-Encoding");
    if (ignoresTransferEncoding(version)) {
        return {.error = std::nullopt, .chunked = false, .ignored = true};
    }
    if (severalLines) {
        return {FramingError::SeveralTransferEncodings};
    }
    int chunkedCount = 0;
    for (std::string_view element : splitAtCommas(first)) {
        if (lowerAscii(trim(element, kBlanksTabsAndLineEnds)) != "chunked") {
            return {FramingError::UnsupportedTransferCoding};
        }
        ++chunkedCount;
    }
    if (chunkedCount > 1) {
        return {FramingError::TooManyTransferCodings};
    }
    return {.error = std::nullopt, .chunked = true};
}

Length headLength(const HeaderMap& header, bool chunked)
{
    // A HEAD request has no body, so a chunked one or a length other than a
    // plain "0" can only be an attempt to smuggle one past us.
    const auto values = header.values("Content-Length");
    if (!chunked && (values.empty() || (values.size() == 1 && values.front() == "0"))) {
        return {};
    }
    return {FramingError::HeadWithBody};
}

Length declaredLength(std::string_view method, bool chunked, HeaderMap& header)
{
    if (method == "HEAD") {
        return headLength(header, chunked);
    }
    const auto values = header.values("Content-Length");
    // Two lengths, even equal ones, let two parties disagree on where the
    // body ends.
    if (values.size() > 1) {
        return {FramingError::SeveralContentLengths};
    }
    if (chunked) {
        return {std::nullopt, -1};
    }
    if (values.empty()) {
        return {};
    }
    const std::string_view text = trim(values.front(), kBlanksTabsAndLineEnds);
    if (text.empty()) {
        header.remove("Content-Length");
        return {};
    }
    const auto length = readDecimal(text, Signs::Plus, std::numeric_limits<std::int64_t>::max());
    if (!length) {
        return {FramingError::BadContentLength};
    }
    return {std::nullopt, *length};
}

bool isFramingField(std::string_view name)
{
    return equalsIgnoringAsciiCase(name, "Transfer-Encoding") || equalsIgnoringAsciiCase(name, "Trailer")
        || equalsIgnoringAsciiCase(name, "Content-Length");
}

/// Checks the names "Trailer" announces and takes it out of `header`; the
/// names themselves are of no further use.
std::optional<FramingError> takeTrailer(HeaderMap& header, bool chunked)
{
    if (!header.has("Trailer")) {
        return std::nullopt;
    }
    std::vector<std::string> values;
    for (const std::string_view value : header.values("Trailer")) {
        values.emplace_back(value);
    }
    header.remove("Trailer");
    bool named = false;
    for (const std::string& value : values) {
        for (std::string_view element : splitAtCommas(value)) {
            element = trim(element, kBlanksTabsAndLineEnds);
            if (element.empty()) {
                continue;
            }
            // A trailer must not change how the body it follows was framed.
            if (isFramingField(element)) {
                return FramingError::BadTrailerName;
            }
            named = true;
        }
    }
    if (named && !chunked) {
        return FramingError::TrailerWithoutChunked;
    }
    return std::nullopt;
}

} // namespace

FramingResult frameBody(HttpVersion version, std::string_view method, HeaderMap& header)
{
    const TransferCoding coding = takeTransferEncoding(version, header);
    if (coding.error) {
        return {coding.error};
    }
    if (coding.chunked) {
        header.remove("Content-Length");
    }
    const Length length = declaredLength(method, coding.chunked, header);
    if (length.error) {
        return {length.error};
    }
    if (const auto error = takeTrailer(header, coding.chunked)) {
        return {error};
    }
    FramingResult result;
    result.framing.declaredLength = length.value;
    result.framing.chunked = coding.chunked;
    result.framing.closeAfterReply = coding.ignored;
    return result;
}

} // namespace http
