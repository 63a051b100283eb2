// Text rules of the Windows half of the platform layer.

#include "platform/windows/device_names.h"
#include "platform/windows/text.h"

#include <gtest/gtest.h>

namespace {

using platform::windows::isDeviceName;
using platform::windows::namesDevice;
using platform::windows::toSystemPath;
using platform::windows::toUtf16;
using platform::windows::toUtf8;

TEST(WindowsText, TurnsUnpairedSurrogatesIntoReplacementCharacters)
{
    struct Case {
        std::wstring utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {L"site", "site"},
        {L"caf\u00e9", "caf\xC3\xA9"},
        {L"\u20ac", "\xE2\x82\xAC"},
        {std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},     // a pair is one character
        {std::wstring{L'a', 0xD83D}, "a\xEF\xBF\xBD"},          // a high surrogate at the end
        {std::wstring{0xDE00, L'b'}, "\xEF\xBF\xBD" "b"},       // a lone low surrogate
        {std::wstring{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf8(c.utf16), c.utf8);
    }
}

TEST(WindowsText, TurnsInvalidUtf8IntoReplacementCharacters)
{
    struct Case {
        std::string utf8;
        std::wstring utf16;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", L"caf\u00e9"},
        {"\xF0\x9F\x98\x80", std::wstring{0xD83D, 0xDE00}},
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},                 // cut short
        {"\xC0\xAF", L"\uFFFD\uFFFD"},       // overlong "/" must not become a separator
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf16(c.utf8), c.utf16);
    }
    EXPECT_EQ(toSystemPath("css/main.css"), L"css\\main.css");
}

TEST(WindowsDeviceNames, AreDevicesInAnyCaseWithExtensionsAndTrailingDots)
{
    for (const char* device : {"CON", "con", "Prn", "aux", "NUL", "nul.txt", "COM1", "com9.log", "LPT1", "lpt9",
                               "CONIN$", "conout$", "CON.", "con . ", "nul..", "aux .txt"}) {
        EXPECT_TRUE(isDeviceName(device)) << device;
    }
    for (const char* file : {"console", "CON1", "COM0", "COM10", "LPT", "nul_", "xcon", "a.con", "", "."}) {
        EXPECT_FALSE(isDeviceName(file)) << file;
    }
    EXPECT_TRUE(namesDevice("docs/CON/readme.txt"));
    EXPECT_TRUE(namesDevice("docs/aux.js"));
    EXPECT_FALSE(namesDevice("docs/contents/readme.txt"));
}

} // namespace
