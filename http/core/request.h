#pragma once

#include "http/core/body_framing.h"
#include "http/core/header.h"
#include "http/core/http_version.h"
#include "http/core/target.h"

#include <cstdint>
#include <string>

namespace http {

/// A request whose head has been read and accepted.
struct Request {
    std::string method;
    std::string target;   ///< as sent
    std::string protocol; ///< the version text as sent
    HttpVersion version;
    Url url;
    HeaderMap header;     ///< without "Host", "Transfer-Encoding" and "Trailer"
    std::string host;     ///< of an absolute-form target, else the "Host" value
    BodyFraming framing;
    bool preface = false; ///< the opening line of the HTTP/2 connection preface
    std::string remoteAddress;
    /// When its last bytes had been read, on the worker's own clock
    /// (http::Moment): what was checked later may serve it.
    std::uint64_t readAt = 0;
};

} // namespace http
