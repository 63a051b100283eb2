#pragma once

#include "http/core/header.h"
#include "http/core/http_version.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace http {

/// How a request body is delimited, decided from the head alone.
struct BodyFraming {
    std::int64_t declaredLength = 0; ///< -1 for a chunked body
    bool chunked = false;
    /// The head named its body two ways and only one was taken: a reader in
    /// front of this server may have taken the other, so nothing after this
    /// request is trusted.
    bool closeAfterReply = false;
};

/// Why a head's body cannot be framed.
enum class FramingError {
    UnsupportedTransferCoding, ///< "Transfer-Encoding" names a coding other than chunked, identity included
    TooManyTransferCodings,    ///< "Transfer-Encoding" names chunked more than once
    SeveralTransferEncodings,  ///< "Transfer-Encoding" stands on more than one field line
    HeadWithBody,              ///< a HEAD request announces a chunked body or a length other than one plain "0"
    SeveralContentLengths,     ///< more than one "Content-Length", even equal ones
    BadContentLength,          ///< "Content-Length" is not a decimal number within 63 bits
    BadTrailerName,            ///< "Trailer" announces a field that frames the body
    TrailerWithoutChunked,     ///< "Trailer" announces fields for a body that is not chunked
};

/// The framing of a body, or why the head allows none.
struct FramingResult {
    std::optional<FramingError> error; ///< when set, `framing` means nothing
    BodyFraming framing{};
};

/// Frames a request body from the head. Takes "Transfer-Encoding" and
/// "Trailer" out of `header`, and "Content-Length" when the body is chunked
/// or its value is empty.
FramingResult frameBody(HttpVersion version, std::string_view method, HeaderMap& header);

} // namespace http
