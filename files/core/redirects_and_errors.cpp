#include "files/core/redirects_and_errors.h"

#include "files/core/file_path.h"
#include "http/core/not_found.h"

namespace files {

namespace {

/// A redirect to `target`, the query sent along when there is one.
Redirect redirectKeepingQuery(std::string target, std::string_view rawQuery)
{
    if (!rawQuery.empty()) {
        target += '?';
        target += rawQuery;
    }
    return Redirect{std::move(target)};
}

} // namespace

std::optional<EarlyReply> replyBeforeOpening(std::string_view requestPath, std::string_view rawQuery)
{
    // The whole request path counts, the mount prefix included.
    if (hasParentStep(requestPath)) {
        return ErrorReply{400, "invalid URL path"};
    }
    // The page is served at its directory's URL, never at its own.
    if (requestPath.ends_with("/index.html")) {
        return redirectKeepingQuery("./", rawQuery);
    }
    return std::nullopt;
}

ErrorReply replyToFileError(platform::FileError error)
{
    switch (error) {
    case platform::FileError::NotFound:
        return {404, http::kNotFoundMessage};
    case platform::FileError::PermissionDenied:
        return {403, "403 Forbidden"};
    default:
        return {500, "500 Internal Server Error"};
    }
}

std::optional<Redirect> directoryRedirect(const platform::FileInfo& entry, std::string_view requestPath,
                                          std::string_view rawQuery)
{
    if (!entry.isDirectory || requestPath.ends_with('/')) {
        return std::nullopt;
    }
    // Relative to the URL it answers, so only the last element is named;
    // a backslash is no separator of URLs and stays part of it.
    const std::string_view lastElement = requestPath.substr(requestPath.rfind('/') + 1);
    return redirectKeepingQuery(std::string(lastElement) + "/", rawQuery);
}

} // namespace files
