#pragma once

// The operating system behind one small interface. Only the files under
// platform/ know which system they run on.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// ---- process

/// The program's arguments in UTF-8, entry 0 the program itself.
std::vector<std::string> commandLineArguments(int argc, char** argv);

/// Prepares the process before anything else runs: Ctrl+C and Ctrl+Break
/// (SIGINT and SIGQUIT on POSIX) end it at once with exit status 2,
/// printing nothing; the system shows no error dialog boxes; a peer that
/// goes away mid-write gives an error instead of ending the process;
/// large freed blocks go back to the system at once.
void setUpProcess();

/// Ends the process at once, without running destructors: open connections
/// are dropped by the system.
[[noreturn]] void exitNow(int status);

/// How many processors this process may run on.
unsigned processorCount();

/// Returns memory the allocator holds free to the system, where it keeps
/// it for reuse otherwise.
void releaseFreeMemory();

/// Writes `text` to standard error in one write; failures are ignored.
void writeStandardError(std::string_view text);

struct LocalTime {
    int year;
    int month; ///< 1..12
    int day;   ///< 1..31
    int hour;
    int minute;
    int second;
};

LocalTime localTimeNow();

// ---- files

/// An open file or directory, closed when the object goes.
class File {
public:
    using Native = std::intptr_t;
    static constexpr Native kInvalid = -1;

    File() = default;
    explicit File(Native native) : native_(native) {}
    File(File&& other) noexcept : native_(other.release()) {}
    File& operator=(File&& other) noexcept
    {
        if (this != &other) {
            File old(release());
            native_ = other.release();
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool isOpen() const { return native_ != kInvalid; }
    Native native() const { return native_; }
    Native release()
    {
        const Native native = native_;
        native_ = kInvalid;
        return native;
    }

private:
    Native native_ = kInvalid;
};

/// How a file-system call failed, in the three classes replies tell apart.
enum class FileError {
    None,
    NotFound,         ///< the entry, a directory on its path, or the network path does not exist
    PermissionDenied,
    Other,            ///< anything else, such as a name the file system rejects
};

struct OpenedFile {
    File file;
    FileError error = FileError::None;
};

/// Opens the entry at `name` (relative to the working directory, "/"
/// separated) read-only, as a file or else as a directory, following links.
/// NotFound tells that no such entry exists; a name holding NUL is no
/// missing entry but an invalid one. Opening never waits on a special file
/// such as a pipe.
OpenedFile openForReading(std::string_view name);

struct FileInfo {
    bool isDirectory = false;
    bool isRegular = false;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0; ///< since the Unix epoch, UTC
    std::int32_t modifiedNanoseconds = 0;
    // Where the system tells them: which file it is, and what a change of
    // its permissions, owner or links moves, beside its size and time.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changedSeconds = 0;
    std::int32_t changedNanoseconds = 0;
    std::uint32_t mode = 0;

    /// Equal facts describe one file in one state.
    bool operator==(const FileInfo&) const = default;
};

FileError readInfo(const File& file, FileInfo& info);

/// Whether readInfo by name gives the facts that tell an open file still
/// reads as the entry at that name would: then an open descriptor can be
/// kept and checked instead of opened anew.
bool namesHaveStamps();

/// The facts of the entry at `name`, following links, without opening it.
/// Only where namesHaveStamps().
FileError readInfo(std::string_view name, FileInfo& info);

/// How many descriptors the process may have open at once.
std::size_t openFileLimit();

/// Reads up to `length` bytes at `offset`; the count read, 0 at the end of
/// the file, or -1 on failure.
std::int64_t readAt(const File& file, std::int64_t offset, char* into, std::size_t length);

struct DirectoryEntry {
    std::string name;  ///< UTF-8
    bool isDirectory = false;
};

/// All entries of an open directory but "." and "..", in one call.
FileError readDirectory(const File& directory, std::vector<DirectoryEntry>& entries);

// ---- sockets (the calls themselves, in Asio's terms, are in sockets.h)

enum class AcceptFailure {
    Dropped,   ///< the pending connection failed before it could be accepted
    Temporary, ///< worth retrying after a pause
    Fatal,     ///< listening must end
};

struct TransmitResult {
    std::int64_t sent = 0; ///< bytes that reached the socket
    std::error_code error; ///< a socket failure; a short file is no error
};

// ---- randomness

/// Fills `into` from the system's cryptographic random source.
bool randomBytes(unsigned char* into, std::size_t length);

} // namespace platform
