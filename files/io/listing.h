#pragma once

#include "http/io/reply.h"
#include "platform/platform.h"

#include <asio/awaitable.hpp>

#include <vector>

namespace files {

/// How the entries of an open directory are read; tests put a failing
/// reader in the place of the system's.
using DirectoryReader = platform::FileError (*)(const platform::File&, std::vector<platform::DirectoryEntry>&);

/// Writes the listing page of an open directory on `reply`, or the error
/// reply when the directory cannot be read to its end.
asio::awaitable<void> listDirectory(http::Reply& reply, const platform::File& directory,
                                    DirectoryReader read = platform::readDirectory);

} // namespace files
