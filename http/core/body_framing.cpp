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

TransferCoding takeTransferEncoding(HttpVersion version, HeaderMap& header)
{
    if (!header.has("Transfer-Encoding")) {
        return {};
    }
    const std::string first(header.get("Transfer-Encoding"));
    header.remove("Transfer-Encoding");
    if (ignoresTransferEncoding(version)) {
        return {};
    }
    int chunkedCount = 0;
    for (std::string_view element : splitAtCommas(first)) {
        const std::string coding = lowerAscii(trim(element, kBlanksTabsAndLineEnds));
        if (coding == "identity") {
            break;
        }
        if (coding != "chunked") {
            return {FramingError::UnsupportedTransferCoding};
        }
        ++chunkedCount;
    }
    if (chunkedCount > 1) {
        return {FramingError::TooManyTransferCodings};
    }
    return {std::nullopt, chunkedCount == 1};
}

Length headLength(const HeaderMap& header)
{
    // A HEAD request has no body, so a length other than a plain "0" can only
    // be an attempt to smuggle one past us.
    const auto values = header.values("Content-Length");
    if (values.empty() || (values.size() == 1 && values.front() == "0")) {
        return {};
    }
    return {FramingError::HeadWithContentLength};
}

Length declaredLength(std::string_view method, bool chunked, HeaderMap& header)
{
    if (method == "HEAD") {
        return headLength(header);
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
    // A HEAD request never has a body, announced chunking or not.
    result.framing.chunked = length.value == -1;
    return result;
}

} // namespace http
