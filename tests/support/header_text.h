#pragma once

#include "http/core/header.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace testing_support {

/// "Name=v1|v2;Other=v" in the map's own order, so a whole map compares in
/// one expectation.
inline std::string describe(const http::HeaderMap& header)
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

inline std::string lowerCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

/// The value of the first field named `name` (any case) in a reply head,
/// without the blanks before it.
inline std::string headerValue(std::string_view head, std::string_view name)
{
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

} // namespace testing_support
