/*
 * Hands out per-thread moments by bumping a thread-local counter, starting at one.
 */
#include "http/io/moment.h"

namespace http {

Moment momentNow()
{
    thread_local Moment last = 0;
    return ++last;
}

} // namespace http
