#pragma once

#include "http/io/moment.h"
#include "platform/platform.h"

#include <memory>
#include <string_view>

namespace files {

/// An entry opened for one request. The file is shared so that a
/// descriptor kept for later requests stays open for as long as a reply
/// still sends from it.
struct OpenEntry {
    std::shared_ptr<const platform::File> file;
    platform::FileInfo info;
    platform::FileError error = platform::FileError::None;
};

/// Opens the entry at `name` (as platform::openForReading names it) for a
/// request read at `readAt` and reads its facts. Where the
/// system can tell, a regular file that this thread opened for an earlier
/// request is not opened again when a stat of the name, made after the
/// request was read, shows the same file in the same state: the same device
/// and inode, size, modification and change times, and mode. One such stat,
/// like one that found the name missing, serves every request read before
/// it. So every reply still reflects the file as it is when its request is
/// read.
OpenEntry openEntry(std::string_view name, http::Moment readAt);

/// Closes the files this thread keeps open for later requests.
void closeKeptFiles();

} // namespace files
