#pragma once

#include <string>
#include <string_view>

namespace files {

/// The extension of a file path: the text after its last ".", or the whole
/// path when it has none, in lower case.
std::string extensionOf(std::string_view filePath);

/// The media type a file is sent with, chosen by its extension.
std::string_view mediaTypeFor(std::string_view filePath);

} // namespace files
