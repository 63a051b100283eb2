#include "http/core/field_block.h"

#include "http/core/ascii.h"

namespace http {

LineSplit splitLine(std::string_view input)
{
    const std::size_t lf = input.find('\n');
    if (lf == std::string_view::npos) {
        return {};
    }
    std::string_view line = input.substr(0, lf);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return {true, line, lf + 1};
}

FieldBlock::Result FieldBlock::addLine(std::string_view line)
{
    const std::string_view trimmed = trim(line, kBlanksAndTabs);
    const bool continues = line.starts_with(' ') || line.starts_with('\t');
    if (hasPending_ && continues) {
        pending_ += ' ';
        pending_ += trimmed;
        return Result::More;
    }
    storePending();
    if (line.empty()) {
        return Result::Done;
    }
    if (trimmed.find(':') == std::string_view::npos) {
        return Result::Malformed;
    }
    pending_.assign(trimmed);
    hasPending_ = true;
    return Result::More;
}

void FieldBlock::storePending()
{
    if (!hasPending_) {
        return;
    }
    hasPending_ = false;
    const std::string_view field = pending_;
    const std::size_t colon = field.find(':');
    // White space before the colon stays in the name and makes it invalid:
    // readers that drop it and readers that do not would disagree on which
    // field this is.
    if (colon == 0) {
        return; // an empty name is ignored, as lenient clients expect
    }
    fields_.add(field.substr(0, colon), trimFront(field.substr(colon + 1), kBlanksAndTabs));
}

} // namespace http
