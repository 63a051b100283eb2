// The file a request path leads to must lie inside the published tree.
// Input: a request path (decoded), as the server's handler turns it into a
// file path for the mount name "site".

#include "check.h"

#include "files/core/file_path.h"
#include "http/core/url_path.h"

namespace {

using fuzz::check;

constexpr std::string_view kMountPrefix = "/site/";

void checkElements(std::string_view name)
{
    if (name == ".") {
        return; // the directory itself
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view element = name.substr(start, end - start);
        check(!element.empty(), "a name to open holds no empty element");
        check(element != "." && element != "..", "a name to open holds no . or .. element");
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

void checkConfinement(std::string_view requestPath)
{
    std::string filePath(requestPath);
    if (const std::size_t at = filePath.find(kMountPrefix); at != std::string::npos) {
        filePath.erase(at, kMountPrefix.size());
    }
    if (!files::isConfined(filePath) || filePath.empty()) {
        return;
    }
    check(!files::hasParentStep(filePath), "a confined path holds no .. element");
    const std::string name = files::nameToOpen(filePath);
    check(!files::isRooted(name), "a confined path opens a name that is not rooted");
    check(!files::beginsWithDriveName(name), "a confined path opens a name without a drive");
    check(!files::hasParentStep(name), "a confined path opens a name without a .. element");
    checkElements(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view path = fuzz::asText(data, size);
    checkConfinement(path);
    // The router redirects any other path to this form before the handler sees it.
    checkConfinement(http::cleanRequestPath(path));
    return 0;
}
