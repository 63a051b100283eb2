/*
 * Tests the HTTP date helpers. formatHttpDate and httpDate write seconds since the Unix epoch in
 * the fixed preferred layout. parseHttpDate reads only that layout, while parseHttpDateAnyForm
 * also reads two older layouts. Writing is checked against separately computed instants and
 * against clamping to the years 0000 to 9999. Reading is checked for its leniencies and its
 * refusals. A sweep across the whole writable range checks that both readers return every written
 * instant.
 */
#include "http/core/date.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Bounds of the four-digit years; the second test expects writing to clamp to them.
constexpr std::int64_t kFirstOfYear0 = -62167219200;   // 0000-01-01 00:00:00
constexpr std::int64_t kLastOfYear9999 = 253402300799; // 9999-12-31 23:59:59

struct KnownInstant {
    std::int64_t seconds;
    std::string_view text;
};

// Instants worked out independently of the code under test.
constexpr KnownInstant kKnownInstants[] = {
    {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
    {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
    {757383020, "Sat, 01 Jan 1994 00:10:20 GMT"},
    {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
    {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
    {4107542400, "Mon, 01 Mar 2100 00:00:00 GMT"},        // 2100 has no Feb 29
    {-2203891200, "Thu, 01 Mar 1900 00:00:00 GMT"},       // nor has 1900
    {-11670955200, "Tue, 29 Feb 1600 12:00:00 GMT"},      // but 1600 has
    {2147483648, "Tue, 19 Jan 2038 03:14:08 GMT"},        // past 32-bit seconds
    {-62135596800, "Mon, 01 Jan 0001 00:00:00 GMT"},
    {kFirstOfYear0, "Sat, 01 Jan 0000 00:00:00 GMT"},
    {kLastOfYear9999, "Fri, 31 Dec 9999 23:59:59 GMT"},
};

TEST(HttpDateFormat, WritesKnownInstants)
{
    for (const auto& c : kKnownInstants) {
        SCOPED_TRACE(c.text);
        // The array holds exactly kHttpDateLength chars, 29 for these texts, with no room for a
        // terminator. The view is therefore built from data and size.
        std::array<char, http::kHttpDateLength> out{};
        http::formatHttpDate(c.seconds, out);
        EXPECT_EQ(std::string_view(out.data(), out.size()), c.text);
        // The string-returning form must match the array form.
        EXPECT_EQ(http::httpDate(c.seconds), c.text);
    }
}

// Instants beyond the bounds, down to the int64 extremes, are pinned to the nearest bound and keep
// a four-digit year.
TEST(HttpDateFormat, PinsInstantsOutsideTheFourDigitYears)
{
    const struct {
        std::int64_t seconds;
        std::string_view text;
    } cases[] = {
        {kFirstOfYear0 - 1, "Sat, 01 Jan 0000 00:00:00 GMT"},
        {std::numeric_limits<std::int64_t>::min(), "Sat, 01 Jan 0000 00:00:00 GMT"},
        {kLastOfYear9999 + 1, "Fri, 31 Dec 9999 23:59:59 GMT"},
        {std::numeric_limits<std::int64_t>::max(), "Fri, 31 Dec 9999 23:59:59 GMT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(http::httpDate(c.seconds), c.text);
    }
}

TEST(HttpDateRoundTrip, ReadsBackWhatItWrites)
{
    for (const auto& c : kKnownInstants) {
        EXPECT_EQ(http::parseHttpDate(c.text), c.seconds) << c.text;
    }
    // A stride that is no whole number of days or hours walks every month,
    // weekday and time of day across all writable years.
    constexpr std::int64_t kStride = 37 * 86400 + 3607;
    for (std::int64_t t = kFirstOfYear0; t <= kLastOfYear9999; t += kStride) {
        const std::string text = http::httpDate(t);
        // ASSERT stops the sweep at the first mismatch instead of reporting tens of thousands of
        // failures.
        ASSERT_EQ(text.size(), http::kHttpDateLength) << t;
        ASSERT_EQ(http::parseHttpDate(text), t) << text;
        ASSERT_EQ(http::parseHttpDateAnyForm(text), t) << text;
    }
}

struct ReadCase {
    std::string_view text;
    std::int64_t seconds;
};

// The preferred layout accepts day and month names in any case, a day name that does not match the
// date, a one-digit hour, and runs of spaces between fields. Both readers give the same result.
TEST(HttpDateRead, AcceptsThePreferredLayoutWithItsLeniencies)
{
    const ReadCase cases[] = {
        {"Sat, 01 Jan 1994 00:10:20 GMT", 757383020},
        {"sat, 01 jan 1994 00:10:20 GMT", 757383020},
        {"SAT, 01 JAN 1994 00:10:20 GMT", 757383020},
        {"Mon, 01 Jan 1994 00:10:20 GMT", 757383020}, // day name not checked against the date
        {"Sat, 01 Jan 1994 0:10:20 GMT", 757383020},
        {"Sat,   01  Jan    1994  00:10:20   GMT", 757383020},
        {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
        {"Sat, 01 Jan 0000 00:00:00 GMT", kFirstOfYear0},
        {"Fri, 31 Dec 9999 23:59:59 GMT", kLastOfYear9999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::parseHttpDate(c.text), c.seconds) << c.text;
        EXPECT_EQ(http::parseHttpDateAnyForm(c.text), c.seconds) << c.text;
    }
}

// Both readers refuse each of these texts. The list covers: anything around or after "GMT", a
// lower-case or other zone, dates that do not exist such as 29 Feb 1994 or 31 Apr, fields out of
// range, wrong digit counts, tabs or dashes as separators, and unknown or spelled-out names. The
// older layouts fail the same way when one field is off.
TEST(HttpDateRead, RefusesWhatNoFormFits)
{
    const std::string_view cases[] = {
        "",
        "Sat, 01 Jan 1994 00:10:20 gmt",
        "Sat, 01 Jan 1994 00:10:20 UTC",
        "Sat, 01 Jan 1994 00:10:20",
        "Sat, 01 Jan 1994 00:10:20 GMT ",
        "Sat, 01 Jan 1994 00:10:20 GMTX",
        "Sat, 01 Jan 1994 00:10:20 GMT+0100",
        " Sat, 01 Jan 1994 00:10:20 GMT",
        "Sat, 01 Jan 1994 00:10:20.5 GMT",
        "Sat, 29 Feb 1994 00:00:00 GMT",
        "Sat, 29 Feb 1900 00:00:00 GMT",
        "Sat, 31 Apr 1994 00:00:00 GMT",
        "Sat, 00 Jan 1994 00:10:20 GMT",
        "Sat, 32 Jan 1994 00:10:20 GMT",
        "Sat, 01 Jan 1994 24:00:00 GMT",
        "Sat, 01 Jan 1994 00:60:00 GMT",
        "Sat, 01 Jan 1994 00:00:60 GMT",
        "Sat, 1 Jan 1994 00:10:20 GMT",
        "Sat, 001 Jan 1994 00:10:20 GMT",
        "Sat, 01 Jan 94 00:10:20 GMT",
        "Sat, 01 Jan 01994 00:10:20 GMT",
        "Sat, 01 Jan 1994 000:10:20 GMT",
        "Sat, 01 Jan 1994 00:1:20 GMT",
        "Sat, 01 Jan 1994 00:10:2 GMT",
        "Sat, 01 Jan 1994 00:10 GMT",
        "Sat, 01 Foo 1994 00:10:20 GMT",
        "Sat, 01 January 1994 00:10:20 GMT",
        "Xyz, 01 Jan 1994 00:10:20 GMT",
        "Saturday, 01 Jan 1994 00:10:20 GMT",
        "Sat 01 Jan 1994 00:10:20 GMT",
        "Sat,01 Jan 1994 00:10:20 GMT",
        "Sat, 01\tJan 1994 00:10:20 GMT",
        "Sat, 01-Jan-1994 00:10:20 GMT",
        // The older forms with one field wrong.
        "Sunday, 06-Nov-94 08:49:37 PST",
        "Sunday, 06-Nov-94 08:49:37 gmt",
        "Sunday, 06-Nov-94 08:49:37 GMT extra",
        "Sunday, 31-Nov-94 08:49:37 GMT",
        "Sunday, 06-Nov-1994 08:49:37 GMT",
        "Sunday, 6-Nov-94 08:49:37 GMT",
        "Sun, 06-Nov-94 08:49:37 GMT",
        "Sun Nov  6 08:49:37 94",
        "Sun Nov  6 08:49:37 1994 GMT",
        "Sun Nov  6 08:49:37 1994 ",
        "Sun Nov 31 08:49:37 1994",
        "Sun Nov 106 08:49:37 1994",
        "Sunday Nov  6 08:49:37 1994",
        "Sun Nov  6 08:49:37.5 1994",
    };
    for (std::string_view text : cases) {
        EXPECT_EQ(http::parseHttpDate(text), std::nullopt) << text;
        EXPECT_EQ(http::parseHttpDateAnyForm(text), std::nullopt) << text;
    }
}

// For two-digit years the cases read 69, 70 and 94 as 19xx and 00 and 68 as 20xx. So "31-Dec-68"
// gives 3124223999, in 2068, and "01-Jan-00" gives 946684800. The dashed layout also takes "UTC".
// The layout without a comma takes a one- or two-digit day, padded or not. The preferred reader
// refuses all of them.
TEST(HttpDateRead, OnlyTheAnyFormReaderTakesTheOlderForms)
{
    const ReadCase cases[] = {
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 UTC", 784111777},
        {"sunday, 06-NOV-94 08:49:37 GMT", 784111777},
        {"Monday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sunday,  06-Nov-94   8:49:37  GMT", 784111777},
        {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
        {"Wednesday, 31-Dec-69 23:59:59 GMT", -1},
        {"Monday, 31-Dec-68 23:59:59 GMT", 3124223999},
        {"Saturday, 01-Jan-00 00:00:00 GMT", 946684800},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Sun Nov 6 08:49:37 1994", 784111777},
        {"Sun Nov 06 08:49:37 1994", 784111777},
        {"sun NOV  6 8:49:37   1994", 784111777},
        {"Wed Nov 16 08:49:37 1994", 784975777},
        {"Tue Feb 29 00:00:00 2000", 951782400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::parseHttpDate(c.text), std::nullopt) << c.text;
        EXPECT_EQ(http::parseHttpDateAnyForm(c.text), c.seconds) << c.text;
    }
}

} // namespace
