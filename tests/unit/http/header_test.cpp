/*
 * Tests the header helpers: byte classes for tokens and host names, whole-token checks, the
 * canonical spelling of a field name, the search for a token in a list value, and HeaderMap.
 * HeaderMap looks every name up by its canonical spelling and keeps a name's values in the order
 * they were added. It iterates in byte order of those names and must keep a value read from itself
 * usable while it grows or is copied. Names that are not tokens are stored and matched only as
 * sent.
 */
#include "http/core/header.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// The two sets share letters, digits and "-._~!". "#^`|" are only in the token set and ":[](,=;"
// only in the host set. Space, quote, slash, "@", tab, NUL, 127, 128 and 255 are in neither.
TEST(HeaderCharacterSets, TokenAndHostBytes)
{
    const struct {
        unsigned char c;
        bool token;
        bool host;
    } cases[] = {
        {'a', true, true},  {'Z', true, true},   {'7', true, true},   {'-', true, true},
        {'.', true, true},  {'_', true, true},   {'~', true, true},   {'!', true, true},
        {'#', true, false}, {'^', true, false},  {'`', true, false},  {'|', true, false},
        {':', false, true}, {'[', false, true},  {']', false, true},  {'(', false, true},
        {',', false, true}, {'=', false, true},  {';', false, true},  {' ', false, false},
        {'"', false, false}, {'/', false, false}, {'@', false, false}, {'\t', false, false},
        {0, false, false},  {127, false, false}, {128, false, false}, {255, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        // The byte is passed as unsigned char, so 128 and 255 stay positive.
        EXPECT_EQ(http::isTokenChar(c.c), c.token);
        EXPECT_EQ(http::isHostChar(c.c), c.host);
    }
}

// A token needs at least one byte and every byte a token byte, so the empty string, a space, a
// colon or a UTF-8 letter each fail.
TEST(HeaderCharacterSets, WholeTokens)
{
    const struct {
        std::string_view text;
        bool token;
    } cases[] = {
        {"Content-Length", true}, {"x-!#$%&'*+.^_`|~", true}, {"", false},
        {"Bad Name", false},      {"Name:", false},           {"caf\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::isToken(c.text), c.token) << c.text;
    }
}

// Only the first byte and each byte right after a hyphen are raised, and every other letter is
// lowered. So "x-1st-try" gives "X-1st-Try", the underscore in "x_under_score" starts no new word,
// and in "-lead" the letter after the leading hyphen is the one raised.
TEST(HeaderName, Canonical)
{
    const struct {
        std::string_view name;
        std::string_view canonical;
    } cases[] = {
        {"content-length", "Content-Length"},
        {"X-CONTENT-TYPE-OPTIONS", "X-Content-Type-Options"},
        {"ETag", "Etag"},
        {"www-authenticate", "Www-Authenticate"},
        {"x-1st-try", "X-1st-Try"},
        {"a--b", "A--B"},
        {"-lead", "-Lead"},
        {"x_under_score", "X_under_score"},
        {"", ""},
        // Any non-token byte leaves the whole name as sent.
        {"bad name", "bad name"},
        {"Bad Name", "Bad Name"},
        {"x-tab\tname", "x-tab\tname"},
        {"content-length:", "content-length:"},
        {"x-caf\xC3\xA9", "x-caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::canonicalHeaderName(c.name), c.canonical) << c.name;
    }
}

// Matching ignores case and needs a boundary on each side: the start or end of the value, a comma,
// a space or a tab. A hyphen, a semicolon or more letters do not count, and an empty token is not
// found.
TEST(HeaderToken, HeldOnlyBetweenBoundaries)
{
    const struct {
        std::string_view value;
        std::string_view token;
        bool held;
    } cases[] = {
        {"close", "close", true},
        {"Close", "close", true},
        {"keep-alive", "Keep-Alive", true},
        {"keep-alive, close", "close", true},
        {"keep-alive,close", "close", true},
        {"close, keep-alive", "keep-alive", true},
        {"\tclose\t", "close", true},
        {"a close b", "close", true},
        {"closed, close", "close", true}, // a false start does not hide a later match
        {"100-continue", "100-continue", true},
        {"closed", "close", false},
        {"unclose", "close", false},
        {"x-close", "close", false},
        {"close;", "close", false},
        {"clos", "close", false},
        {"", "close", false},
        {"close", "", false},
    };
    for (const auto& c : cases) {
        // Both strings are quoted in the message so blank and tab cases stay visible.
        EXPECT_EQ(http::hasToken(c.value, c.token), c.held) << '"' << c.value << "\" / \"" << c.token << '"';
    }
}

// Copies each value into a string so the comparison does not depend on the map's storage staying
// put.
Values valuesOf(const http::HeaderMap& map, std::string_view name)
{
    Values out;
    for (const std::string_view value : map.values(name)) {
        out.emplace_back(value);
    }
    return out;
}

// Eight names fold to seven, as "content-type" and "Content-type" share the canonical
// "Content-Type". "x y" and the UTF-8 name are not tokens and keep the spelling they were sent
// with. "Z" sorts before the UTF-8 name because 'Z' is byte 90 and 'c' is 99.
TEST(HeaderMap, IteratesInByteOrderOfCanonicalNames)
{
    http::HeaderMap map;
    for (std::string_view name : {"content-type", "x y", "Content-Range", "caf\xC3\xA9", "CONTENT-LENGTH", "Z",
                                  "accept-ranges", "Content-type"}) {
        // Each name is stored as its own value, so the values show which spelling each came from.
        map.add(name, std::string(name));
    }
    std::vector<std::string> names;
    for (const auto& field : map) {
        names.emplace_back(field.name);
    }
    // Canonical names begin upper case, so they come before names kept as
    // sent in lower case, and bytes of 128 and above come last.
    const std::vector<std::string> expected = {"Accept-Ranges", "Content-Length", "Content-Range", "Content-Type",
                                               "Z",             "caf\xC3\xA9",    "x y"};
    EXPECT_EQ(names, expected);
    // The merged name keeps both values in the order they were added.
    EXPECT_EQ(valuesOf(map, "Content-Type"), (Values{"content-type", "Content-type"}));
}

// Lower, upper and mixed spellings of one name all reach the same entry.
TEST(HeaderMap, EveryOperationCanonicalisesTheName)
{
    http::HeaderMap map;
    map.add("content-length", "1");
    map.add("CONTENT-LENGTH", "2");
    EXPECT_TRUE(map.has("Content-length"));
    // get gives the first value when a name has several.
    EXPECT_EQ(map.get("cOnTeNt-LeNgTh"), "1");
    EXPECT_EQ(valuesOf(map, "content-LENGTH"), (Values{"1", "2"}));

    // set replaces every value of the name, not just the first.
    map.set("CONTENT-length", "3");
    EXPECT_EQ(valuesOf(map, "Content-Length"), Values{"3"});

    map.remove("content-LENGTH");
    EXPECT_FALSE(map.has("Content-Length"));
    EXPECT_TRUE(map.empty());
}

// A missing name reads as an empty value and no values, and removing it does nothing.
TEST(HeaderMap, SetAddRemoveAndGet)
{
    http::HeaderMap map;
    EXPECT_EQ(map.get("Missing"), "");
    EXPECT_TRUE(map.values("Missing").empty());
    EXPECT_FALSE(map.has("Missing"));
    map.remove("Missing");

    map.add("Vary", "a");
    map.add("Vary", "b");
    map.add("Vary", "c");
    map.set("Pragma", "no-cache");
    EXPECT_EQ(valuesOf(map, "Vary"), (Values{"a", "b", "c"}));
    EXPECT_EQ(map.get("Vary"), "a");

    map.set("Vary", "only");
    EXPECT_EQ(valuesOf(map, "Vary"), Values{"only"});

    // An empty value is still an entry.
    map.set("X-Empty", "");
    // has tells an empty value apart from a missing name, which get alone cannot, as both read
    // empty.
    EXPECT_TRUE(map.has("X-Empty"));
    EXPECT_EQ(map.get("X-Empty"), "");

    map.remove("Vary");
    EXPECT_FALSE(map.has("Vary"));
    EXPECT_EQ(map.get("Pragma"), "no-cache");

    map.remove("Pragma");
    map.remove("X-Empty");
    EXPECT_TRUE(map.empty());
    // Removing the last field leaves nothing to iterate.
    EXPECT_TRUE(map.begin() == map.end());
}

// A name that is not a token is not canonicalised, so neither a change of case nor a hyphen for
// the space reaches it, and remove in upper case leaves it in place.
TEST(HeaderMap, NonTokenNamesAreKeptAsSent)
{
    http::HeaderMap map;
    map.add("bad name", "v");
    EXPECT_EQ(map.get("bad name"), "v");
    EXPECT_FALSE(map.has("Bad Name"));
    EXPECT_FALSE(map.has("Bad-Name"));
    map.remove("BAD NAME");
    EXPECT_TRUE(map.has("bad name"));
}

// Each set is given a value from the map's own get while the map gains a hundred names; every copy
// must still read text/css.
TEST(HeaderMap, ValuesTakenFromTheMapSurviveItsGrowth)
{
    http::HeaderMap map;
    map.set("Content-Type", "text/css");
    for (int i = 0; i < 100; ++i) {
        map.set("X-Copy-" + std::to_string(i), map.get("Content-Type"));
    }
    EXPECT_EQ(map.get("X-Copy-99"), "text/css");

    // A copy keeps the values as they stood.
    const http::HeaderMap snapshot = map;
    map.set("Content-Type", "text/html");
    EXPECT_EQ(snapshot.get("Content-Type"), "text/css");
}

TEST(HeaderMap, ValueTakenFromTheMapSurvivesTheNewNameGrowingIt)
{
    // The new name alone outgrows the text, before the value is copied.
    http::HeaderMap map;
    map.set("Content-Type", "text/css");
    map.set("X-Content-Type-Options", map.get("Content-Type"));
    EXPECT_EQ(map.get("X-Content-Type-Options"), "text/css");
}

// assign drops the target's own fields and copies every field, one with an empty name included.
// Afterwards the two maps share nothing, and assigning a map to itself keeps its fields.
TEST(HeaderMap, AssignReplacesEveryFieldAndLeavesTheSourceApart)
{
    http::HeaderMap source;
    source.add("Vary", "a");
    source.add("Vary", "b");
    source.add("", "empty name");
    source.set("Pragma", "no-cache");

    http::HeaderMap map;
    map.set("Stale", "gone");
    map.assign(source);
    EXPECT_FALSE(map.has("Stale"));
    EXPECT_EQ(valuesOf(map, "Vary"), (Values{"a", "b"}));
    EXPECT_EQ(valuesOf(map, ""), Values{"empty name"});

    // Growing the copy, name by name, touches neither map's other fields.
    for (int i = 0; i < 40; ++i) {
        map.add("X-" + std::to_string(i), map.get("Pragma"));
    }
    map.add("Vary", "c");
    EXPECT_EQ(valuesOf(map, "Vary"), (Values{"a", "b", "c"}));
    EXPECT_EQ(map.get("X-39"), "no-cache");
    // The source still holds only what it had, however much the copy grew.
    EXPECT_EQ(valuesOf(source, "Vary"), (Values{"a", "b"}));
    EXPECT_FALSE(source.has("X-0"));

    // Self-assignment must still find every field afterwards, so the fields cannot be cleared
    // before they are read.
    map.assign(map);
    EXPECT_EQ(map.get("X-39"), "no-cache");
}

// An empty name sorts before any other and must keep its one empty value to itself when "X"
// follows it.
TEST(HeaderMap, AnEmptyNameKeepsItsValuesApartFromTheNextName)
{
    http::HeaderMap map;
    map.add("", "");
    map.add("X", "b");
    EXPECT_EQ(valuesOf(map, ""), Values{""});
    std::vector<std::string> names;
    for (const auto& field : map) {
        names.emplace_back(field.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "X"}));
}

} // namespace
