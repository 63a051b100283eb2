#pragma once

#include "platform/platform.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace http {

/// "YYYY/MM/DD HH:MM:SS message", ending in exactly one line feed.
std::string formatLogLine(const platform::LocalTime& time, std::string_view message);

/// The server's log: whole lines, one lock per line, so lines written by
/// different threads never mix.
class Logger {
public:
    using Sink = std::function<void(std::string_view line)>;
    using Clock = std::function<platform::LocalTime()>;

    Logger(Sink sink, Clock clock) : sink_(std::move(sink)), clock_(std::move(clock)) {}

    void log(std::string_view message);

private:
    std::mutex mutex_;
    Sink sink_;
    Clock clock_;
};

} // namespace http
