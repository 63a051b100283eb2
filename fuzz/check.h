#pragma once

#include "http/core/header.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fuzz {

/// Stops the run when a promise is broken; libFuzzer keeps the input.
inline void check(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        __builtin_trap();
    }
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

inline bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

/// Every name with every value, in the map's order, so that two maps
/// compare as one text. Lengths go first: names and values may hold any byte.
inline std::string describe(const http::HeaderMap& map)
{
    std::string out;
    const auto put = [&out](std::string_view text) { out.append(std::to_string(text.size())).append(":").append(text); };
    for (const auto& field : map) {
        for (const std::string_view value : field.values) {
            put(field.name);
            put(value);
        }
    }
    return out;
}

} // namespace fuzz
