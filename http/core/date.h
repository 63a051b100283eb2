#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

/// Length of an HTTP date such as "Sat, 01 Jan 1994 00:10:20 GMT".
inline constexpr std::size_t kHttpDateLength = 29;

/// Writes `unixSeconds` (UTC) as an HTTP date into `out`.
void formatHttpDate(std::int64_t unixSeconds, std::array<char, kHttpDateLength>& out);

/// `unixSeconds` (UTC) as an HTTP date.
std::string httpDate(std::int64_t unixSeconds);

/// Reads an HTTP date in its one preferred layout, as "If-Modified-Since"
/// is read: names match in any letter case, a run of blanks stands for one
/// blank, the hour may have one digit, "GMT" must be in capitals and nothing
/// may follow it. Returns seconds since the Unix epoch, or nullopt.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

/// Reads an HTTP date in any of its three forms (the preferred layout, the
/// older form with a full day name and a two-digit year, and the C library's
/// asctime form), as "If-Range" is read. The first form that fits the whole
/// text wins. Returns seconds since the Unix epoch, or nullopt.
std::optional<std::int64_t> parseHttpDateAnyForm(std::string_view text);

} // namespace http
