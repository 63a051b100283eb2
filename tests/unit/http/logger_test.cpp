/*
 * Tests formatLogLine and Logger. formatLogLine stamps a message with a local time as
 * "year/month/day hour:minute:second " and ends it with one line feed. Logger reads its clock,
 * builds that line and hands it whole to its sink. The three Logger tests check that each log call
 * reads the clock once, that the clock is read before waiting for the sink, and that lines from
 * many threads reach the sink one at a time.
 */
#include "http/core/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The fields go year, month, day, hour, minute, second, as the expected lines show.
constexpr platform::LocalTime kTime{2026, 1, 2, 3, 4, 5};

// A line feed is added only when the message does not already end in one, so "\n" gives an empty
// stamped line and "\n\n" keeps both. A CR is not a line end and an embedded NUL is kept. Each
// part is zero-padded, the year to four digits, so 999 becomes "0999".
TEST(LogLine, StampsTheMessageAndEndsItOnce)
{
    const struct {
        platform::LocalTime time;
        std::string message;
        std::string line;
    } cases[] = {
        {kTime, "message", "2026/01/02 03:04:05 message\n"},
        {kTime, "message\n", "2026/01/02 03:04:05 message\n"},
        {kTime, "", "2026/01/02 03:04:05 \n"},
        {kTime, "\n", "2026/01/02 03:04:05 \n"},
        {kTime, "two\nlines", "2026/01/02 03:04:05 two\nlines\n"},
        {kTime, "ends in two\n\n", "2026/01/02 03:04:05 ends in two\n\n"},
        {kTime, "ends in CR\r", "2026/01/02 03:04:05 ends in CR\r\n"},
        // The message is printed unchanged, never read as a format.
        {kTime, "100% %s %d %n", "2026/01/02 03:04:05 100% %s %d %n\n"},
        {kTime, std::string("a\0b", 3), std::string("2026/01/02 03:04:05 a\0b\n", 24)},
        {{999, 12, 31, 23, 59, 59}, "x", "0999/12/31 23:59:59 x\n"},
        {{2026, 10, 10, 0, 0, 0}, "x", "2026/10/10 00:00:00 x\n"},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the NUL and the line feeds so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(c.message));
        EXPECT_EQ(http::formatLogLine(c.time, c.message), c.line);
    }
}

// The clock adds a second on each call, so lines stamped 05, 06 and 07 show it is read once per
// log call; the message with a line break inside arrives in one sink call.
TEST(Logger, PassesWholeLinesStampedByItsClock)
{
    std::vector<std::string> lines;
    int second = 5;
    http::Logger logger([&](std::string_view line) { lines.emplace_back(line); },
                        [&] { return platform::LocalTime{2026, 1, 2, 3, 4, second++}; });
    logger.log("http: Accept error: too many open files; retrying in 5ms");
    logger.log("http: panic serving 127.0.0.1:5000: boom\ntrace line\n");
    logger.log("");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2026/01/02 03:04:05 http: Accept error: too many open files; retrying in 5ms\n",
                         "2026/01/02 03:04:06 http: panic serving 127.0.0.1:5000: boom\ntrace line\n",
                         "2026/01/02 03:04:07 \n",
                     }));
}

// A line carries the moment it was written, not the moment it got its turn:
// a second line's time is taken while the first one still holds the sink.
// The wait is only a bound, so that a logger that gets this wrong fails
// instead of hanging.
TEST(Logger, TakesTheTimeBeforeWaitingForItsTurn)
{
    std::mutex lock;
    std::condition_variable changed;
    bool firstInSink = false;
    bool secondStamped = false;
    bool stampedWhileBlocked = false;
    std::vector<std::string> lines;

    // While the first line is in the sink, the sink waits up to ten seconds for the clock to be
    // read again. The wait releases only the test's own mutex, so the second log call can reach
    // its clock while the logger keeps it out of the sink.
    http::Logger logger(
        [&](std::string_view line) {
            std::unique_lock<std::mutex> guard(lock);
            lines.emplace_back(line);
            if (line.ends_with("first\n")) {
                firstInSink = true;
                changed.notify_all();
                // wait_for with a predicate returns false if ten seconds pass without the second
                // stamp.
                stampedWhileBlocked
                    = changed.wait_for(guard, std::chrono::seconds(10), [&] { return secondStamped; });
            }
        },
        [&] {
            const std::lock_guard<std::mutex> guard(lock);
            // Only a clock read made after the first line entered the sink counts, so the first
            // call's own stamp cannot set the flag.
            if (firstInSink) {
                secondStamped = true;
                changed.notify_all();
            }
            return kTime;
        });

    // The main thread waits until the first line is inside the sink before logging the second, so
    // the second call starts while the first is blocked.
    std::jthread first([&] { logger.log("first"); });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return firstInSink; });
    }
    logger.log("second");
    first.join();

    EXPECT_TRUE(stampedWhileBlocked);
    // Both lines carry the same stamp, and the first still comes out first.
    EXPECT_EQ(lines, (std::vector<std::string>{"2026/01/02 03:04:05 first\n", "2026/01/02 03:04:05 second\n"}));
}

// The sink writes a byte at a time, as a stream might, and notes any call
// that overlaps another; only the logger's own lock keeps lines apart.
TEST(Logger, LinesFromManyThreadsNeverMix)
{
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 200;
    std::mutex byteLock;
    std::string written;
    std::atomic<int> inSink{0};
    std::atomic<bool> overlapped{false};
    // inSink counts calls in progress, so finding it already above zero on entry means two calls
    // overlapped.
    http::Logger logger(
        [&](std::string_view line) {
            if (inSink.fetch_add(1) != 0) {
                overlapped = true;
            }
            for (const char c : line) {
                // The byte lock is taken per byte, which keeps the string intact but would let two
                // lines interleave.
                const std::lock_guard<std::mutex> lock(byteLock);
                written.push_back(c);
            }
            inSink.fetch_sub(1);
        },
        [] { return kTime; });

    std::vector<std::string> want;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLinesEach; ++i) {
            want.push_back("2026/01/02 03:04:05 thread " + std::to_string(t) + " line " + std::to_string(i)
                           + " padding padding padding");
        }
    }
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < kLinesEach; ++i) {
                    logger.log("thread " + std::to_string(t) + " line " + std::to_string(i)
                               + " padding padding padding");
                }
            });
        }
    }

    EXPECT_FALSE(overlapped);
    std::vector<std::string> got;
    std::size_t start = 0;
    // Splits the output at each line feed; text after the last one stays out and is caught below.
    for (std::size_t lf = written.find('\n'); lf != std::string::npos; lf = written.find('\n', start)) {
        got.push_back(written.substr(start, lf - start));
        start = lf + 1;
    }
    EXPECT_EQ(start, written.size()) << "the output does not end in a line feed";
    // Threads finish in any order, so both lists are sorted before they are compared.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

} // namespace
