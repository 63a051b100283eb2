#include "http/core/field_block.h"

namespace http {

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanksAndTabs(std::string_view s)
{
    while (!s.empty() && isBlankOrTab(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlankOrTab(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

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
    if (hasPending_ && !line.empty() && isBlankOrTab(line.front())) {
        pending_ += ' ';
        pending_ += trimBlanksAndTabs(line);
        return Result::More;
    }
    storePending();
    if (line.empty()) {
        return Result::Done;
    }
    const std::string_view trimmed = trimBlanksAndTabs(line);
    if (trimmed.find(':') == std::string_view::npos) {
        malformed_ = std::string(trimmed);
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
    std::size_t nameEnd = colon;
    // Blanks before the colon are dropped; a tab there stays and makes the
    // name invalid later.
    while (nameEnd > 0 && field[nameEnd - 1] == ' ') {
        --nameEnd;
    }
    if (nameEnd == 0) {
        return; // an empty name is ignored, as lenient clients expect
    }
    std::string_view value = field.substr(colon + 1);
    while (!value.empty() && isBlankOrTab(value.front())) {
        value.remove_prefix(1);
    }
    fields_.add(field.substr(0, nameEnd), value);
}

} // namespace http
