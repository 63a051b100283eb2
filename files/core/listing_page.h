#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace files {

/// Sorts entries by the bytes of their bare names, as unsigned values, so
/// that UTF-8 names sort in code-point order.
void sortEntries(std::vector<platform::DirectoryEntry>& entries);

/// The opening and closing lines of a listing page.
inline constexpr std::string_view kListingStart = "<pre>\n";
inline constexpr std::string_view kListingEnd = "</pre>\n";

/// The page line that links to `entry`, relative to the directory's URL.
std::string listingLine(const platform::DirectoryEntry& entry);

} // namespace files
