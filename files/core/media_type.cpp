#include "files/core/media_type.h"

#include "http/core/ascii.h"

#include <array>
#include <utility>

namespace files {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kMediaTypes{{
    {"js", "application/javascript"},
    {"css", "text/css"},
    {"gif", "image/gif"},
    {"jpe", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"swf", "application/x-shockwave-flash"},
    {"xml", "text/xml"},
    {"html", "text/html"},
}};

constexpr std::string_view kPlainText = "text/plain";

// Of all characters outside A to Z, only these two lower-case into ASCII;
// every other one stays outside ASCII and so can never match a key.
constexpr std::string_view kCapitalIWithDot = "\xC4\xB0"; // U+0130, lower case i
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";  // U+212A, lower case k

} // namespace

std::string extensionOf(std::string_view filePath)
{
    const std::size_t dot = filePath.rfind('.');
    std::string_view extension = dot == std::string_view::npos ? filePath : filePath.substr(dot + 1);
    std::string lower;
    lower.reserve(extension.size());
    while (!extension.empty()) {
        if (extension.starts_with(kCapitalIWithDot)) {
            lower += 'i';
            extension.remove_prefix(kCapitalIWithDot.size());
        } else if (extension.starts_with(kKelvinSign)) {
            lower += 'k';
            extension.remove_prefix(kKelvinSign.size());
        } else {
            lower += http::toLowerAscii(extension.front());
            extension.remove_prefix(1);
        }
    }
    return lower;
}

std::string_view mediaTypeFor(std::string_view filePath)
{
    const std::string extension = extensionOf(filePath);
    for (const auto& [key, type] : kMediaTypes) {
        if (extension == key) {
            return type;
        }
    }
    return kPlainText;
}

} // namespace files
