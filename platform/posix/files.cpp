/*
 * Implements the platform file calls on POSIX: opening read-only, reading stat facts by descriptor
 * or by name, positional reads, directory enumeration, the descriptor limit and random bytes.
 * classify maps errno values onto the three FileError classes the replies tell apart. Names
 * holding NUL are refused before any system call. Calls that EINTR interrupts are retried rather
 * than reported.
 */
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace platform {

namespace {

FileError classify(int error)
{
    switch (error) {
    // ENOTDIR means a path element was not a directory, so the entry cannot exist, and it counts
    // as NotFound like ENOENT.
    case ENOENT:
    case ENOTDIR:
        return FileError::NotFound;
    case EACCES:
    case EPERM:
        return FileError::PermissionDenied;
    default:
        return FileError::Other;
    }
}

// c_str() would end the name at the NUL and reach a different entry, so such names count as
// invalid instead.
bool holdsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

int fd(const File& file) { return static_cast<int>(file.native()); }

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isDirectoryEntry(DIR* dir, const dirent* entry)
{
    // DT_DIR is true only for real directories; a symlink reports DT_LNK, so a link to a directory
    // is not listed as one.
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type == DT_DIR;
    }
    // Some file systems leave the kind out; ask without following a link,
    // so a link is listed as what it is itself.
    struct stat info {};
    return ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

File::~File()
{
    // A moved-from or default File holds kInvalid and closes nothing.
    if (isOpen()) {
        ::close(fd(*this));
    }
}

OpenedFile openForReading(std::string_view name)
{
    if (holdsNul(name)) {
        return {File{}, FileError::Other};
    }
    // O_NONBLOCK keeps a named pipe in the tree from stalling the worker
    // until some writer appears; regular files ignore it.
    const int opened = ::open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened < 0) {
        return {File{}, classify(errno)};
    }
    return {File{opened}, FileError::None};
}

namespace {

void describe(const struct stat& status, FileInfo& info)
{
    info.isDirectory = S_ISDIR(status.st_mode);
    info.isRegular = S_ISREG(status.st_mode);
    info.size = static_cast<std::int64_t>(status.st_size);
    info.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    info.modifiedNanoseconds = static_cast<std::int32_t>(status.st_mtim.tv_nsec);
    info.device = static_cast<std::uint64_t>(status.st_dev);
    info.inode = static_cast<std::uint64_t>(status.st_ino);
    info.changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    info.changedNanoseconds = static_cast<std::int32_t>(status.st_ctim.tv_nsec);
    info.mode = static_cast<std::uint32_t>(status.st_mode);
}

} // namespace

FileError readInfo(const File& file, FileInfo& info)
{
    struct stat status {};
    if (::fstat(fd(file), &status) != 0) {
        return classify(errno);
    }
    describe(status, info);
    return FileError::None;
}

// stat on POSIX always gives the device, inode and change time that FileInfo compares.
bool namesHaveStamps() { return true; }

FileError readInfo(std::string_view name, FileInfo& info)
{
    if (holdsNul(name)) {
        return FileError::Other;
    }
    struct stat status {};
    if (::stat(std::string(name).c_str(), &status) != 0) {
        return classify(errno);
    }
    describe(status, info);
    return FileError::None;
}

std::size_t openFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        // When the limit is unlimited or cannot be read, a fixed 1024 is assumed.
        return 1024;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::int64_t readAt(const File& file, std::int64_t offset, char* into, std::size_t length)
{
    for (;;) {
        // pread leaves the descriptor's shared offset untouched, so reads at different offsets on
        // one File do not disturb each other.
        const ssize_t n = ::pread(fd(file), into, length, static_cast<off_t>(offset));
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

FileError readDirectory(const File& directory, std::vector<DirectoryEntry>& entries)
{
    // closedir closes the descriptor it is given, so it gets its own.
    const int own = ::dup(fd(directory));
    if (own < 0) {
        return classify(errno);
    }
    // From here the DIR owns own, and DirCloser closes it on every return.
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(own));
    if (!dir) {
        const int error = errno;
        ::close(own);
        return classify(error);
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0 ? FileError::None : classify(errno);
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Entries are appended, so whatever the vector already held stays ahead of them.
        entries.push_back({std::string(name), isDirectoryEntry(dir.get(), entry)});
    }
}

bool randomBytes(unsigned char* into, std::size_t length)
{
    while (length > 0) {
        // getrandom may fill fewer bytes than asked. For example, with length 32 and n 16, the
        // loop goes on for the remaining 16.
        const ssize_t n = ::getrandom(into, length, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        into += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace platform
