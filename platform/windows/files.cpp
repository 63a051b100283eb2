#include "platform/platform.h"
#include "platform/windows/device_names.h"
#include "platform/windows/text.h"

#include <windows.h>

#include <bcrypt.h>

#include <utility>

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
/// 100-nanosecond intervals from 1601-01-01 to the Unix epoch.
constexpr std::int64_t kEpochOffset = 116'444'736'000'000'000;
constexpr std::int64_t kIntervalsPerSecond = 10'000'000;

FileError classify(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
        return FileError::NotFound;
    case ERROR_ACCESS_DENIED:
        return FileError::PermissionDenied;
    default:
        return FileError::Other;
    }
}

HANDLE handle(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

bool holdsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

HANDLE openHandle(const std::wstring& path, DWORD access, DWORD flags)
{
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

/// Whether a reparse point is a link that is followed to its target:
/// symbolic links and directory junctions are, every other kind is not.
bool isFollowedLink(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::FindClose(search);
    return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

void splitFileTime(const FILETIME& time, FileInfo& info)
{
    const std::int64_t intervals
        = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    if (intervals == 0) {
        return; // the file system keeps no time: leave the epoch, which means none
    }
    const std::int64_t sinceEpoch = intervals - kEpochOffset;
    std::int64_t seconds = sinceEpoch / kIntervalsPerSecond;
    std::int64_t rest = sinceEpoch % kIntervalsPerSecond;
    if (rest < 0) {
        --seconds;
        rest += kIntervalsPerSecond;
    }
    info.modifiedSeconds = seconds;
    info.modifiedNanoseconds = static_cast<std::int32_t>(rest * 100);
}

} // namespace

File::~File()
{
    if (isOpen()) {
        ::CloseHandle(handle(*this));
    }
}

OpenedFile openForReading(std::string_view name)
{
    if (holdsNul(name)) {
        return {File{}, FileError::Other};
    }
    // A device name opens the device wherever it stands in a path.
    if (windows::namesDevice(name)) {
        return {File{}, FileError::NotFound};
    }
    const std::wstring path = windows::toSystemPath(name);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return {File{}, classify(::GetLastError())};
    }
    // Links are followed to their targets; other reparse points (such as
    // files kept elsewhere by a storage service) count as absent.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !isFollowedLink(path)) {
        return {File{}, FileError::NotFound};
    }
    HANDLE opened = openHandle(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
    if (opened == INVALID_HANDLE_VALUE) {
        // Directories open only with backup semantics; if that fails too,
        // the failure to open a file is the one that tells what is wrong.
        const DWORD asFile = ::GetLastError();
        opened = openHandle(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
        if (opened == INVALID_HANDLE_VALUE) {
            return {File{}, classify(asFile)};
        }
    }
    return {File{reinterpret_cast<File::Native>(opened)}, FileError::None};
}

FileError readInfo(const File& file, FileInfo& info)
{
    BY_HANDLE_FILE_INFORMATION data;
    if (!::GetFileInformationByHandle(handle(file), &data)) {
        return classify(::GetLastError());
    }
    info.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.isRegular = !info.isDirectory;
    info.device = data.dwVolumeSerialNumber;
    info.inode = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.modifiedSeconds = 0;
    info.modifiedNanoseconds = 0;
    splitFileTime(data.ftLastWriteTime, info);
    return FileError::None;
}

// Without a handle the system tells no file's identity: a name's facts
// cannot show that an open handle still reads as the name would.
bool namesHaveStamps() { return false; }

FileError readInfo(std::string_view, FileInfo&) { return FileError::Other; }

// Handles are limited by memory only.
std::size_t openFileLimit() { return 16'384; }

std::int64_t readAt(const File& file, std::int64_t offset, char* into, std::size_t length)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    if (!::ReadFile(handle(file), into, want, &got, &position)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

FileError readDirectory(const File& directory, std::vector<DirectoryEntry>& entries)
{
    alignas(8) unsigned char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(handle(directory), kind, buffer, sizeof buffer)) {
            const DWORD error = ::GetLastError();
            return error == ERROR_NO_MORE_FILES ? FileError::None : classify(error);
        }
        kind = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                entries.push_back({windows::toUtf8(name), (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            at += entry->NextEntryOffset;
        }
    }
}

bool randomBytes(unsigned char* into, std::size_t length)
{
    while (length > 0) {
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(length, 1u << 20));
        if (::BCryptGenRandom(nullptr, into, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            return false;
        }
        into += chunk;
        length -= chunk;
    }
    return true;
}

} // namespace platform
