#pragma once

#include <string>
#include <string_view>

namespace files {

// File paths taken from URLs: "/" and the backslash both separate their
// elements on every system, so a request means the same thing everywhere.

/// Whether an element of `path` is "..".
bool hasParentStep(std::string_view path);

/// Whether `path` begins with a separator (a rooted path or a network share).
bool isRooted(std::string_view path);

/// Whether `path` begins with a drive name: one character, then ":".
bool beginsWithDriveName(std::string_view path);

/// Whether `path` stays inside the tree it is relative to: not rooted, no
/// drive name at its start (leading "." and empty elements aside), no ".."
/// element.
bool isConfined(std::string_view path);

/// Where the last separator of `path` falls: the directory part keeps it,
/// the last element holds none.
struct PathSplit {
    std::string_view directory;
    std::string_view last;
};
PathSplit splitLastElement(std::string_view path);

/// The name under which `filePath` is opened, relative to the working
/// directory: "/"-separated, without empty or "." elements and without a
/// trailing separator; "." for the directory itself.
std::string nameToOpen(std::string_view filePath);

} // namespace files
