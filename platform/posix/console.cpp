#include "platform/platform.h"

#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

void endAtOnce(int) { ::_exit(2); }

} // namespace

void setUpProcess()
{
    struct sigaction action {};
    action.sa_handler = endAtOnce;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGQUIT, &action, nullptr);
    // A peer that closes while we write must give an error, not end us.
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace platform
