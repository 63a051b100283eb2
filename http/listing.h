#pragma once

#include "http/reply.h"
#include "platform/platform.h"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace http {

/// Sorts entries by the bytes of their bare names.
void sortEntries(std::vector<platform::DirectoryEntry>& entries);

/// The page line that links to `entry`, relative to the directory's URL.
std::string listingLine(const platform::DirectoryEntry& entry);

/// How the entries of an open directory are read; tests put a failing
/// reader in the place of the system's.
using DirectoryReader = platform::FileError (*)(const platform::File&, std::vector<platform::DirectoryEntry>&);

/// Writes the listing page of an open directory on `reply`, or the error
/// reply when the directory cannot be read to its end.
asio::awaitable<void> listDirectory(Reply& reply, const platform::File& directory,
                                    DirectoryReader read = platform::readDirectory);

} // namespace http
