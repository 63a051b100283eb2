#pragma once

#include "files/io/open_entry.h"
#include "http/core/request.h"
#include "http/io/reply.h"
#include "platform/platform.h"

#include <asio/awaitable.hpp>

#include <string_view>

namespace files {

/// Answers `request` with the entry at `filePath`, relative to the working
/// directory, which the caller has opened (or failed to open) as `entry`:
/// the file whole or in ranges, a 304, a redirect, a directory's index page
/// or listing, or an error reply. The reply's "Content-Type" is the type the
/// caller chose for the file.
asio::awaitable<void> serveFile(http::Reply& reply, const http::Request& request, std::string_view filePath,
                                OpenEntry entry);

} // namespace files
