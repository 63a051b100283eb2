/*
 * Works out and logs the growing pause after accept failures, with AcceptBackoff keeping the last
 * delay so that each call lengthens it.
 */
#include "http/io/accept_backoff.h"

#include <algorithm>

namespace http {

using namespace std::chrono_literals;

std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous)
{
    // Starting from 5 ms, the delay goes 10, 20, and so on up to 640; the next step, 1280, is
    // capped at 1000 ms.
    return previous == 0ms ? 5ms : std::min<std::chrono::milliseconds>(previous * 2, 1s);
}

std::string delayText(std::chrono::milliseconds delay)
{
    // 1000 prints as "1s" and 640 as "640ms".
    if (delay.count() % 1000 == 0) {
        return std::to_string(delay.count() / 1000) + "s";
    }
    return std::to_string(delay.count()) + "ms";
}

AcceptBackoff::Clock::time_point AcceptBackoff::pauseAfterFailure(std::string_view reason, Clock::time_point now)
{
    delay_ = nextAcceptDelay(delay_);
    logger_.log("http: Accept error: " + std::string(reason) + "; retrying in " + delayText(delay_));
    return now + delay_;
}

} // namespace http
