/*
 * Checks how a path's extension and media type are found. The extension is the lower-cased text
 * after the last dot anywhere in the path, or the whole path when there is no dot. The media type
 * comes from a small fixed table, and anything not in it gets text/plain.
 */
#include "files/core/media_type.h"

#include <gtest/gtest.h>

namespace {

struct TypeCase {
    std::string_view filePath;
    std::string_view extension;
    std::string_view type;
};

TEST(MediaType, FollowsTheLowerCasedTextAfterTheLastDotOfTheWholePath)
{
    // The dot search ignores slashes, so docs.old/readme yields old/readme and falls back to
    // text/plain. The table has html but not htm. Lower-casing turns a multibyte letter into an
    // ASCII one only when its lower case is ASCII, and bytes that are not valid UTF-8 stay as they
    // are.
    const TypeCase cases[] = {
        {"css/main.css", "css", "text/css"},
        {"app.js", "js", "application/javascript"},
        {"a.gif", "gif", "image/gif"},
        {"a.jpe", "jpe", "image/jpeg"},
        {"a.jpg", "jpg", "image/jpeg"},
        {"photo.JPEG", "jpeg", "image/jpeg"},
        {"photo.Jpe", "jpe", "image/jpeg"},
        {"a.png", "png", "image/png"},
        {"movie.swf", "swf", "application/x-shockwave-flash"},
        {"feed.xml", "xml", "text/xml"},
        {"page.HTML", "html", "text/html"},
        {"page.htm", "htm", "text/plain"},
        {"docs.old/readme", "old/readme", "text/plain"},
        {"a.b/c.PNG", "png", "image/png"},
        {"css\\main.css", "css", "text/css"},
        {"ab:x", "ab:x", "text/plain"},
        {"css", "css", "text/css"},
        {"js", "js", "application/javascript"},
        {"README", "readme", "text/plain"},
        {"name.", "", "text/plain"},
        {".png", "png", "image/png"},
        {"sub/", "sub/", "text/plain"},
        {"a.css/", "css/", "text/plain"},
        {"x.txt", "txt", "text/plain"},
        {"x.json", "json", "text/plain"},
        {"x.svg", "svg", "text/plain"},
        {"x.G\xC4\xB0" "F", "gif", "image/gif"},     // capital I with dot above
        {"anim.g\xC4\xB0" "f", "gif", "image/gif"},
        {"x.\xE2\x84\xAA" "s", "ks", "text/plain"}, // Kelvin sign lower-cases to k
        {"x.\xC3\x89", "\xC3\x89", "text/plain"},   // other letters stay outside ASCII
        {"x.g\xC4", "g\xC4", "text/plain"},         // an invalid byte never turns into ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::extensionOf(c.filePath), c.extension) << c.filePath;
        EXPECT_EQ(files::mediaTypeFor(c.filePath), c.type) << c.filePath;
    }
}

} // namespace
