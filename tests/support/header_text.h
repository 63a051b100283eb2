#pragma once

// Replies and header maps as text, so that tests compare them whole.

#include "http/core/header.h"

#include <string>
#include <string_view>

namespace testing_support {

/// Stands for the value of every "Date" field in a normalised reply.
inline constexpr std::string_view kAnyDate = "<date>";

/// "Name=v1|v2;Other=v" in the map's own order, so a whole map compares in
/// one expectation.
std::string describe(const http::HeaderMap& header);

std::string lowerCase(std::string_view text);

/// The value of the first field named `name` (any case) in a reply head,
/// without the blanks before it.
std::string headerValue(std::string_view head, std::string_view name);

/// Every "Date" value in the server's own date layout becomes kAnyDate;
/// any other stays and so fails the comparison.
std::string withDateNormalised(std::string reply);

} // namespace testing_support
