#include "http/core/url_path.h"

#include "http/core/ascii.h"
#include "http/core/escape.h"

#include <cstddef>
#include <vector>

namespace http {

namespace {

bool startsWithSlash(std::string_view s) { return !s.empty() && s.front() == '/'; }
bool endsWithSlash(std::string_view s) { return !s.empty() && s.back() == '/'; }

/// Applies one segment of a path to the segments kept so far.
void applySegment(std::vector<std::string_view>& kept, std::string_view segment, bool rooted)
{
    if (segment.empty() || segment == ".") {
        return;
    }
    if (segment != "..") {
        kept.push_back(segment);
        return;
    }
    if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        return;
    }
    // A rooted path has nothing above its root to climb to; a relative one
    // must keep the step, since it leaves the place it is relative to.
    if (!rooted) {
        kept.push_back(segment);
    }
}

std::string joinSegments(const std::vector<std::string_view>& kept, bool rooted)
{
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += kept[i];
    }
    return out.empty() ? "." : out;
}

/// Lexical cleaning drops a trailing "/", but for a URL it tells a directory
/// from a file, so it is put back when the original had one.
std::string withTrailingSlashOf(std::string_view original, std::string cleaned)
{
    if (endsWithSlash(original) && !endsWithSlash(cleaned)) {
        cleaned += '/';
    }
    return cleaned;
}

std::string userInfoAndHost(const Url& url)
{
    std::string out;
    if (url.hasUser) {
        out += escapeUser(url.user);
        if (url.hasPassword) {
            out += ':';
            out += escapeUser(url.password);
        }
        out += '@';
    }
    out += escapeHost(url.host);
    return out;
}

bool isSchemeChar(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.'; }

bool hasScheme(std::string_view ref)
{
    if (ref.empty() || !isAsciiLetter(ref.front())) {
        return false;
    }
    for (char c : ref.substr(1)) {
        if (c == ':') {
            return true;
        }
        if (!isSchemeChar(c)) {
            return false;
        }
    }
    return false;
}

/// For a reference without a scheme: true when it begins with "//" and an
/// authority whose host, after any user information, is not empty.
bool hasHost(std::string_view ref)
{
    if (!ref.starts_with("//")) {
        return false;
    }
    std::string_view authority = ref.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    return !authority.empty();
}

std::string_view directoryOf(std::string_view requestPath)
{
    if (requestPath.empty()) {
        return "/";
    }
    const std::size_t slash = requestPath.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : requestPath.substr(0, slash + 1);
}

} // namespace

std::string cleanLexically(std::string_view path)
{
    const bool rooted = startsWithSlash(path);
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        applySegment(kept, path.substr(start, end - start), rooted);
        start = end + 1;
    }
    return joinSegments(kept, rooted);
}

std::string cleanRequestPath(std::string_view path)
{
    std::string rooted;
    if (!startsWithSlash(path)) {
        rooted.push_back('/');
    }
    rooted.append(path);
    return withTrailingSlashOf(rooted, cleanLexically(rooted));
}

bool isCleanRequestPath(std::string_view path)
{
    if (!startsWithSlash(path)) {
        return false;
    }
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view segment = path.substr(start, end - start);
        if (end == std::string_view::npos) {
            return segment != "." && segment != "..";
        }
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
}

std::string cleaningTarget(const Url& url, std::string_view cleanPath)
{
    std::string out;
    if (url.hasOpaque) {
        // There was no path to clean: the target is sent back as the client
        // wrote it, which keeps the redirect pointing where it was asked.
        out = url.scheme + ":" + url.opaque;
    } else {
        if (!url.scheme.empty()) {
            out = url.scheme + "://" + userInfoAndHost(url);
        }
        // The path was decoded on arrival, so it is escaped afresh rather
        // than repeating the client's own escapes.
        out += escapePath(cleanPath);
    }
    if (url.hasQuery) {
        out += '?';
        out += url.rawQuery;
    }
    return out;
}

std::string redirectLocation(std::string_view target, std::string_view requestPath)
{
    if (hasScheme(target) || hasHost(target)) {
        return std::string(target);
    }
    const std::string resolved =
        startsWithSlash(target) ? std::string(target) : std::string(directoryOf(requestPath)) + std::string(target);
    const std::string_view whole = resolved;
    const std::size_t question = whole.find('?');
    const std::string_view pathPart = whole.substr(0, question);
    const std::string_view queryPart = question == std::string_view::npos ? std::string_view{} : whole.substr(question);
    return withTrailingSlashOf(pathPart, cleanLexically(pathPart)) + std::string(queryPart);
}

std::string redirectNote(std::string_view location)
{
    return "<a href=\"" + escapeHtml(location) + "\">Moved Permanently</a>.\n\n";
}

} // namespace http
