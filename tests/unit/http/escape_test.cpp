/*
 * Checks the percent escapings for paths, hosts and user text, and the HTML escaping, against
 * expected output. The byte sweeps try all 256 one-byte inputs, so each byte must either stay as
 * it is or become a percent sign with two upper-case hex digits. The tables check whole texts,
 * where each byte is escaped on its own and an existing escape gets no special treatment.
 */
#include "http/core/escape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using EscapeFunction = std::string (*)(std::string_view);

// Plain ASCII range checks, so a byte above 127 never counts as a letter, whatever the locale.
bool isAsciiLetterOrDigit(int byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

// %% prints one percent sign and %02X prints two upper-case hex digits, so byte 32 gives "%20" and
// byte 255 gives "%FF". Four chars hold those three and the terminator.
std::string percentForm(int byte)
{
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    return text;
}

TEST(EscapeTest, EveryByteStaysOnlyWhenItsEscapingKeepsIt)
{
    struct Case {
        const char* escaping;
        EscapeFunction escape;
        std::string_view keptBesidesLettersAndDigits;
    };
    const Case cases[] = {
        {"path", http::escapePath, "-._~$&+,/:;=@"},
        {"host", http::escapeHost, "-._~!$&'()*+,;=:[]<>\""},
        {"user", http::escapeUser, "-._~$&+,;="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaping);
        for (int byte = 0; byte < 256; ++byte) {
            const std::string input(1, static_cast<char>(byte));
            // The expected result is the input when kept and its percent form otherwise. For
            // example, a space (32) is in no keep set, so every escaping must give "%20".
            const bool kept = isAsciiLetterOrDigit(byte)
                || c.keptBesidesLettersAndDigits.find(static_cast<char>(byte)) != std::string_view::npos;
            EXPECT_EQ(c.escape(input), kept ? input : percentForm(byte)) << "byte " << byte;
        }
    }
}

TEST(EscapeTest, EscapesEachByteOfATextOnItsOwn)
{
    struct Case {
        EscapeFunction escape;
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {http::escapePath, "", ""},
        {http::escapePath, "/site/css/main.css", "/site/css/main.css"},
        {http::escapePath, "/site/a&b", "/site/a&b"},
        {http::escapePath, "/site/a b.txt", "/site/a%20b.txt"},
        {http::escapePath, "/site/caf\xC3\xA9", "/site/caf%C3%A9"},
        // A "%" is data here, so text that looks escaped is escaped again.
        {http::escapePath, "/%7e?#", "/%257e%3F%23"},
        {http::escapeHost, "[::1]:8080", "[::1]:8080"},
        {http::escapeHost, "caf\xC3\xA9.example", "caf%C3%A9.example"},
        {http::escapeHost, "a b/c@d?e", "a%20b%2Fc%40d%3Fe"},
        {http::escapeUser, "p@ss:w/rd", "p%40ss%3Aw%2Frd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.escape(c.input), c.expected) << "input " << c.input;
    }
}

TEST(HtmlEscapeTest, ReplacesOnlyTheFiveMarkupBytes)
{
    // Only bytes outside the five markup bytes are checked here, and each must come back
    // unchanged; the five are covered by the table below.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string input(1, static_cast<char>(byte));
        if (std::string_view("&<>\"'").find(static_cast<char>(byte)) == std::string_view::npos) {
            EXPECT_EQ(http::escapeHtml(input), input) << "byte " << byte;
        }
    }
}

TEST(HtmlEscapeTest, EscapesInOnePass)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // "&amp;" becoming "&amp;amp;" shows the output is never scanned again. Quotes become the
    // numeric references &#34; and &#39;.
    const Case cases[] = {
        {"", ""},
        {"/site/a&b", "/site/a&amp;b"},
        {"&amp;", "&amp;amp;"},
        {"<a href=\"x\" title='y'>", "&lt;a href=&#34;x&#34; title=&#39;y&#39;&gt;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http::escapeHtml(c.input), c.expected) << "input " << c.input;
    }
}

} // namespace
