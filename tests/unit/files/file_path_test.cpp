/*
 * Checks the path helpers in files with tables of input and expected result, printing the input on
 * failure. isConfined decides whether a requested path stays inside the served tree,
 * splitLastElement cuts at the last separator of either kind, and nameToOpen turns a request path
 * into the name that is opened.
 */
#include "files/core/file_path.h"

#include <gtest/gtest.h>

namespace {

struct ConfinementCase {
    std::string_view path;
    bool confined;
};

TEST(FilePath, StaysInsideTheTreeOnlyWithoutRootsDrivesOrParentSteps)
{
    // Both slash kinds count as separators, and ".." is refused only as a whole element, so "a..b"
    // and "..." are plain names. A colon right after the first character marks a drive ("c:x"),
    // but "ab:c" stays confined because the colon comes after two characters.
    const ConfinementCase cases[] = {
        {"", true},
        {"a.css", true},
        {"css/main.css", true},
        {"a..b/c", true},
        {"...", true},
        {"x/", true},
        {"/etc/passwd", false},
        {"\\server\\share", false},
        {"\\\\server\\share\\f", false},
        {"C:/windows", false},
        {"c:x", false},
        {"::", false},
        {"\xC3\xA9:x", false}, // one character, then ":"
        {"\xFF:x", false},     // an invalid byte is a character of its own
        {"ab:c", true},
        {"..", false},
        {"../x", false},
        {"a/../b", false},
        {"a\\..\\b", false},
        {"a/..", false},
        {"a\\..", false},
        {"a/.../b", true},
        // The name opened for these begins with the drive, once nameToOpen
        // has dropped the "." element before it.
        {".\\C:\\Windows\\win.ini", false},
        {"./C:x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::isConfined(c.path), c.confined) << c.path;
    }
}

TEST(FilePath, SplitsAfterTheLastSeparatorOfEitherKind)
{
    struct Case {
        std::string_view path, directory, last;
    };
    // The directory part keeps its trailing separator, and a path that ends in a separator has an
    // empty last element.
    const Case cases[] = {
        {"", "", ""},
        {"a.css", "", "a.css"},
        {"css/main.css", "css/", "main.css"},
        {"a\\b/c\\d", "a\\b/c\\", "d"},
        {"sub/", "sub/", ""},
    };
    for (const auto& c : cases) {
        const auto split = files::splitLastElement(c.path);
        EXPECT_EQ(split.directory, c.directory) << c.path;
        EXPECT_EQ(split.last, c.last) << c.path;
    }
}

TEST(FilePath, NameToOpenDropsEmptyAndDotElementsAndTheTrailingSeparator)
{
    struct Case {
        std::string_view filePath, name;
    };
    // Backslashes become "/", empty and "." elements are dropped, and a path with nothing left
    // opens ".". A ".." removes the element before it, so "a/../b" opens "b". The embedded NUL is
    // kept because the views carry an explicit length of 3.
    const Case cases[] = {
        {"css/main.css", "css/main.css"},
        {"sub/", "sub"},
        {"a\\b", "a/b"},
        {"a//b/./c", "a/b/c"},
        {"docs/index.html", "docs/index.html"},
        {"", "."},
        {".", "."},
        {"a/.", "a"},
        {"a/..", "a"}, // a last ".." climbs nowhere
        {"a/../b", "b"},
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::nameToOpen(c.filePath), c.name) << c.filePath;
    }
}

} // namespace
