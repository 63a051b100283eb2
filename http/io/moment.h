#pragma once

#include <cstdint>

namespace http {

/// A point on the calling thread's own clock, which moves on by one at
/// every reading. It orders what happens on a worker (a request read, a
/// file checked) without asking the system for the time.
using Moment = std::uint64_t;

/// A moment later than every one this thread has read before.
Moment momentNow();

} // namespace http
