#pragma once

// The operating system behind one small interface. Only the files under
// platform/ know which system they run on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- process

/// The program's arguments in UTF-8, entry 0 the program itself.
std::vector<std::string> commandLineArguments(int argc, char** argv);

/// Makes Ctrl+C and Ctrl+Break (SIGINT and SIGQUIT on POSIX) end the process
/// at once with exit status 2, printing nothing.
void exitOnConsoleInterrupt();

/// Ends the process at once, without running destructors: open connections
/// are dropped by the system.
[[noreturn]] void exitNow(int status);

/// How many processors this process may run on.
unsigned processorCount();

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
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool isOpen() const { return native_ != kInvalid; }
    Native native() const { return native_; }
    Native release();

private:
    Native native_ = kInvalid;
};

} // namespace platform
