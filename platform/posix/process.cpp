/*
 * Process-level helpers for POSIX: arguments, immediate exit, processor count, heap trimming,
 * standard-error output and local time.
 */
#include "platform/platform.h"

#include <malloc.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace platform {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void exitNow(int status) { ::_exit(status); }

unsigned processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the CPUs this process may use. If it fails,
    // hardware_concurrency is used, and 1 if that is unknown.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

void releaseFreeMemory() { ::malloc_trim(0); }

void writeStandardError(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        // Partial writes continue with the rest, but an error or a zero-byte write silently drops
        // what is left.
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

LocalTime localTimeNow()
{
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 becomes month 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace platform
