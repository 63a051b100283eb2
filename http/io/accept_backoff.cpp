#include "http/io/accept_backoff.h"

#include <algorithm>

namespace http {

using namespace std::chrono_literals;

std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous)
{
    return previous == 0ms ? 5ms : std::min<std::chrono::milliseconds>(previous * 2, 1s);
}

std::string delayText(std::chrono::milliseconds delay)
{
    if (delay.count() % 1000 == 0) {
        return std::to_string(delay.count() / 1000) + "s";
    }
    return std::to_string(delay.count()) + "ms";
}

AcceptBackoff::Clock::time_point AcceptBackoff::pauseAfterFailure(std::string_view reason, Clock::time_point now)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failing_.load(std::memory_order_relaxed) && now < resumeAt_) {
        return resumeAt_;
    }
    failing_.store(true, std::memory_order_relaxed);
    delay_ = nextAcceptDelay(delay_);
    resumeAt_ = now + delay_;
    logger_.log("http: Accept error: " + std::string(reason) + "; retrying in " + delayText(delay_));
    return resumeAt_;
}

} // namespace http
