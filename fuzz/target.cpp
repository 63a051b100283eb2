// Request targets, and the redirect to the clean path that a parsed one may
// get. Input: "METHOD TARGET", or a target alone, which GET then sends.

#include "check.h"

#include "http/core/escape.h"
#include "http/core/target.h"
#include "http/core/url_path.h"

namespace {

using fuzz::check;

void checkCleaning(std::string_view path)
{
    const std::string clean = http::cleanRequestPath(path);
    check((clean == path) == http::isCleanRequestPath(path), "isCleanRequestPath tells a clean path without cleaning");
    check(clean.starts_with('/'), "a clean path is rooted");
    check(http::cleanRequestPath(clean) == clean, "cleaning a clean path changes nothing");
}

void checkRedirect(std::string_view target, const http::Url& url)
{
    const std::string clean = http::cleanRequestPath(url.path);
    const std::string location = http::redirectLocation(http::cleaningTarget(url, clean), url.path);
    // The query and an opaque rest travel as sent, so only a target without
    // line breaks can promise a location without them.
    if (!fuzz::holdsLineBreak(target)) {
        check(!fuzz::holdsLineBreak(location), "a redirect location holds no CR or LF");
    }
    // Without a scheme the redirect is resolved here, and must land on the
    // clean path itself.
    if (url.scheme.empty()) {
        const std::string query = url.hasQuery ? "?" + url.rawQuery : "";
        check(location == http::escapePath(clean) + query, "a redirect leads to the clean path");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::asText(data, size);
    const std::size_t blank = input.find(' ');
    const std::string_view method = blank == std::string_view::npos ? "GET" : input.substr(0, blank);
    const std::string_view target = blank == std::string_view::npos ? input : input.substr(blank + 1);
    const auto url = http::parseTarget(method, target);
    if (!url) {
        return 0;
    }
    checkCleaning(url->path);
    checkRedirect(target, *url);
    return 0;
}
