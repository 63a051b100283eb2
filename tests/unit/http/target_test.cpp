#include "http/core/target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using http::Url;

/// What a parsed target should hold; a user, password or query that is set
/// stands for one that is present.
struct WantUrl {
    std::string scheme = {};
    std::optional<std::string> opaque = {};
    std::optional<std::string> user = {};
    std::optional<std::string> password = {};
    std::string host = {};
    std::string path = {};
    std::optional<std::string> query = {};
};

std::string describe(const WantUrl& url)
{
    std::string out = "scheme=" + url.scheme;
    if (url.opaque) {
        out += " opaque=" + *url.opaque;
    }
    if (url.user) {
        out += " user=" + *url.user;
    }
    if (url.password) {
        out += " password=" + *url.password;
    }
    out += " host=" + url.host + " path=" + url.path;
    if (url.query) {
        out += " query=" + *url.query;
    }
    return out;
}

std::string describe(const Url& url)
{
    WantUrl fields{url.scheme};
    if (url.hasOpaque) {
        fields.opaque = url.opaque;
    }
    if (url.hasUser) {
        fields.user = url.user;
    }
    if (url.hasPassword) {
        fields.password = url.password;
    }
    fields.host = url.host;
    fields.path = url.path;
    if (url.hasQuery) {
        fields.query = url.rawQuery;
    }
    return describe(fields);
}

struct TargetCase {
    std::string_view method;
    std::string target;
    std::optional<WantUrl> want; ///< nullopt: the target must be refused
};

TEST(RequestTarget, ParsesOrRefusesEachForm)
{
    const std::string nonAsciiHost = "http://h\xC3\xA9/";
    const std::vector<TargetCase> cases = {
        // Origin form.
        {"GET", "/a/b.css", WantUrl{.path = "/a/b.css"}},
        {"GET", "/a%2Fb", WantUrl{.path = "/a/b"}},
        {"GET", "/%4a%4A", WantUrl{.path = "/JJ"}},
        {"GET", "/a+b", WantUrl{.path = "/a+b"}},
        {"GET", "/a#frag", WantUrl{.path = "/a#frag"}},
        {"GET", "//host/x", WantUrl{.path = "//host/x"}}, // no scheme, so no authority
        {"GET", "/a%zz", std::nullopt},
        {"GET", "/a%2", std::nullopt},
        {"GET", "/a%", std::nullopt},
        {"GET", "", std::nullopt},
        {"GET", "a/b", std::nullopt},
        {"GET", "1http://h/", std::nullopt}, // a scheme begins with a letter
        {"GET", ":80/x", std::nullopt},
        {"GET", "*", WantUrl{.path = "*"}},
        {"OPTIONS", "*?", std::nullopt},

        // Queries are cut off before the path is decoded, and kept as sent.
        {"GET", "/x?", WantUrl{.path = "/x", .query = ""}},
        {"GET", "/x?a=1", WantUrl{.path = "/x", .query = "a=1"}},
        {"GET", "/x??", WantUrl{.path = "/x", .query = "?"}},
        {"GET", "/p%3Fq?r%20s?t", WantUrl{.path = "/p?q", .query = "r%20s?t"}},

        // Absolute form.
        {"GET", "HTTP://Example.COM/x", WantUrl{.scheme = "http", .host = "Example.COM", .path = "/x"}},
        {"GET", "http://h", WantUrl{.scheme = "http", .host = "h"}},
        {"GET", "http://h?q", WantUrl{.scheme = "http", .host = "h", .query = "q"}},
        {"GET", "http:/x", WantUrl{.scheme = "http", .path = "/x"}},
        {"GET", "http:///x", WantUrl{.scheme = "http", .path = "/x"}},
        {"GET", "http://h%41:80/%41", WantUrl{.scheme = "http", .host = "hA:80", .path = "/A"}},
        {"GET", "http://h:/", WantUrl{.scheme = "http", .host = "h:", .path = "/"}},
        {"GET", "http://a:b:80/", WantUrl{.scheme = "http", .host = "a:b:80", .path = "/"}},
        {"GET", "http://[::1]:8080/x", WantUrl{.scheme = "http", .host = "[::1]:8080", .path = "/x"}},
        {"GET", "http://h<\">/", WantUrl{.scheme = "http", .host = "h<\">", .path = "/"}},
        {"GET", nonAsciiHost, WantUrl{.scheme = "http", .host = "h\xC3\xA9", .path = "/"}},
        {"GET", "http://h:8a/", std::nullopt},
        {"GET", "http://a:b/", std::nullopt},
        {"GET", "http://[::1/x", std::nullopt},
        {"GET", "http://[::1]x/", std::nullopt},
        {"GET", "http://h st/", std::nullopt},
        {"GET", "http://h{x}/", std::nullopt},
        {"GET", "http://h%zz/", std::nullopt},

        // User information: split at its first ":", ended by the last "@".
        {"GET", "http://us%65r:p%40ss@h:80/x",
         WantUrl{.scheme = "http", .user = "user", .password = "p@ss", .host = "h:80", .path = "/x"}},
        {"GET", "http://a@b:c:d@h/",
         WantUrl{.scheme = "http", .user = "a@b", .password = "c:d", .host = "h", .path = "/"}},
        {"GET", "http://@h/", WantUrl{.scheme = "http", .user = "", .host = "h", .path = "/"}},
        {"GET", "http://u:@h/", WantUrl{.scheme = "http", .user = "u", .password = "", .host = "h", .path = "/"}},
        {"GET", "http://u%zz@h/", std::nullopt},

        // A scheme without "/" after it leaves an opaque rest.
        {"GET", "mailto:someone@example.com", WantUrl{.scheme = "mailto", .opaque = "someone@example.com"}},
        {"GET", "example.com:443", WantUrl{.scheme = "example.com", .opaque = "443"}},
        {"GET", "http:", WantUrl{.scheme = "http", .opaque = ""}},
        {"GET", "HTTP:?x=1", WantUrl{.scheme = "http", .opaque = "", .query = "x=1"}},
        {"GET", "mailto:?", WantUrl{.scheme = "mailto", .opaque = "", .query = ""}},
        {"GET", "a+b-c.d:x%zz?q", WantUrl{.scheme = "a+b-c.d", .opaque = "x%zz", .query = "q"}},

        // CONNECT names an authority; only the method spelled exactly so.
        {"CONNECT", "example.com:443", WantUrl{.host = "example.com:443"}},
        {"CONNECT", "u@[::1]:443", WantUrl{.user = "u", .host = "[::1]:443"}},
        {"CONNECT", "h:443/x?q", WantUrl{.host = "h:443", .path = "/x", .query = "q"}},
        {"CONNECT", "/x", WantUrl{.path = "/x"}},
        {"CONNECT", "h:port", std::nullopt},
        {"connect", "example.com:443", WantUrl{.scheme = "example.com", .opaque = "443"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const auto got = http::parseTarget(c.method, c.target);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(describe(*got), describe(*c.want));
        }
    }
}

} // namespace
