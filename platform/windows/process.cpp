#include "platform/platform.h"
#include "platform/windows/text.h"

#include <windows.h>

#include <shellapi.h>

#include <bit>
#include <cwchar>

namespace platform {

namespace {

/// The system reads at most this many UTF-16 units of one argument, and
/// keeps at most this many arguments.
constexpr std::size_t kArgumentLimit = 8192;

} // namespace

std::vector<std::string> commandLineArguments(int, char**)
{
    // The C run time's own argv is in the local code page; the command line
    // itself is UTF-16 and carries every character.
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    std::vector<std::string> converted;
    for (int i = 0; i < count && converted.size() < kArgumentLimit; ++i) {
        const std::wstring_view argument(arguments[i], ::wcsnlen(arguments[i], kArgumentLimit));
        converted.push_back(windows::toUtf8(argument));
    }
    ::LocalFree(arguments);
    return converted;
}

void exitNow(int status)
{
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status)); // not reached: termination of the own process does not return
}

// The system heap gives back what it frees on its own.
void releaseFreeMemory() {}

unsigned processorCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    }
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void writeStandardError(std::string_view text)
{
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
        if (!::WriteFile(error, text.data(), chunk, &written, nullptr) || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

LocalTime localTimeNow()
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

} // namespace platform
