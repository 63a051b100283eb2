#pragma once

#include "http/header.h"

#include <string>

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

} // namespace testing_support
