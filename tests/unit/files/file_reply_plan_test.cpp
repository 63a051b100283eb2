/*
 * Checks files::planFileReply and FileReplyPlan::applyTo. Each case builds the request header,
 * plans a reply for a file or directory of known size and time, and applies the plan over the
 * headers a handler would already have set. It then checks the kind, the status, the byte ranges
 * and the resulting header. The tables cover If-Modified-Since, If-Range, the Range syntax, empty
 * files, multipart lengths, methods and directories.
 */
#include "files/core/file_reply_plan.h"

#include "support/header_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files {

// Argument-dependent lookup finds this overload in namespace files, so gtest prints kinds by name.
// The array is indexed by the enum's value, so it must list the kinds in the enum's order.
void PrintTo(FileReplyKind kind, std::ostream* out)
{
    constexpr const char* kNames[] = {"NotModified", "InvalidRange", "Listing", "WholeFile", "OneRange", "Multipart"};
    *out << kNames[static_cast<int>(kind)];
}

} // namespace files

namespace {

using files::byteRange;
using files::FileReplyKind;
using files::FileReplyPlan;
using platform::FileInfo;
using testing_support::describe;
using Ranges = std::vector<byteRange>;
/// Request header fields in the order sent; a name may come more than once.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Ten bytes, last written at Tue, 14 Nov 2023 09:13:20 GMT and a half.
constexpr FileInfo kTenBytes{.size = 10, .modifiedSeconds = 1699953200, .modifiedNanoseconds = 500'000'000};
constexpr std::string_view kTenModified = "Tue, 14 Nov 2023 09:13:20 GMT";
constexpr FileInfo kDirectory{.isDirectory = true, .size = 4096, .modifiedSeconds = 1600000000};
constexpr std::string_view kDirectoryModified = "Sun, 13 Sep 2020 12:26:40 GMT";
// Systems that keep no time report the epoch.
constexpr FileInfo kNoTime{.size = 6};

// The boundary is passed to applyTo only for multipart replies; the multipart Content-Length
// values expected below depend on its 60 bytes.
const std::string kBoundary(60, 'b');

/// What the plan made of a request, and the reply's header map after it,
/// starting from what the request handler had set.
struct Planned {
    FileReplyPlan plan;
    http::HeaderMap header;
};

// The fields are added one by one, so repeated names stay in order. The plan is made from the
// request alone; Content-Type is preset to mediaType, and applyTo then replaces it for multipart
// and drops it for 304.
Planned planFor(std::string_view method, const Fields& fields, const FileInfo& entry,
                std::string_view mediaType = "text/plain")
{
    http::HeaderMap request;
    for (const auto& [name, value] : fields) {
        request.add(name, value);
    }
    Planned planned{files::planFileReply(method, request, entry, mediaType), {}};
    planned.header.set("Cache-Control", "no-cache, no-store, must-revalidate");
    planned.header.set("Pragma", "no-cache");
    planned.header.set("Expires", "Sat, 01 Jan 1994 00:10:20 GMT");
    planned.header.set("Content-Type", mediaType);
    planned.plan.applyTo(planned.header, planned.plan.kind == FileReplyKind::Multipart ? kBoundary : "");
    return planned;
}

Planned get(const Fields& fields, const FileInfo& entry = kTenBytes) { return planFor("GET", fields, entry); }

// Joins fields with ";"; each expected header lists its fields sorted by name so that it can be
// compared with describe's output.
std::string joined(std::initializer_list<std::string_view> fields)
{
    std::string out;
    for (std::string_view field : fields) {
        out += (out.empty() ? "" : ";") + std::string(field);
    }
    return out;
}

// A 304 keeps only the caching fields. A refused range keeps Content-Type and Last-Modified for
// the error body, but drops Accept-Ranges and Content-Length. A listing has status 0 and no
// length, and a time of zero leaves Last-Modified out.
TEST(FileReplyPlan, SetsTheHeadersOfEachKindOfReply)
{
    constexpr std::string_view cache = "Cache-Control=no-cache, no-store, must-revalidate";
    constexpr std::string_view expires = "Expires=Sat, 01 Jan 1994 00:10:20 GMT";
    constexpr std::string_view pragma = "Pragma=no-cache";
    const std::string modified = "Last-Modified=" + std::string(kTenModified);
    const std::string multipartType = "Content-Type=multipart/byteranges; boundary=" + kBoundary;
    const struct {
        std::string_view name;
        Planned planned;
        FileReplyKind kind;
        int status;
        std::string header;
    } cases[] = {
        {"whole file", get({}), FileReplyKind::WholeFile, 200,
         joined({"Accept-Ranges=bytes", cache, "Content-Length=10", "Content-Type=text/plain", expires, modified,
                 pragma})},
        {"one range", get({{"Range", "bytes=2-5"}}), FileReplyKind::OneRange, 206,
         joined({"Accept-Ranges=bytes", cache, "Content-Length=4", "Content-Range=bytes 2-5/10",
                 "Content-Type=text/plain", expires, modified, pragma})},
        {"multipart", get({{"Range", "bytes=0-1,4-5"}}), FileReplyKind::Multipart, 206,
         joined({"Accept-Ranges=bytes", cache, "Content-Length=316", multipartType, expires, modified, pragma})},
        {"not modified", get({{"If-Modified-Since", std::string(kTenModified)}}), FileReplyKind::NotModified, 304,
         joined({cache, expires, pragma})},
        // The error reply that follows takes the type; "Last-Modified" goes with it.
        {"range refused", get({{"Range", "bytes=10-"}}), FileReplyKind::InvalidRange, 416,
         joined({cache, "Content-Type=text/plain", expires, modified, pragma})},
        {"listing", get({}, kDirectory), FileReplyKind::Listing, 0,
         joined({cache, "Content-Type=text/plain", expires, "Last-Modified=" + std::string(kDirectoryModified),
                 pragma})},
        {"directory not modified", get({{"If-Modified-Since", std::string(kDirectoryModified)}}, kDirectory),
         FileReplyKind::NotModified, 304, joined({cache, expires, pragma})},
        {"file without a time", get({}, kNoTime), FileReplyKind::WholeFile, 200,
         joined({"Accept-Ranges=bytes", cache, "Content-Length=6", "Content-Type=text/plain", expires, pragma})},
        {"listing without a time", get({}, FileInfo{.isDirectory = true}), FileReplyKind::Listing, 0,
         joined({cache, "Content-Type=text/plain", expires, pragma})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.planned.plan.kind, c.kind);
        EXPECT_EQ(c.planned.plan.status(), c.status);
        EXPECT_EQ(describe(c.planned.header), c.header);
    }
}

struct KindCase {
    std::string_view name;
    Fields request;
    FileReplyKind kind;
};

TEST(FileReplyPlan, IfModifiedSinceAnswers304OnlyForAReadableDateNotBeforeTheFile)
{
    using enum FileReplyKind;
    const auto since = [](std::string value) { return Fields{{"If-Modified-Since", std::move(value)}}; };
    // Only the form with a comma after the day name and "GMT" at the end is read. Letter case of
    // the names, the day name itself, doubled blanks and a one-digit hour do not matter; any other
    // form, zone or trailing text is ignored. The file's half second is dropped, so a date in its
    // own second answers 304, and only the first field is looked at.
    const KindCase cases[] = {
        {"no header", {}, WholeFile},
        {"same second", since("Tue, 14 Nov 2023 09:13:20 GMT"), NotModified},
        {"one second earlier", since("Tue, 14 Nov 2023 09:13:19 GMT"), WholeFile},
        {"one second later", since("Tue, 14 Nov 2023 09:13:21 GMT"), NotModified},
        {"far future", since("Fri, 01 Jan 2100 00:00:00 GMT"), NotModified},
        {"names in small letters", since("tue, 14 nov 2023 09:13:20 GMT"), NotModified},
        {"wrong day name", since("Sun, 14 Nov 2023 09:13:20 GMT"), NotModified},
        {"doubled blanks", since("Tue,  14  Nov 2023  09:13:20  GMT"), NotModified},
        {"one-digit hour", since("Tue, 14 Nov 2023 9:13:20 GMT"), NotModified},
        {"older form", since("Tuesday, 14-Nov-23 09:13:20 GMT"), WholeFile},
        {"asctime form", since("Tue Nov 14 09:13:20 2023"), WholeFile},
        {"zone in small letters", since("Tue, 14 Nov 2023 09:13:20 gmt"), WholeFile},
        {"zone UTC", since("Tue, 14 Nov 2023 09:13:20 UTC"), WholeFile},
        {"text after the zone", since("Tue, 14 Nov 2023 09:13:20 GMT x"), WholeFile},
        {"not a date", since("yesterday"), WholeFile},
        {"empty", since(""), WholeFile},
        {"only the first header counts",
         {{"If-Modified-Since", "Tue, 14 Nov 2023 09:13:20 GMT"}, {"If-Modified-Since", "x"}}, NotModified},
        {"a later header does not count",
         {{"If-Modified-Since", "x"}, {"If-Modified-Since", "Tue, 14 Nov 2023 09:13:20 GMT"}}, WholeFile},
        // The time is answered before any range is looked at.
        {"before a range", {{"If-Modified-Since", "Tue, 14 Nov 2023 09:13:20 GMT"}, {"Range", "bytes=0-1"}},
         NotModified},
        {"before an unusable range",
         {{"If-Modified-Since", "Tue, 14 Nov 2023 09:13:20 GMT"}, {"Range", "bytes=junk"}}, NotModified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Planned planned = get(c.request);
        EXPECT_EQ(planned.plan.kind, c.kind);
        // A 304 carries no Last-Modified, and get returns an empty string for it.
        EXPECT_EQ(planned.header.get("Last-Modified"), c.kind == NotModified ? "" : kTenModified);
    }
}

// Seconds and nanoseconds both zero count as no time at all, so neither Last-Modified nor a 304
// can happen. Any nonzero part, including negative seconds, counts as a time. The comparison is by
// whole seconds: 999,999,999 ns into the named second still matches, while 1 ns into the next one
// does not.
TEST(FileReplyPlan, OnlyAnEntryWithATimeHasLastModifiedAndCanBeUnmodified)
{
    using enum FileReplyKind;
    const struct {
        std::string_view name;
        FileInfo entry;
        std::string_view since; ///< empty: no "If-Modified-Since"
        FileReplyKind kind;
        std::string_view lastModified;
    } cases[] = {
        {"the epoch is no time", kNoTime, "", WholeFile, ""},
        {"the epoch never matches", kNoTime, "Thu, 01 Jan 1970 00:00:00 GMT", WholeFile, ""},
        {"the epoch never matches the future", kNoTime, "Fri, 01 Jan 2100 00:00:00 GMT", WholeFile, ""},
        {"half a second after the epoch is a time", FileInfo{.modifiedNanoseconds = 500'000'000}, "", WholeFile,
         "Thu, 01 Jan 1970 00:00:00 GMT"},
        {"and it matches its second", FileInfo{.modifiedNanoseconds = 500'000'000}, "Thu, 01 Jan 1970 00:00:00 GMT",
         NotModified, ""},
        {"before 1970", FileInfo{.modifiedSeconds = -86400}, "", WholeFile, "Wed, 31 Dec 1969 00:00:00 GMT"},
        {"before 1970, matching", FileInfo{.modifiedSeconds = -86400}, "Wed, 31 Dec 1969 00:00:00 GMT",
         NotModified, ""},
        {"the last nanosecond of the named second",
         FileInfo{.modifiedSeconds = 1699953200, .modifiedNanoseconds = 999'999'999},
         "Tue, 14 Nov 2023 09:13:20 GMT", NotModified, ""},
        {"the first nanosecond after it", FileInfo{.modifiedSeconds = 1699953201, .modifiedNanoseconds = 1},
         "Tue, 14 Nov 2023 09:13:20 GMT", WholeFile, "Tue, 14 Nov 2023 09:13:21 GMT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Planned planned = get(c.since.empty() ? Fields{} : Fields{{"If-Modified-Since", std::string(c.since)}},
                                    c.entry);
        EXPECT_EQ(planned.plan.kind, c.kind);
        EXPECT_EQ(planned.header.get("Last-Modified"), c.lastModified);
        EXPECT_EQ(planned.header.has("Last-Modified"), !c.lastModified.empty());
    }
}

TEST(FileReplyPlan, IfRangeKeepsTheRangesOnlyForTheFilesOwnSecond)
{
    using enum FileReplyKind;
    const auto ifRange = [](std::string value) {
        return Fields{{"If-Range", std::move(value)}, {"Range", "bytes=2-5"}};
    };
    // Unlike If-Modified-Since, all three date forms are read here, and an empty value keeps the
    // ranges. An entity tag always fails and falls back to the whole file, and If-Range without a
    // Range has nothing to keep. When If-Range holds, an unusable range is still refused.
    const KindCase cases[] = {
        {"preferred form", ifRange("Tue, 14 Nov 2023 09:13:20 GMT"), OneRange},
        {"older form", ifRange("Tuesday, 14-Nov-23 09:13:20 GMT"), OneRange},
        {"asctime form", ifRange("Tue Nov 14 09:13:20 2023"), OneRange},
        {"empty", ifRange(""), OneRange},
        {"one second earlier", ifRange("Tue, 14 Nov 2023 09:13:19 GMT"), WholeFile},
        {"one second later", ifRange("Tue, 14 Nov 2023 09:13:21 GMT"), WholeFile},
        {"one second later, asctime form", ifRange("Tue Nov 14 09:13:21 2023"), WholeFile},
        {"entity tag", ifRange("\"abc\""), WholeFile},
        {"weak entity tag", ifRange("W/\"abc\""), WholeFile},
        {"not a date", ifRange("yesterday"), WholeFile},
        {"without a range", {{"If-Range", "Tue, 14 Nov 2023 09:13:20 GMT"}}, WholeFile},
        {"failing, beside an unusable range", {{"If-Range", "\"abc\""}, {"Range", "bytes=junk"}}, WholeFile},
        {"holding, beside an unusable range", {{"If-Range", "Tue, 14 Nov 2023 09:13:20 GMT"}, {"Range", "bytes=junk"}},
         InvalidRange},
        // No entity tag is ever sent, so none can match.
        {"If-None-Match with a star", {{"If-None-Match", "*"}, {"Range", "bytes=2-5"}}, OneRange},
        {"If-None-Match with a tag", {{"If-None-Match", "\"abc\""}, {"Range", "bytes=2-5"}}, OneRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Planned planned = get(c.request);
        EXPECT_EQ(planned.plan.kind, c.kind);
        // A range is kept as start and length, so "bytes=2-5" becomes {2, 4}.
        const Ranges expected = c.kind == OneRange ? Ranges{{2, 4}} : Ranges{};
        EXPECT_EQ(planned.plan.ranges, expected);
    }
}

struct RangeCase {
    std::string_view range; ///< the "Range" value
    FileReplyKind kind;
    Ranges ranges = {};
    std::string_view contentLength = {};
};

void expectRanges(const RangeCase& c, const FileInfo& entry)
{
    // PrintToString escapes the control and high bytes in the value, so the trace stays readable.
    SCOPED_TRACE(testing::PrintToString(std::string(c.range)));
    const Planned planned = get({{"Range", std::string(c.range)}}, entry);
    EXPECT_EQ(planned.plan.kind, c.kind);
    EXPECT_EQ(planned.plan.ranges, c.ranges);
    EXPECT_EQ(planned.header.get("Content-Length"), c.contentLength);
}

TEST(FileReplyPlan, AnswersEachRangeValueForATenByteFile)
{
    using enum FileReplyKind;
    // A suffix counts back from the end: "-3" on ten bytes starts at 10 - 3 = 7. An end past the
    // file is cut at the last byte, so 5-100 gives {5, 5}. Blanks and a "+" before a number are
    // allowed, and empty list elements are skipped. An end up to the largest 64-bit signed value
    // is accepted, and one more is refused. The multipart lengths differ by the data alone: 322 -
    // 316 = 6, the extra data bytes of two 5-byte parts over two 2-byte ones. When the ranges
    // together ask for more than ten bytes (0-9,0-0 asks 11), or for none, the whole file is sent.
    // A start at or past the size, an end before the start, a zero suffix or any malformed element
    // refuses the request, and the unit name is matched exactly.
    const RangeCase cases[] = {
        {"bytes=0-4", OneRange, {{0, 5}}, "5"},
        {"bytes=-3", OneRange, {{7, 3}}, "3"},
        {"bytes=7-", OneRange, {{7, 3}}, "3"},
        {"bytes=5-100", OneRange, {{5, 5}}, "5"},
        {"bytes=9-9", OneRange, {{9, 1}}, "1"},
        {"bytes= 5 - 9", OneRange, {{5, 5}}, "5"},
        {"bytes=\t3-4", OneRange, {{3, 2}}, "2"},
        {"bytes=+2-3", OneRange, {{2, 2}}, "2"},
        {"bytes=-+3", OneRange, {{7, 3}}, "3"},
        {"bytes=,0-1,,", OneRange, {{0, 2}}, "2"},
        {"bytes=\xC2\xA0" "2-3", OneRange, {{2, 2}}, "2"},
        {"bytes=2-3\xE2\x80\x83", OneRange, {{2, 2}}, "2"},
        {"bytes=\xC2\x85" "4-5", OneRange, {{4, 2}}, "2"},
        {"bytes=1-2,\xC2\xA0,", OneRange, {{1, 2}}, "2"},
        // The whole file asked for as a range is still a range.
        {"bytes=0-", OneRange, {{0, 10}}, "10"},
        {"bytes=0-9", OneRange, {{0, 10}}, "10"},
        {"bytes=-10", OneRange, {{0, 10}}, "10"},
        {"bytes=-100", OneRange, {{0, 10}}, "10"},
        {"bytes=0-9223372036854775807", OneRange, {{0, 10}}, "10"},
        // Ranges keep their order and are never merged or made unique.
        {"bytes=0-1,4-5", Multipart, {{0, 2}, {4, 2}}, "316"},
        {"bytes=4-5,0-1", Multipart, {{4, 2}, {0, 2}}, "316"},
        {"bytes=0-1,0-1", Multipart, {{0, 2}, {0, 2}}, "316"},
        {"bytes=0-4,2-6", Multipart, {{0, 5}, {2, 5}}, "322"},
        {"bytes=0-4,5-9", Multipart, {{0, 5}, {5, 5}}, "322"},
        {"bytes=-2,0-0,5-", Multipart, {{8, 2}, {0, 1}, {5, 5}}, "443"},
        // More bytes asked for than the file holds: the whole file instead.
        {"bytes=0-9,0-0", WholeFile, {}, "10"},
        {"bytes=0-5,3-9", WholeFile, {}, "10"},
        {"", WholeFile, {}, "10"},
        {"bytes=", WholeFile, {}, "10"},
        {"bytes=   ", WholeFile, {}, "10"},
        {"bytes=,,", WholeFile, {}, "10"},
        {"bytes=10-", InvalidRange},
        {"bytes=3-2", InvalidRange},
        {"bytes=-0", InvalidRange},
        {"bytes=5", InvalidRange},
        {"bytes=-", InvalidRange},
        {"bytes=1-2-3", InvalidRange},
        {"bytes=-1-2", InvalidRange},
        {"bytes=0x1-2", InvalidRange},
        {"bytes=--3", InvalidRange},
        {"bytes=5--1", InvalidRange},
        {"bytes=99999999999999999999-", InvalidRange},
        {"bytes=0-9223372036854775808", InvalidRange},
        {"bytes=-9223372036854775808", InvalidRange},
        {"bytes=0-4,junk", InvalidRange},
        {"bytes=junk,0-4", InvalidRange},
        {"Bytes=0-4", InvalidRange},
        {"bytes =0-4", InvalidRange},
        {" bytes=0-4", InvalidRange},
        {"items=0-4", InvalidRange},
        {"bytes", InvalidRange},
    };
    for (const RangeCase& c : cases) {
        expectRanges(c, kTenBytes);
    }
}

TEST(FileReplyPlan, AnEmptyFileServesOnlyAnEmptyRangeList)
{
    using enum FileReplyKind;
    // A file with no bytes can satisfy no range, so even a suffix is refused; only an empty range
    // list plans the whole file, with length 0.
    const FileInfo empty{.size = 0, .modifiedSeconds = 1699953200};
    const RangeCase cases[] = {
        {"", WholeFile, {}, "0"},
        {"bytes=,,", WholeFile, {}, "0"},
        {"bytes= , ,\t,", WholeFile, {}, "0"},
        {"bytes=0-", InvalidRange},
        {"bytes=0-0", InvalidRange},
        {"bytes=-1", InvalidRange},
        {"bytes=-100", InvalidRange},
    };
    for (const RangeCase& c : cases) {
        expectRanges(c, empty);
    }
}

TEST(FileReplyPlan, OnlyTheFirstRangeHeaderCounts)
{
    // A later Range field is ignored even when it would be refused.
    EXPECT_EQ(get({{"Range", "bytes=0-1"}, {"Range", "bytes=0-1,4-5"}}).plan.ranges, (Ranges{{0, 2}}));
    EXPECT_EQ(get({{"Range", "bytes=2-3"}, {"Range", "junk"}}).plan.ranges, (Ranges{{2, 2}}));
}

TEST(FileReplyPlan, PartsNameTheTypeTheReplyHadAndCountInTheLength)
{
    const FileInfo css{.size = 5000, .modifiedSeconds = 1699953200};
    // partType keeps the handler's type for the parts, while the header's type becomes multipart;
    // size stays the file's 5000. The 382 covers 10 + 50 data bytes plus the part headers and
    // boundaries.
    const Planned planned = planFor("GET", {{"Range", "bytes=100-109,4000-4049"}}, css, "text/css");
    EXPECT_EQ(planned.plan.kind, FileReplyKind::Multipart);
    EXPECT_EQ(planned.plan.partType, "text/css");
    EXPECT_EQ(planned.plan.size, 5000);
    EXPECT_EQ(planned.header.get("Content-Length"), "382");
    EXPECT_EQ(planned.header.get("Content-Type"), "multipart/byteranges; boundary=" + kBoundary);
}

TEST(FileReplyPlan, OnlyHeadLeavesTheBodyOutAndNoMethodChangesTheHead)
{
    const Fields requests[] = {
        {},
        {{"Range", "bytes=2-5"}},
        {{"Range", "bytes=0-1,4-5"}},
        {{"Range", "bytes=10-"}},
        {{"If-Modified-Since", std::string(kTenModified)}},
    };
    // For each request, every method plans the same kind, ranges and header as GET; only the exact
    // name "HEAD" sets headOnly.
    for (const Fields& request : requests) {
        const Planned byGet = get(request);
        // "head" in small letters is not HEAD.
        for (std::string_view method : {"HEAD", "POST", "PUT", "DELETE", "OPTIONS", "get", "head"}) {
            SCOPED_TRACE(std::string(method) + " " + describe(byGet.header));
            const Planned planned = planFor(method, request, kTenBytes);
            EXPECT_EQ(planned.plan.kind, byGet.plan.kind);
            EXPECT_EQ(planned.plan.ranges, byGet.plan.ranges);
            EXPECT_EQ(describe(planned.header), describe(byGet.header));
            EXPECT_EQ(planned.plan.headOnly, method == "HEAD");
        }
    }
}

TEST(FileReplyPlan, ADirectoryIsListedWhateverTheRangeOrAnsweredNotModified)
{
    using enum FileReplyKind;
    // A directory ignores Range entirely, even an unusable one, and gets no Accept-Ranges or
    // Content-Length; only If-Modified-Since changes its reply.
    const KindCase cases[] = {
        {"no header", {}, Listing},
        {"one range", {{"Range", "bytes=0-1"}}, Listing},
        {"several ranges", {{"Range", "bytes=0-1,4-5"}}, Listing},
        {"an unusable range", {{"Range", "bytes=junk"}}, Listing},
        {"same second", {{"If-Modified-Since", std::string(kDirectoryModified)}}, NotModified},
        {"one second earlier", {{"If-Modified-Since", "Sun, 13 Sep 2020 12:26:39 GMT"}}, Listing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Planned planned = get(c.request, kDirectory);
        EXPECT_EQ(planned.plan.kind, c.kind);
        EXPECT_EQ(planned.header.get("Last-Modified"), c.kind == Listing ? kDirectoryModified : "");
        EXPECT_FALSE(planned.header.has("Accept-Ranges"));
        EXPECT_FALSE(planned.header.has("Content-Length"));
    }
}

} // namespace
