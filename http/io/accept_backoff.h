#pragma once

#include "http/core/logger.h"

#include <chrono>
#include <string>
#include <string_view>

namespace http {

/// The pause after the next temporary accept failure: 5 ms after none,
/// then doubling up to one second.
std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous);

/// A delay as the log writes it: "5ms", "640ms", "1s".
std::string delayText(std::chrono::milliseconds delay);

/// The pauses after temporary accept failures: a run of failures is one
/// doubling sequence of pauses, each logged once.
class AcceptBackoff {
public:
    using Clock = std::chrono::steady_clock;

    explicit AcceptBackoff(Logger& logger) : logger_(logger) {}

    /// Until when to pause after a failure described by `reason` at `now`:
    /// each failure in a run pauses longer than the one before, and is
    /// logged.
    Clock::time_point pauseAfterFailure(std::string_view reason, Clock::time_point now);

    /// A connection was taken: the next failure starts the pauses over.
    void noteSuccess() { delay_ = std::chrono::milliseconds{0}; }

private:
    Logger& logger_;
    std::chrono::milliseconds delay_{0};
};

} // namespace http
