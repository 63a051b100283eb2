#include "files/io/open_entry.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>

namespace files {

namespace {

using platform::FileError;

OpenEntry openAnew(std::string_view name)
{
    platform::OpenedFile opened = platform::openForReading(name);
    OpenEntry entry;
    entry.error = opened.error;
    if (entry.error == FileError::None) {
        entry.file = std::make_shared<const platform::File>(std::move(opened.file));
        entry.error = platform::readInfo(*entry.file, entry.info);
    }
    return entry;
}

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

/// What a name led to for an earlier request, a regular file opened or
/// nothing at all, and when a stat last showed it so.
struct KeptFile {
    OpenEntry entry;
    http::Moment checkedAt;
};

/// Whether a stat made now shows what was kept: the same file in the same
/// state, or again nothing.
bool showsTheSame(const OpenEntry& now, const OpenEntry& kept)
{
    return now.error == kept.error && (now.error != FileError::None || now.info == kept.info);
}

/// The regular files this thread opened for earlier requests and the names
/// it found missing, by name.
class OpenFiles {
public:
    OpenEntry open(std::string_view name, http::Moment readAt)
    {
        const auto kept = kept_.find(name);
        // A stat made since the request was read, for whichever request,
        // shows the name as it was after the request came.
        if (kept != kept_.end() && kept->second.checkedAt > readAt) {
            return kept->second.entry;
        }
        const http::Moment checkedAt = http::momentNow();
        OpenEntry now;
        now.error = platform::readInfo(name, now.info);
        if (kept != kept_.end() && showsTheSame(now, kept->second.entry)) {
            kept->second.checkedAt = checkedAt;
            return kept->second.entry;
        }
        // Whatever the name shows now, the kept descriptor is not it: a
        // deleted or replaced file must not stay open.
        if (kept != kept_.end()) {
            kept_.erase(kept);
        }
        if (now.error == FileError::NotFound) {
            keep(name, KeptFile{now, checkedAt});
        }
        if (now.error != FileError::None) {
            return now;
        }
        OpenEntry opened = openAnew(name);
        // Kept only when nothing changed between the stat and the open.
        if (opened.error == FileError::None && opened.info.isRegular && opened.info == now.info) {
            keep(name, KeptFile{opened, checkedAt});
        }
        return opened;
    }

    void clear() { kept_.clear(); }

private:
    void keep(std::string_view name, const KeptFile& file)
    {
        if (kept_.size() >= capacity_) {
            if (kept_.empty()) {
                return;
            }
            kept_.erase(kept_.begin());
        }
        kept_.emplace(std::string(name), file);
    }

    /// Few enough that connections never run short of descriptors for them;
    /// a process held to few descriptors keeps none.
    const std::size_t capacity_
        = platform::openFileLimit() < 1024 ? 0 : std::min<std::size_t>(64, platform::openFileLimit() / 16);
    std::unordered_map<std::string, KeptFile, NameHash, std::equal_to<>> kept_;
};

// A connection never leaves its worker thread, so neither do its files.
OpenFiles& threadOpenFiles()
{
    thread_local OpenFiles files;
    return files;
}

} // namespace

OpenEntry openEntry(std::string_view name, http::Moment readAt)
{
    if (!platform::namesHaveStamps()) {
        return openAnew(name);
    }
    return threadOpenFiles().open(name, readAt);
}

void closeKeptFiles()
{
    if (platform::namesHaveStamps()) {
        threadOpenFiles().clear();
    }
}

} // namespace files
