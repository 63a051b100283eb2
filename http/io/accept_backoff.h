#pragma once

#include "http/core/logger.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace http {

/// The pause after the next temporary accept failure: 5 ms after none,
/// then doubling up to one second.
std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous);

/// A delay as the log writes it: "5ms", "640ms", "1s".
std::string delayText(std::chrono::milliseconds delay);

/// The pauses after temporary accept failures, shared by every thread that
/// accepts: a run of failures is one doubling sequence of pauses, each
/// logged once, however many threads meet it.
class AcceptBackoff {
public:
    using Clock = std::chrono::steady_clock;

    explicit AcceptBackoff(Logger& logger) : logger_(logger) {}

    /// Until when to pause after a failure described by `reason` at `now`.
    /// A failure while a pause is running joins it; one after it ends
    /// starts the next, longer pause and logs it.
    Clock::time_point pauseAfterFailure(std::string_view reason, Clock::time_point now);

    /// A connection was taken: the next failure starts the pauses over.
    void noteSuccess()
    {
        if (failing_.load(std::memory_order_relaxed)) {
            const std::lock_guard<std::mutex> lock(mutex_);
            delay_ = std::chrono::milliseconds{0};
            failing_.store(false, std::memory_order_relaxed);
        }
    }

private:
    Logger& logger_;
    std::mutex mutex_;
    std::atomic<bool> failing_{false}; ///< read without the lock on every accept
    std::chrono::milliseconds delay_{0};
    Clock::time_point resumeAt_{};
};

} // namespace http
