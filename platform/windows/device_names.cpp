/*
 * Detects reserved Windows device names in path elements. isDeviceName trims trailing dots and
 * blanks, cuts the rest at the first dot, trims trailing blanks once more, and compares the result
 * against a fixed list, ignoring case. namesDevice splits a name at "/" and tests every element,
 * the empty ones included.
 */
#include "platform/windows/device_names.h"

#include <algorithm>
#include <array>

namespace platform::windows {

namespace {

constexpr std::array<std::string_view, 24> kDevices = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",   "com5",    "com6", "com7", "com8",
    "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9", "conin$", "conout$",
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Lowercasing covers ASCII A to Z only; every other byte, UTF-8 included, compares
               // unchanged.
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::string_view withoutTrailing(std::string_view text, std::string_view bytes)
{
    const std::size_t end = text.find_last_not_of(bytes);
    // Text made only of trimmed bytes, such as "...", becomes empty, which matches no device.
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

} // namespace

bool isDeviceName(std::string_view element)
{
    // The system ignores trailing dots and blanks, and the extension: "nul.txt"
    // and "CON . " are the devices themselves.
    std::string_view base = withoutTrailing(element, ". ");
    // Traces: "CON . " trims to "CON"; "nul.txt" cuts to "nul"; "com1 .txt" cuts to "com1 " and
    // trims to "com1".
    base = withoutTrailing(base.substr(0, base.find('.')), " ");
    return std::any_of(kDevices.begin(), kDevices.end(),
                       [base](std::string_view device) { return equalsIgnoringCase(base, device); });
}

bool namesDevice(std::string_view name)
{
    std::size_t start = 0;
    // Running i up to size() makes the text after the last "/" an element too. "a/nul" tests "a",
    // then "nul".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (isDeviceName(name.substr(start, i - start))) {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}

} // namespace platform::windows
