#pragma once

#include "http/core/target.h"

#include <string>
#include <string_view>

namespace http {

/// Cleans a slash-separated path lexically: runs of "/" become one, "."
/// segments go, ".." takes the segment before it away (and is dropped at
/// the root of a rooted path), and no trailing "/" stays unless the result
/// is "/" itself. An empty result is ".".
std::string cleanLexically(std::string_view path);

/// The canonical form of a request path: rooted, lexically clean, and ending
/// in "/" when the original did (unless it is "/" itself).
std::string cleanRequestPath(std::string_view path);

/// Whether `path` is already in the form cleanRequestPath gives, found
/// without building that form.
bool isCleanRequestPath(std::string_view path);

/// The request URL written out again with its path replaced by `cleanPath`:
/// scheme, user information and host for an absolute-form target, the
/// escaped path, and the raw query when the target held a "?".
std::string cleaningTarget(const Url& url, std::string_view cleanPath);

/// The "Location" of a redirect to `target` from a request whose path is
/// `requestPath`: a target without scheme and host is resolved against the
/// request path and cleaned; any other target is used unchanged.
std::string redirectLocation(std::string_view target, std::string_view requestPath);

/// The short HTML note that a redirect answered to GET carries.
std::string redirectNote(std::string_view location);

} // namespace http
