#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace files {

// The replies that end a file request before any of the entry's content:
// redirects and one-line error replies.

/// A 301 to `location`, relative to the request's own URL.
struct Redirect {
    std::string location;

    bool operator==(const Redirect&) const = default;
};

/// An error reply: `message` as its one line, under `status`.
struct ErrorReply {
    int status = 0;
    std::string_view message;

    bool operator==(const ErrorReply&) const = default;
};

using EarlyReply = std::variant<Redirect, ErrorReply>;

/// The reply owed before the entry is opened: the refusal of a request
/// path that steps to a parent, or the redirect of an index page's URL to
/// its directory, keeping the raw query. Nullopt when the entry is to be
/// opened.
std::optional<EarlyReply> replyBeforeOpening(std::string_view requestPath, std::string_view rawQuery);

/// The error reply for an entry that cannot be opened or described.
ErrorReply replyToFileError(platform::FileError error);

/// The redirect of a directory's URL without its trailing "/" to the URL
/// with it, keeping the raw query; nullopt when the entry needs none.
std::optional<Redirect> directoryRedirect(const platform::FileInfo& entry, std::string_view requestPath,
                                          std::string_view rawQuery);

} // namespace files
