/*
 * Converts between Unix seconds and the text of HTTP dates. Writing splits an instant into whole
 * days and a second of the day with floor division, turns the days into a calendar date with
 * civilFromDays and lays the fields out in the preferred form. Reading walks a layout, a list of
 * Field steps that each consume their part of the text and fill DateFields, then checks the ranges
 * and converts back through daysFromCivil. The two day-count functions are inverses, so a date
 * written here and read again gives the same second within the writable range.
 */
#include "http/core/date.h"

#include "http/core/ascii.h"

#include <span>

namespace http {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Indexed from Sunday at 0, as formatHttpDate's weekday gives it; takeName instead returns the
// 1-based position.
constexpr std::array<std::string_view, 7> kShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
// Indexed by month - 1 when writing; when reading, takeName's 1-based result is the month itself.
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CivilDate {
    std::int64_t year = 0;
    int month = 1; // 1..12
    int day = 1;   // 1..31
};

// Days since 1970-01-01 of a proleptic Gregorian date, counted in 400-year
// eras so that the arithmetic stays exact for years before 1970 as well.
std::int64_t daysFromCivil(CivilDate date)
{
    // Counting years from March puts the leap day at the end of a year, so January and February
    // belong to the year before: for 1970-01-01 the year here is 1969.
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    // Floor division by 400: for a negative year, subtracting 399 first rounds toward minus
    // infinity, so year -1 falls in era -1 rather than 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9; // March first
    // Days before the first of the shifted month: the month lengths from March make (153 * m + 2)
    // / 5 give 0, 31, 61 and so on, and 306 for January (m = 10).
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
    // Each fourth year adds a day and each hundredth takes it back; yearOfEra is 0..399, so the
    // 400-year day is counted by the era's 146097 days.
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 +
    // 135080 = 719468, so subtracting 719468 makes that day 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of daysFromCivil: day 0 gives era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear
// 306, which is shifted month 10 and day 1, so January 1 of 369 + 1600 + 1 = 1970.
CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The three divisions take out the leap days counted so far in the era, so that dividing by
    // 365 gives the year within the era, 0..399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // The year was counted from March, so January and February move to the following calendar
    // year.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Year 0 counts as a leap year here, since 0 % 400 == 0.
bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must be 1..12, as it indexes kDays directly.
int daysInMonth(std::int64_t year, int month)
{
    constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Floor division and its remainder, so that instants before the epoch fall
// on the day and weekday they belong to rather than the ones after.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
// With floorDiv(-1, 86400) = -1, the last second before the epoch falls on day -1 at second 86399
// of that day; floorMod(-3, 7) is 4, never negative for a positive b.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// ---- writing ---------------------------------------------------------------

// The four-digit year field cannot show anything outside 0000..9999, so
// instants beyond it are pinned to its first and last second.
constexpr std::int64_t kFirstWritableSecond = -62167219200; // 0000-01-01 00:00:00
constexpr std::int64_t kLastWritableSecond = 253402300799;  // 9999-12-31 23:59:59

// Writes exactly `width` digits, the lowest ones of value, padded with zeros: 7 with width 2 gives
// "07". The value must not be negative, and the clamp in formatHttpDate keeps the year to four
// digits.
char* writeDigits(char* at, std::int64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

// Returns the position after the copied bytes so that calls chain; the caller's buffer must have
// room for them.
char* writeText(char* at, std::string_view text)
{
    for (char c : text) {
        *at++ = c;
    }
    return at;
}

// ---- reading ---------------------------------------------------------------

// What one step of a date layout reads. Blank stands for a run of blanks.
enum class Field {
    ShortDayName,
    LongDayName,
    MonthName,
    Day,       // exactly two digits
    PaddedDay, // one or two digits; the blank padding is part of the blank run before it
    Year,      // exactly four digits
    ShortYear, // exactly two digits
    Hour,      // one or two digits
    Minute,
    Second,
    Blank,
    Comma,
    Colon,
    Hyphen,
    Gmt,
    GmtOrUtc,
};

using enum Field;

// "Sun, 06 Nov 1994 08:49:37 GMT"
constexpr std::array kPreferredLayout = {
    ShortDayName, Comma, Blank, Day, Blank, MonthName, Blank, Year, Blank,
    Hour, Colon, Minute, Colon, Second, Blank, Gmt,
};
// "Sunday, 06-Nov-94 08:49:37 GMT"
constexpr std::array kRfc850Layout = {
    LongDayName, Comma, Blank, Day, Hyphen, MonthName, Hyphen, ShortYear, Blank,
    Hour, Colon, Minute, Colon, Second, Blank, GmtOrUtc,
};
// "Sun Nov  6 08:49:37 1994"
constexpr std::array kAsctimeLayout = {
    ShortDayName, Blank, MonthName, Blank, PaddedDay, Blank,
    Hour, Colon, Minute, Colon, Second, Blank, Year,
};
// Each trial must consume the whole text, so the order decides only between layouts that could
// both fit. "Sunday, 06-Nov-94 ..." fails the preferred layout at its first step, because
// takeLetters takes all of "Sunday", which is no short name.
constexpr std::array<std::span<const Field>, 3> kLayoutsInTrialOrder = {kPreferredLayout, kRfc850Layout,
                                                                        kAsctimeLayout};

struct DateFields {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Takes the whole run of ASCII letters, possibly empty, so a name matches only as a complete word:
// "Mondays" is not "Mon".
std::string_view takeLetters(std::string_view& rest)
{
    std::size_t n = 0;
    while (n < rest.size() && isAsciiLetter(rest[n])) {
        ++n;
    }
    const std::string_view word = rest.substr(0, n);
    rest.remove_prefix(n);
    return word;
}

// The 1-based position of the name in `names`, or 0.
template <std::size_t N>
int takeName(std::string_view& rest, const std::array<std::string_view, N>& names)
{
    // An empty word, as when a digit comes first, matches no name and gives 0.
    const std::string_view word = takeLetters(rest);
    for (std::size_t i = 0; i < N; ++i) {
        if (equalsIgnoringAsciiCase(word, names[i])) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

// Reads `minDigits` to `maxDigits` decimal digits, as many as there are; -1
// when there are too few.
int takeNumber(std::string_view& rest, std::size_t minDigits, std::size_t maxDigits)
{
    std::size_t n = 0;
    int value = 0;
    // maxDigits bounds the read: Hour given "123:" reads 12 and leaves "3:", which then fails at
    // the Colon step.
    while (n < maxDigits && n < rest.size() && isAsciiDigit(rest[n])) {
        value = value * 10 + (rest[n] - '0');
        ++n;
    }
    // On too few digits nothing is removed from rest, and the caller's layout stops there.
    if (n < minDigits) {
        return -1;
    }
    rest.remove_prefix(n);
    return value;
}

bool takeChar(std::string_view& rest, char c)
{
    if (rest.empty() || rest.front() != c) {
        return false;
    }
    rest.remove_prefix(1);
    return true;
}

bool takeBlankRun(std::string_view& rest)
{
    // At least one blank is needed; the loop swallows the rest, so "Nov  6" reads as one blank run
    // before PaddedDay takes "6".
    if (!takeChar(rest, ' ')) {
        return false;
    }
    while (takeChar(rest, ' ')) {
    }
    return true;
}

// Zone words are compared exactly: a client that writes "gmt" is not
// writing an HTTP date.
bool takeZone(std::string_view& rest, bool utcAllowed)
{
    // The whole letter run is taken, so "GMTX" fails rather than leaving letters behind.
    const std::string_view word = takeLetters(rest);
    return word == "GMT" || (utcAllowed && word == "UTC");
}

// Two-digit years 69..99 become 1969..1999 and 00..68 become 2000..2068.
int fullYearOf(int shortYear) { return shortYear >= 69 ? 1900 + shortYear : 2000 + shortYear; }

bool readField(Field field, std::string_view& rest, DateFields& out)
{
    switch (field) {
    case ShortDayName:
        return takeName(rest, kShortDayNames) != 0; // read, never checked against the date
    case LongDayName:
        return takeName(rest, kLongDayNames) != 0;
    case MonthName:
        // A month that is read is 1..12, which daysInMonth in inRange relies on.
        out.date.month = takeName(rest, kMonthNames);
        return out.date.month != 0;
    case Day:
        out.date.day = takeNumber(rest, 2, 2);
        // -1 marks too few digits; it stays in out, but readLayout stops at the false result.
        return out.date.day >= 0;
    case PaddedDay:
        out.date.day = takeNumber(rest, 1, 2);
        return out.date.day >= 0;
    case Year:
        out.date.year = takeNumber(rest, 4, 4);
        return out.date.year >= 0;
    case ShortYear: {
        const int shortYear = takeNumber(rest, 2, 2);
        if (shortYear < 0) {
            return false;
        }
        out.date.year = fullYearOf(shortYear);
        return true;
    }
    case Hour:
        out.hour = takeNumber(rest, 1, 2);
        return out.hour >= 0;
    case Minute:
        out.minute = takeNumber(rest, 2, 2);
        return out.minute >= 0;
    case Second:
        out.second = takeNumber(rest, 2, 2);
        return out.second >= 0;
    case Blank:
        return takeBlankRun(rest);
    case Comma:
        return takeChar(rest, ',');
    case Colon:
        return takeChar(rest, ':');
    case Hyphen:
        return takeChar(rest, '-');
    case Gmt:
        return takeZone(rest, false);
    case GmtOrUtc:
        return takeZone(rest, true);
    }
    // Reached only for a value outside the enumeration.
    return false;
}

bool inRange(const DateFields& f)
{
    // Hour, minute and second need no lower bound, since any negative from takeNumber has already
    // failed its step; a second of 60 is refused, and 29 February passes only in a leap year.
    return f.date.day >= 1 && f.date.day <= daysInMonth(f.date.year, f.date.month) && f.hour <= 23 && f.minute <= 59
        && f.second <= 59;
}

std::optional<std::int64_t> readLayout(std::string_view text, std::span<const Field> layout)
{
    DateFields fields;
    for (Field field : layout) {
        if (!readField(field, text, fields)) {
            return std::nullopt;
        }
    }
    // Text left after the last step, such as a blank after "GMT", refuses the date.
    if (!text.empty() || !inRange(fields)) {
        return std::nullopt;
    }
    // For "Sun, 06 Nov 1994 08:49:37 GMT" this is 9075 * 86400 + 31777 = 784111777.
    return daysFromCivil(fields.date) * kSecondsPerDay + fields.hour * 3600 + fields.minute * 60 + fields.second;
}

} // namespace

void formatHttpDate(std::int64_t unixSeconds, std::array<char, kHttpDateLength>& out)
{
    if (unixSeconds < kFirstWritableSecond) {
        unixSeconds = kFirstWritableSecond;
    } else if (unixSeconds > kLastWritableSecond) {
        unixSeconds = kLastWritableSecond;
    }
    const std::int64_t days = floorDiv(unixSeconds, kSecondsPerDay);
    // Always 0..86399, because days comes from floor division.
    const std::int64_t secondOfDay = unixSeconds - days * kSecondsPerDay;
    const CivilDate date = civilFromDays(days);
    const std::int64_t weekday = floorMod(days + 4, 7); // 1970-01-01 was a Thursday

    char* at = out.data();
    // floorMod keeps the weekday in 0..6, so it indexes the table directly.
    at = writeText(at, kShortDayNames[static_cast<std::size_t>(weekday)]);
    at = writeText(at, ", ");
    at = writeDigits(at, date.day, 2);
    at = writeText(at, " ");
    at = writeText(at, kMonthNames[static_cast<std::size_t>(date.month - 1)]);
    at = writeText(at, " ");
    at = writeDigits(at, date.year, 4);
    at = writeText(at, " ");
    at = writeDigits(at, secondOfDay / 3600, 2);
    at = writeText(at, ":");
    at = writeDigits(at, secondOfDay / 60 % 60, 2);
    at = writeText(at, ":");
    at = writeDigits(at, secondOfDay % 60, 2);
    // The fields fill all 29 bytes exactly; no terminating zero is written.
    writeText(at, " GMT");
}

std::string httpDate(std::int64_t unixSeconds)
{
    std::array<char, kHttpDateLength> text{};
    formatHttpDate(unixSeconds, text);
    return std::string(text.data(), text.size());
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) { return readLayout(text, kPreferredLayout); }

std::optional<std::int64_t> parseHttpDateAnyForm(std::string_view text)
{
    // Each trial starts from the full text and fresh DateFields, so a layout that fails part way
    // leaves nothing behind for the next.
    for (std::span<const Field> layout : kLayoutsInTrialOrder) {
        if (auto seconds = readLayout(text, layout)) {
            return seconds;
        }
    }
    return std::nullopt;
}

} // namespace http
