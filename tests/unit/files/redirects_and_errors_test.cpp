/*
 * Tests three reply helpers used around opening a file. replyBeforeOpening turns a request path
 * and raw query into an optional early reply. replyToFileError maps a platform file error to a
 * status and a message. directoryRedirect decides whether a directory entry's URL needs a trailing
 * slash. Each table-driven test passes its cases through one helper and compares the whole
 * optional reply, so the reply types need equality.
 */
#include "files/core/redirects_and_errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace files {

// These overloads sit in namespace files so gtest finds them by argument lookup and prints
// readable values when an expectation on a Redirect or ErrorReply fails. The "301" is only the
// printed label.
void PrintTo(const Redirect& redirect, std::ostream* out) { *out << "301 to \"" << redirect.location << "\""; }
void PrintTo(const ErrorReply& error, std::ostream* out) { *out << error.status << " \"" << error.message << "\""; }

} // namespace files

namespace {

using files::EarlyReply;
using files::ErrorReply;
using files::Redirect;

TEST(RepliesBeforeOpening, RefuseParentStepsThenSendIndexPagesToTheirDirectory)
{
    // Every ".." element gets this same 400 reply. For this check the cases expect a backslash to
    // split elements, so "docs\\..\\ten.txt" is refused. Names that only contain dots, such as
    // "a..b" or "...", pass. An index page is redirected to "./" with the raw query appended after
    // "?" unchanged.
    const ErrorReply refused{400, "invalid URL path"};
    const struct {
        std::string_view requestPath;
        std::string_view rawQuery;
        std::optional<EarlyReply> expected;
    } cases[] = {
        {"/site/ten.txt", "", std::nullopt},
        {"/site/docs/", "", std::nullopt},
        {"/site/..\\secret.txt", "", refused},
        {"/site/docs\\..\\ten.txt", "", refused},
        {"/a\\..\\b/ten.txt", "", refused}, // in the mount prefix as well
        {"/site/..", "", refused},
        {"/site/../index.html", "", refused},
        {"/site/a..b/x", "", std::nullopt},
        {"/site/.../x", "", std::nullopt},
        {"/site/docs/index.html", "", Redirect{"./"}},
        {"/site/docs/index.html", "x=y", Redirect{"./?x=y"}},
        {"/site/docs/index.html", "q=%20x&y", Redirect{"./?q=%20x&y"}},
        {"/site/index.html", "", Redirect{"./"}},
        // Only the exact name after a "/" is an index page's URL.
        {"/site/docs/Index.html", "", std::nullopt},
        {"/site/docs/myindex.html", "", std::nullopt},
        {"/site/docs\\index.html", "", std::nullopt},
        {"/site/docs/index.html/", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace joins path and query so a failing case names its exact input.
        SCOPED_TRACE(std::string(c.requestPath) + "?" + std::string(c.rawQuery));
        EXPECT_EQ(files::replyBeforeOpening(c.requestPath, c.rawQuery), c.expected);
    }
}

TEST(RepliesToFileErrors, TellMissingFromForbiddenFromEverythingElse)
{
    EXPECT_EQ(files::replyToFileError(platform::FileError::NotFound), (ErrorReply{404, "404 page not found"}));
    EXPECT_EQ(files::replyToFileError(platform::FileError::PermissionDenied), (ErrorReply{403, "403 Forbidden"}));
    EXPECT_EQ(files::replyToFileError(platform::FileError::Other), (ErrorReply{500, "500 Internal Server Error"}));
}

TEST(DirectoryRedirect, NamesTheLastElementWithASlashAndKeepsTheQuery)
{
    // Designated initializers leave every field not named here value-initialized.
    const platform::FileInfo directory{.isDirectory = true};
    const platform::FileInfo file{.isDirectory = false, .size = 10};
    // The redirect names only the last element plus "/", e.g. "/site/docs/sub" with query "a=1"
    // gives "sub/?a=1". Here only "/" splits elements, so "/site/docs\\sub" yields "docs\\sub/",
    // unlike the backslash handling in replyBeforeOpening. There is no redirect for a path already
    // ending in "/", or for a file.
    const struct {
        std::string_view name;
        platform::FileInfo entry;
        std::string_view requestPath;
        std::string_view rawQuery;
        std::optional<Redirect> expected;
    } cases[] = {
        {"directory", directory, "/site/docs/sub", "", Redirect{"sub/"}},
        {"with a query", directory, "/site/docs/sub", "a=1", Redirect{"sub/?a=1"}},
        {"raw query kept as sent", directory, "/site/docs/sub", "q=%20x&y", Redirect{"sub/?q=%20x&y"}},
        {"decoded name not escaped again", directory, "/site/my dir", "", Redirect{"my dir/"}},
        {"backslash kept in the name", directory, "/site/docs\\sub", "", Redirect{"docs\\sub/"}},
        {"name with an extension", directory, "/site/theme.css", "", Redirect{"theme.css/"}},
        {"already ending in a slash", directory, "/site/docs/sub/", "", std::nullopt},
        {"a file", file, "/site/ten.txt", "a=1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::directoryRedirect(c.entry, c.requestPath, c.rawQuery), c.expected);
    }
}

} // namespace
