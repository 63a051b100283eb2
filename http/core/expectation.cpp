#include "http/core/expectation.h"

#include "http/core/header.h"

namespace http {

Expectation expectationFor(std::string_view firstExpect, HttpVersion version, std::int64_t declaredLength)
{
    if (hasToken(firstExpect, "100-continue")) {
        // An HTTP/1.0 client knows no interim reply, and an empty body
        // needs no go-ahead.
        return version.atLeast(1, 1) && declaredLength != 0 ? Expectation::Continue : Expectation::None;
    }
    return firstExpect.empty() ? Expectation::None : Expectation::Failed;
}

} // namespace http
