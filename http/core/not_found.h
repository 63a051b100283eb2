#pragma once

#include <string_view>

namespace http {

/// The one line of the reply for a path that names nothing, whichever part
/// of the server finds that out.
inline constexpr std::string_view kNotFoundMessage = "404 page not found";

} // namespace http
