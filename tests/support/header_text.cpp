/*
 * Turns header maps and reply heads into text that tests compare whole. describe flattens a map,
 * headerValue finds a field whatever its case, and withDateNormalised replaces every
 * server-written Date value with kAnyDate. A date counts only when parsing it with the server's
 * own date code and formatting it again gives back the same text.
 */
#include "support/header_text.h"

#include "http/core/date.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace testing_support {

namespace {

constexpr std::string_view kDateMark = "\r\nDate: ";

// Only the layout the server writes: the value read back and written again
// must come out the same.
bool isServerDate(std::string_view text)
{
    const std::optional<std::int64_t> seconds = http::parseHttpDate(text);
    // A date in another layout may still parse, but it formats differently, so it is kept and
    // fails the comparison.
    return seconds && http::httpDate(*seconds) == text;
}

} // namespace

std::string describe(const http::HeaderMap& header)
{
    std::string out;
    for (const auto& field : header) {
        if (!out.empty()) {
            out += ';';
        }
        out += field.name;
        out += '=';
        for (std::size_t i = 0; i < field.values.size(); ++i) {
            out += i == 0 ? "" : "|";
            out += field.values[i];
        }
    }
    return out;
}

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string headerValue(std::string_view head, std::string_view name)
{
    // Only the copy used for searching is lowered. Offsets match in both, so the value is cut from
    // `head` with its case intact.
    const std::string lower = lowerCase(head);
    const std::string key = "\r\n" + lowerCase(name) + ":";
    const std::size_t at = lower.find(key);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t start = at + key.size();
    while (start < head.size() && head[start] == ' ') {
        ++start;
    }
    return std::string(head.substr(start, head.find("\r\n", start) - start));
}

std::string withDateNormalised(std::string reply)
{
    // Searching resumes one byte past each mark, so every Date field is checked, not just the
    // first.
    for (std::size_t at = reply.find(kDateMark); at != std::string::npos; at = reply.find(kDateMark, at + 1)) {
        const std::size_t value = at + kDateMark.size();
        // substr stops at the end of the reply, so a value that is too short fails the check and
        // is left alone.
        if (isServerDate(std::string_view(reply).substr(value, http::kHttpDateLength))) {
            reply.replace(value, http::kHttpDateLength, kAnyDate);
        }
    }
    return reply;
}

} // namespace testing_support
