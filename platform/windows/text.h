#pragma once

// UTF-8 and UTF-16 for the system's wide-character interface.

#include <string>
#include <string_view>

namespace platform::windows {

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

/// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::wstring toUtf16(std::string_view text);

/// A "/"-separated name as the system's file interface wants it.
std::wstring toSystemPath(std::string_view name);

} // namespace platform::windows
