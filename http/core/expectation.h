#pragma once

#include "http/core/http_version.h"

#include <cstdint>
#include <string_view>

namespace http {

/// What a request's "Expect" asks of the server.
enum class Expectation {
    None,     ///< nothing: the request is answered as it is
    Continue, ///< "100 Continue" goes out before the body is first read
    Failed,   ///< the request is answered 417 and the connection closed
};

/// What the first "Expect" value asks of a request of `version` whose body
/// has `declaredLength` bytes (-1: chunked).
Expectation expectationFor(std::string_view firstExpect, HttpVersion version, std::int64_t declaredLength);

} // namespace http
