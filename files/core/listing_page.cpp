/*
 * Builds the lines of a directory listing page: the entries are sorted by unsigned byte, then each
 * becomes an anchor whose link is path-escaped and whose visible text is HTML-escaped.
 */
#include "files/core/listing_page.h"

#include "http/core/escape.h"

#include <algorithm>

namespace files {

void sortEntries(std::vector<platform::DirectoryEntry>& entries)
{
    // std::string compares as char, which may be signed.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
}

std::string listingLine(const platform::DirectoryEntry& entry)
{
    const std::string display = entry.isDirectory ? entry.name + "/" : entry.name;
    std::string target = http::escapePath(display);
    // A first segment holding ":" would read as a scheme.
    if (target.find(':') != std::string::npos) {
        // Example: if escaping leaves the link as "a:b", it becomes "./a:b", so its first segment
        // no longer holds the colon.
        target.insert(0, "./");
    }
    return "<a href=\"" + target + "\">" + http::escapeHtml(display) + "</a>\n";
}

} // namespace files
