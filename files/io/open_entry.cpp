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

/// The regular files this thread opened for earlier requests, by name.
class OpenFiles {
public:
    OpenEntry open(std::string_view name)
    {
        OpenEntry now;
        now.error = platform::readInfo(name, now.info);
        const auto kept = kept_.find(name);
        if (kept != kept_.end() && now.error == FileError::None && kept->second.info == now.info) {
            return OpenEntry{kept->second.file, now.info, FileError::None};
        }
        // Whatever the name shows now, the kept descriptor is not it: a
        // deleted or replaced file must not stay open.
        if (kept != kept_.end()) {
            kept_.erase(kept);
        }
        if (now.error != FileError::None) {
            return now;
        }
        OpenEntry opened = openAnew(name);
        // Kept only when nothing changed between the stat and the open.
        if (opened.error == FileError::None && opened.info.isRegular && opened.info == now.info) {
            keep(name, opened);
        }
        return opened;
    }

    void clear() { kept_.clear(); }

private:
    void keep(std::string_view name, const OpenEntry& entry)
    {
        if (kept_.size() >= capacity_) {
            if (kept_.empty()) {
                return;
            }
            kept_.erase(kept_.begin());
        }
        kept_.emplace(std::string(name), entry);
    }

    /// Few enough that connections never run short of descriptors for them;
    /// a process held to few descriptors keeps none.
    const std::size_t capacity_
        = platform::openFileLimit() < 1024 ? 0 : std::min<std::size_t>(64, platform::openFileLimit() / 16);
    std::unordered_map<std::string, OpenEntry, NameHash, std::equal_to<>> kept_;
};

// A connection never leaves its worker thread, so neither do its files.
OpenFiles& threadOpenFiles()
{
    thread_local OpenFiles files;
    return files;
}

} // namespace

OpenEntry openEntry(std::string_view name)
{
    if (!platform::namesHaveStamps()) {
        return openAnew(name);
    }
    return threadOpenFiles().open(name);
}

void closeKeptFiles()
{
    if (platform::namesHaveStamps()) {
        threadOpenFiles().clear();
    }
}

} // namespace files
