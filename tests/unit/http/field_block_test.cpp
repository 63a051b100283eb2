/*
 * Tests the line splitter and the field-block collector used for request heads. splitLine finds
 * the first line feed and reports the line without its line end, plus how many bytes it used.
 * FieldBlock takes lines one at a time through addLine and answers More until the empty line ends
 * the block with Done, or Malformed for a line with no colon. takeFields then hands over each name
 * with its values in arrival order. fieldsOf and feed turn that interface into plain vectors, so
 * each table row can state its whole expectation.
 */
#include "http/core/field_block.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Result = http::FieldBlock::Result;
using Fields = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST(FieldLine, SplitsAtLineFeed)
{
    // length counts the bytes used, line end included, so the next line starts there. Only a
    // carriage return right before the line feed is dropped, so "a\rb\r\n" keeps its inner one.
    // Input with no line feed, even "abc\r", is incomplete and uses nothing.
    const struct {
        std::string_view input;
        bool complete;
        std::string_view line;
        std::size_t length;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n", true, "GET / HTTP/1.1", 16},
        {"a\nb\n", true, "a", 2},
        {"\r\n", true, "", 2},
        {"\n", true, "", 1},
        {"a\rb\r\n", true, "a\rb", 5},
        {"\ra\n", true, "\ra", 3},
        {"a\r\r\n", true, "a\r", 4}, // only the one carriage return next to the line feed goes
        {"a\n\r\n", true, "a", 2},
        {"", false, "", 0},
        {"abc", false, "", 0},
        {"abc\r", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        const http::LineSplit split = http::splitLine(c.input);
        EXPECT_EQ(split.complete, c.complete);
        EXPECT_EQ(split.line, c.line);
        EXPECT_EQ(split.length, c.length);
    }
}

// Copies names and values into owned strings while the map taken from the block is still alive, so
// the result depends on neither the map nor the block.
Fields fieldsOf(http::FieldBlock& block)
{
    Fields out;
    const http::HeaderMap fields = block.takeFields();
    for (const auto& field : fields) {
        std::vector<std::string> values;
        for (const std::string_view value : field.values) {
            values.emplace_back(value);
        }
        out.emplace_back(std::string(field.name), std::move(values));
    }
    return out;
}

// Feeds every line but the last expecting More, then the last one.
Result feed(http::FieldBlock& block, const std::vector<std::string_view>& lines)
{
    // Stops one short of the last line. An early answer other than More is both reported and
    // returned, so the caller's check on the final result also fails.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const Result r = block.addLine(lines[i]);
        EXPECT_EQ(r, Result::More) << "line " << i;
        if (r != Result::More) {
            return r;
        }
    }
    // Only the last line may end the block, with Done or Malformed.
    return block.addLine(lines.back());
}

TEST(FieldBlock, CollectsFieldsUpToTheEmptyLine)
{
    // Every row ends in the empty line, so feed must return Done. Continuation lines are trimmed
    // of blanks and tabs and joined with one space. After the colon the value is trimmed, but
    // blanks before the colon stay in the name. A line with an empty name is dropped together with
    // its continuations.
    const struct {
        const char* what;
        std::vector<std::string_view> lines;
        Fields fields;
    } cases[] = {
        {"no fields", {""}, {}},
        {"plain fields, stored by name",
         {"Host: example", "Accept: */*", ""},
         {{"Accept", {"*/*"}}, {"Host", {"example"}}}},
        {"repeated field keeps its values in order under one name",
         {"X-A: 1", "x-a: 2", "X-A: 3", ""},
         {{"X-A", {"1", "2", "3"}}}},
        {"names interleaved and out of order: sorted, each name's values as they came",
         {"X-C: 1", "x-b: 2", "X-A: 3", "X-B: 4", "x-c: 5", "X-A: 6", ""},
         {{"X-A", {"3", "6"}}, {"X-B", {"2", "4"}}, {"X-C", {"1", "5"}}}},
        {"continuation joins after one blank",
         {"X-A: b", " c", ""},
         {{"X-A", {"b c"}}}},
        {"continuation lines are trimmed, tabs too",
         {"X-A: b  ", "\t  c \t", "   d", "X-B: e", ""},
         {{"X-A", {"b c d"}}, {"X-B", {"e"}}}},
        {"a colon in a continuation starts no field",
         {"X-A: b", " Y: c", ""},
         {{"X-A", {"b Y: c"}}}},
        {"first line is a field line even with leading blanks",
         {"   X-A: b", ""},
         {{"X-A", {"b"}}}},
        {"field line trimmed at both ends, value at its front",
         {"X-A:\t  b \t", ""},
         {{"X-A", {"b"}}}},
        {"value runs from the first colon and keeps inner tabs",
         {"Host: a:80", "X-A: a\tb", ""},
         {{"Host", {"a:80"}}, {"X-A", {"a\tb"}}}},
        {"empty value", {"X-Empty:", ""}, {{"X-Empty", {""}}}},
        {"blanks before the colon stay in the name",
         {"content-length  : 5", "Transfer-Encoding : chunked", ""},
         {{"Transfer-Encoding ", {"chunked"}}, {"content-length  ", {"5"}}}},
        {"a tab before the colon stays in the name",
         {"Name\t: x", ""},
         {{"Name\t", {"x"}}}},
        {"a name that is no token is kept as sent",
         {"Bad Name: x", "bad name: y", ""},
         {{"Bad Name", {"x"}}, {"bad name", {"y"}}}},
        {"empty names are ignored, with their continuations",
         {": x", " y", "  : z", "X-A: b", ""},
         {{"X-A", {"b"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh block for each row, so no fields carry over from one case to the next.
        http::FieldBlock block;
        EXPECT_EQ(feed(block, c.lines), Result::Done);
        EXPECT_EQ(fieldsOf(block), c.fields);
    }
}

TEST(FieldBlock, LineWithoutColonIsMalformed)
{
    // The first line is always read as a field line. So a line of only blanks or a tab continues
    // nothing and fails for lack of a colon, and so does a colonless line after a field or a
    // continuation.
    const std::vector<std::string_view> cases[] = {
        {"NoColonHere"},
        {"X-A: b", "NoColonHere"},
        {"X-A: b", " c", "NoColonHere"},
        {"   "}, // only blanks, yet not the empty line that ends the block
        {"\t"},
    };
    for (const auto& lines : cases) {
        SCOPED_TRACE(testing::PrintToString(lines));
        http::FieldBlock block;
        EXPECT_EQ(feed(block, lines), Result::Malformed);
    }
}

} // namespace
