#include "files/core/file_path.h"

#include <algorithm>
#include <vector>

namespace files {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The byte length of the UTF-8 character that `path` begins with; an
// invalid byte counts as a character of its own.
std::size_t firstCharacterLength(std::string_view path)
{
    const auto lead = static_cast<unsigned char>(path.front());
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > path.size()) {
        return 1;
    }
    const bool continued = std::all_of(path.begin() + 1, path.begin() + static_cast<std::ptrdiff_t>(length),
                                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
    return continued ? length : 1;
}

/// Calls `visit` with each element between separators, empty ones
/// included, until it returns false.
template <typename Visit>
void forEachElement(std::string_view path, Visit visit)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i])) {
            if (!visit(path.substr(start, i - start))) {
                return;
            }
            start = i + 1;
        }
    }
}

} // namespace

bool hasParentStep(std::string_view path)
{
    bool found = false;
    forEachElement(path, [&found](std::string_view element) {
        found = element == "..";
        return !found;
    });
    return found;
}

bool isRooted(std::string_view path) { return !path.empty() && isSeparator(path.front()); }

bool beginsWithDriveName(std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    const std::size_t first = firstCharacterLength(path);
    return first < path.size() && path[first] == ':';
}

bool isConfined(std::string_view path)
{
    // Leading "." and empty elements are cleaned away before a name is
    // opened, so a drive name behind them would lead the name.
    std::size_t start = 0;
    std::size_t end = path.find_first_of("/\\");
    while (end != std::string_view::npos && (end == start || path.substr(start, end - start) == ".")) {
        start = end + 1;
        end = path.find_first_of("/\\", start);
    }
    return !isRooted(path) && !beginsWithDriveName(path.substr(start)) && !hasParentStep(path);
}

PathSplit splitLastElement(std::string_view path)
{
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos) {
        return {{}, path};
    }
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

std::string nameToOpen(std::string_view filePath)
{
    const PathSplit split = splitLastElement(filePath);
    std::vector<std::string_view> kept;
    forEachElement(split.directory, [&kept](std::string_view element) {
        if (element == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
        } else if (!element.empty() && element != ".") {
            kept.push_back(element);
        }
        return true;
    });
    // The last element is cleaned on its own first: ".." there climbs
    // nowhere rather than taking its directory away.
    if (!split.last.empty() && split.last != "." && split.last != "..") {
        kept.push_back(split.last);
    }
    if (kept.empty()) {
        return ".";
    }
    std::string name(kept.front());
    for (std::size_t i = 1; i < kept.size(); ++i) {
        name += '/';
        name += kept[i];
    }
    return name;
}

} // namespace files
