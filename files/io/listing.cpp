/*
 * All entries are read before any byte is written, so a read failure can still send the 500 reply.
 * On success the entries are sorted and the page is written in pieces: its start, one line for
 * each entry, then its end.
 */
#include "files/io/listing.h"

#include "files/core/listing_page.h"
#include "http/io/error_reply.h"

namespace files {

asio::awaitable<void> listDirectory(http::Reply& reply, const platform::File& directory, DirectoryReader read)
{
    std::vector<platform::DirectoryEntry> entries;
    if (read(directory, entries) != platform::FileError::None) {
        co_await http::sendError(reply, "Error reading directory", 500);
        co_return;
    }
    sortEntries(entries);
    reply.header().set("Content-Type", "text/html; charset=utf-8");
    // Line by line: the page is never held whole.
    co_await reply.write(kListingStart);
    for (const auto& entry : entries) {
        co_await reply.write(listingLine(entry));
    }
    co_await reply.write(kListingEnd);
}

} // namespace files
