/*
 * Builds the HTML page that lists a directory. listDirectory reads the entries through the given
 * reader and sorts them with sortEntries. It then writes one link per entry from listingLine,
 * inside a pre block. If reading fails, it sends a 500 error reply instead, before any header is
 * set or any body is written.
 */
#include "http/listing.h"

#include "http/errors.h"
#include "http/escape.h"

#include <algorithm>

namespace http {

void sortEntries(std::vector<platform::DirectoryEntry>& entries)
{
    // std::string compares as char, which may be signed; names sort by
    // unsigned bytes so that UTF-8 sorts in code-point order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Ties and prefixes follow lexicographical_compare, so "a" sorts before "ab". Equal names
        // keep no guaranteed order, since std::sort is not stable.
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
}

std::string listingLine(const platform::DirectoryEntry& entry)
{
    // The trailing "/" goes into both the link and the visible text, so a directory's link points
    // at its slash-ended URL.
    const std::string display = entry.isDirectory ? entry.name + "/" : entry.name;
    std::string target = escapePath(display);
    // A first segment holding ":" would read as a scheme.
    if (target.find(':') != std::string::npos) {
        // For example, "a:b" becomes "./a:b", which resolves as a relative path rather than as
        // scheme "a".
        target.insert(0, "./");
    }
    return "<a href=\"" + target + "\">" + escapeHtml(display) + "</a>\n";
}

asio::awaitable<void> listDirectory(Reply& reply, const platform::File& directory, DirectoryReader read)
{
    std::vector<platform::DirectoryEntry> entries;
    // Entries already read before a failure are dropped along with the page.
    if (read(directory, entries) != platform::FileError::None) {
        co_await sendError(reply, "Error reading directory", 500);
        co_return;
    }
    sortEntries(entries);
    reply.header().set("Content-Type", "text/html; charset=utf-8");
    co_await reply.write("<pre>\n");
    for (const auto& entry : entries) {
        co_await reply.write(listingLine(entry));
    }
    co_await reply.write("</pre>\n");
}

} // namespace http
