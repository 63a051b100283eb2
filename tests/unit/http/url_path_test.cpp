#include "http/core/url_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct PathCase {
    std::string_view input;
    std::string_view expected;
};

TEST(CleanLexicallyTest, CleansSlashSeparatedPaths)
{
    const PathCase cases[] = {
        {"", "."},
        {"/", "/"},
        {"//", "/"},
        {".", "."},
        {"a/b/", "a/b"},
        {"//a//b//", "/a/b"},
        {"./a/./b/.", "a/b"},
        {"a/..", "."},
        {"a/../../b", "../b"},
        {"../../a/../b", "../../b"},
        {"/../a", "/a"},
        {"/a/b/../../..", "/"},
        {"/a/.../..b/.c", "/a/.../..b/.c"},
        // The backslash separates nothing, so these are ordinary segments.
        {"/a\\..\\b", "/a\\..\\b"},
        {"..\\x/..", "."},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(http::cleanLexically(c.input), c.expected) << "input " << c.input;
    }
}

TEST(CleanRequestPathTest, RootsCleansAndKeepsADirectorysSlash)
{
    const PathCase cases[] = {
        {"", "/"},
        {"/", "/"},
        {"//", "/"},
        {"site/a.css", "/site/a.css"},
        {"site/", "/site/"},
        {"/site/a.css", "/site/a.css"},
        {"/site//a.css", "/site/a.css"},
        {"/site/./a.css", "/site/a.css"},
        {"/site/x/../a.css", "/site/a.css"},
        {"//site/a.css", "/site/a.css"},
        {"/site/x/", "/site/x/"},
        {"/site/x/.", "/site/x"},
        {"/site/x/./", "/site/x/"},
        {"/site/x/..", "/site"},
        {"/site/x/../", "/site/"},
        {"/site/x//", "/site/x/"},
        {"/site/..", "/"},
        {"/..", "/"},
        {"/../", "/"},
        {"/site/../../a", "/a"},
        {"/site/..\\x", "/site/..\\x"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(http::cleanRequestPath(c.input), c.expected) << "input " << c.input;
    }
}

// GCC reports the members a designated initializer leaves out, though they
// are value-initialised; the cases below name only what each target holds.
TEST(CleaningTargetTest, WritesTheTargetAgainWithItsCleanPath)
{
    struct Case {
        const char* what;
        http::Url url;
        std::string_view expected;
    };
    const Case cases[] = {
        {"origin form", {.path = "/site//a.css"}, "/site/a.css"},
        {"origin form with a query", {.path = "/site/./a.css", .rawQuery = "v=2", .hasQuery = true},
         "/site/a.css?v=2"},
        {"lone question mark", {.path = "/site//a.css", .hasQuery = true}, "/site/a.css?"},
        {"raw query as received", {.path = "//x", .rawQuery = "q=a%20b&r=/../?s#t", .hasQuery = true},
         "/x?q=a%20b&r=/../?s#t"},
        {"decoded path escaped afresh", {.path = "/site//a b~'#?caf\xC3\xA9"},
         "/site/a%20b~%27%23%3Fcaf%C3%A9"},
        // The client wrote HTTP; the parsed target already holds it in lower case.
        {"absolute form", {.scheme = "http", .host = "example.com:8080", .path = "/site//a.css"},
         "http://example.com:8080/site/a.css"},
        {"user and password",
         {.scheme = "http",
          .hasUser = true,
          .user = "al ice",
          .hasPassword = true,
          .password = "p@ss:w",
          .host = "example.com",
          .path = "/site//a.css"},
         "http://al%20ice:p%40ss%3Aw@example.com/site/a.css"},
        {"user without password", {.scheme = "http", .hasUser = true, .user = "bob", .host = "h", .path = "/x/."},
         "http://bob@h/x"},
        {"empty user and password",
         {.scheme = "http", .hasUser = true, .hasPassword = true, .host = "h", .path = "/x/."}, "http://:@h/x"},
        {"host needing escapes", {.scheme = "http", .host = "caf\xC3\xA9.example", .path = "/x//"},
         "http://caf%C3%A9.example/x/"},
        {"absolute form without a path", {.scheme = "http", .host = "example.com"}, "http://example.com/"},
        {"absolute form without a path, with a query",
         {.scheme = "http", .host = "example.com", .rawQuery = "x=1", .hasQuery = true}, "http://example.com/?x=1"},
        {"opaque", {.scheme = "http", .opaque = "example.com/../a b", .hasOpaque = true}, "http:example.com/../a b"},
        {"opaque with a query",
         {.scheme = "mailto", .opaque = "a@b", .hasOpaque = true, .rawQuery = "s=1", .hasQuery = true},
         "mailto:a@b?s=1"},
        {"empty opaque", {.scheme = "http", .hasOpaque = true}, "http:"},
        {"empty opaque with a query", {.scheme = "http", .hasOpaque = true, .rawQuery = "x=1", .hasQuery = true},
         "http:?x=1"},
        {"empty opaque with a lone question mark", {.scheme = "mailto", .hasOpaque = true, .hasQuery = true},
         "mailto:?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http::cleaningTarget(c.url, http::cleanRequestPath(c.url.path)), c.expected) << c.what;
    }
}

TEST(RedirectLocationTest, ResolvesAndCleansPathOnlyTargets)
{
    struct Case {
        std::string_view target;
        std::string_view requestPath;
        std::string_view expected;
    };
    const Case cases[] = {
        {"/site/", "/site", "/site/"},
        {"/site/a&b", "/site//a&b", "/site/a&b"},
        {"/site/a.css?v=2", "/site//a.css", "/site/a.css?v=2"},
        {"/site/a.css?", "/site//a.css", "/site/a.css?"},
        // An empty mount name: the whole pattern "//" is the target.
        {"//", "/", "/"},
        {"/x//", "/x", "/x/"},
        {"/a/./b/../c/?q=/../", "/", "/a/c/?q=/../"},
        {"///a//b", "/", "/a/b"},
        {"sub/", "/site/docs/sub", "/site/docs/sub/"},
        {"../up", "/site/docs/page", "/site/up"},
        {"?q", "/site/docs/page", "/site/docs/?q"},
        {"", "/site/docs/page", "/site/docs/"},
        {"a", "", "/a"},
        {"/a:b/../c", "/", "/c"},
        // No host: after the user information, or before the query.
        {"//@/x", "/", "/@/x"},
        {"//?q", "/", "/?q"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http::redirectLocation(c.target, c.requestPath), c.expected)
            << "target " << c.target << " from " << c.requestPath;
    }
}

TEST(RedirectLocationTest, KeepsTargetsWithASchemeOrHostUnchanged)
{
    const std::string_view targets[] = {
        "http://example.com//a/../b",
        "HTTP:..//x",
        "a+b-c.9:./x",
        "mailto:a@b",
        "//example.com//a/../b",
        "//user@h/./x",
        "//a/",
    };
    for (std::string_view target : targets) {
        EXPECT_EQ(http::redirectLocation(target, "/site/docs/page"), target);
    }
}

TEST(RedirectNoteTest, LinksTheEscapedLocation)
{
    const PathCase cases[] = {
        {"/site/", "<a href=\"/site/\">Moved Permanently</a>.\n\n"},
        {"/site/a&b", "<a href=\"/site/a&amp;b\">Moved Permanently</a>.\n\n"},
        {"/x?a='\"<>", "<a href=\"/x?a=&#39;&#34;&lt;&gt;\">Moved Permanently</a>.\n\n"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(http::redirectNote(c.input), c.expected);
    }
}

TEST(CleanPathTest, IsCleanExactlyWhenCleaningChangesNothing)
{
    for (const std::string_view path :
         {"", "/", "//", "/a", "/a/", "/a//", "//a", "/a/b", "/a/./b", "/a/../b", "/.", "/..", "/a/.", "/a/..",
          "/a/.b", "/a/..b", "/a/...", "/./", "/../", "a", "a/b", "/a\\..\\b", "/.hidden/", "/x/./"}) {
        EXPECT_EQ(http::isCleanRequestPath(path), http::cleanRequestPath(path) == path) << '"' << path << '"';
    }
}

} // namespace
