#include "platform/platform.h"

#include <windows.h>

namespace platform {

namespace {

BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        ::TerminateProcess(::GetCurrentProcess(), 2);
    }
    // Closing the console, logging off and shutting down take the system's
    // own course.
    return FALSE;
}

} // namespace

void setUpProcess()
{
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

} // namespace platform
