#include "platform/platform.h"

#include <malloc.h>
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
    // Blocks this large (oversized heads, long listings) go back to the
    // system when freed. Left to itself the allocator raises the threshold
    // after the first such free and keeps every later burst resident.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace platform
