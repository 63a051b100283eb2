#pragma once

#include "http/core/header.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace http {

/// Where the next line of `input` ends: the line without its line end, and
/// the count of bytes it takes up with its line end. A line ends at a line
/// feed; a carriage return right before it is dropped with it.
struct LineSplit {
    bool complete = false; ///< false: no line feed in `input` yet
    std::string_view line;
    std::size_t length = 0;
};
LineSplit splitLine(std::string_view input);

/// Collects the fields of a header block, fed one line at a time (without
/// line ends). A line that begins with a blank or tab continues the field
/// before it, so a field is stored only when the next line shows it ended.
class FieldBlock {
public:
    enum class Result { More, Done, Malformed };

    Result addLine(std::string_view line);

    /// The fields collected; once, after Done.
    HeaderMap takeFields() { return std::move(fields_).finish(); }

private:
    void storePending();

    HeaderMap::Builder fields_;
    std::string pending_;
    bool hasPending_ = false;
};

} // namespace http
