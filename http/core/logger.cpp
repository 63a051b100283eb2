#include "http/core/logger.h"

#include <algorithm>
#include <cstdio>

namespace http {

std::string formatLogLine(const platform::LocalTime& time, std::string_view message)
{
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", time.year, time.month,
                                time.day, time.hour, time.minute, time.second);
    std::string line(stamp, std::min(static_cast<std::size_t>(std::max(n, 0)), sizeof stamp - 1));
    line.append(message);
    if (message.empty() || message.back() != '\n') {
        line.push_back('\n');
    }
    return line;
}

void Logger::log(std::string_view message)
{
    // The time is taken before waiting for the lock, so a line carries the
    // moment it was written, not the moment it got its turn.
    const std::string line = formatLogLine(clock_(), message);
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_(line);
}

} // namespace http
