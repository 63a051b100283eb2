#include "http/core/target.h"

#include "http/core/ascii.h"
#include "http/core/byte_set.h"

#include <algorithm>
#include <utility>

namespace http {

namespace {

/// Nullopt when a "%" is not followed by two hexadecimal digits. A "+" is
/// left alone: only form-encoded queries give it a meaning.
std::optional<std::string> percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A "%" needs two bytes after it: for "%4" at the end, i is 0 and the size is 2, so the
        // text is refused.
        if (i + 2 >= s.size()) {
            return std::nullopt;
        }
        const int high = hexDigitValue(s[i + 1]);
        const int low = hexDigitValue(s[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "%2F", high is 2 and low is 15, which gives 47, the byte "/"; the loop then steps
        // over both digits.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

/// Besides the usual host bytes this lets through what sloppy clients put in
/// host names, and every non-ASCII byte for internationalised names.
constexpr ByteSet kHostNameBytes = alphanumericsAnd("-._~!$&'()*+,;=:[]<>\"%");

bool mayStandInHost(unsigned char c) { return c >= 0x80 || kHostNameBytes[c]; }

struct SchemeSplit {
    bool ok = true;
    std::string_view scheme; ///< empty when the target has none
    std::string_view rest;
};

SchemeSplit splitScheme(std::string_view target)
{
    // A scheme must begin with a letter. A digit, "+", "-" or "." in front, or any other byte
    // before a ":", means there is no scheme, so "/a:b" stays a plain path. A ":" as the very
    // first byte is refused.
    for (std::size_t i = 0; i < target.size(); ++i) {
        const char c = target[i];
        if (isAsciiLetter(c)) {
            continue;
        }
        if (isAsciiDigit(c) || c == '+' || c == '-' || c == '.') {
            if (i == 0) {
                return {true, {}, target};
            }
            continue;
        }
        if (c == ':') {
            if (i == 0) {
                return {false, {}, {}};
            }
            return {true, target.substr(0, i), target.substr(i + 1)};
        }
        return {true, {}, target};
    }
    return {true, {}, target};
}

/// An empty text, or ":" followed by nothing but digits.
bool isOptionalPort(std::string_view colonPort)
{
    if (colonPort.empty()) {
        return true;
    }
    return colonPort.front() == ':'
        && std::all_of(colonPort.begin() + 1, colonPort.end(), isAsciiDigit);
}

std::optional<std::string> parseHost(std::string_view host)
{
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.rfind(']');
        // The port check starts after the last "]", so the colons inside "[::1]:80" are not taken
        // for the port separator.
        if (close == std::string_view::npos || !isOptionalPort(host.substr(close + 1))) {
            return std::nullopt;
        }
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        // The text from the last ":" on must be a port: "example.com:8080" passes and "a:b" fails.
        // The port stays part of the returned host.
        if (!isOptionalPort(host.substr(colon))) {
            return std::nullopt;
        }
    }
    if (!std::all_of(host.begin(), host.end(), [](char c) { return mayStandInHost(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return percentDecode(host);
}

bool parseUserInfo(std::string_view userInfo, Url& url)
{
    // Only the first ":" separates user from password, so the password may itself hold ":".
    const std::size_t colon = userInfo.find(':');
    auto user = percentDecode(userInfo.substr(0, colon));
    if (!user) {
        return false;
    }
    url.hasUser = true;
    url.user = std::move(*user);
    if (colon == std::string_view::npos) {
        return true;
    }
    auto password = percentDecode(userInfo.substr(colon + 1));
    if (!password) {
        return false;
    }
    url.hasPassword = true;
    url.password = std::move(*password);
    return true;
}

bool parseAuthority(std::string_view authority, Url& url)
{
    // The last "@" wins: a password may hold an unescaped "@", a host never.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        if (!parseUserInfo(authority.substr(0, at), url)) {
            return false;
        }
        authority.remove_prefix(at + 1);
    }
    auto host = parseHost(authority);
    if (!host) {
        return false;
    }
    url.host = std::move(*host);
    return true;
}

bool setPath(std::string_view rest, Url& url)
{
    auto path = percentDecode(rest);
    if (!path) {
        return false;
    }
    url.path = std::move(*path);
    return true;
}

std::optional<Url> parseTargetText(std::string_view target)
{
    if (target.empty()) {
        return std::nullopt;
    }
    Url url;
    if (target == "*") {
        url.path = "*";
        return url;
    }
    const SchemeSplit split = splitScheme(target);
    if (!split.ok) {
        return std::nullopt;
    }
    url.scheme = lowerAscii(split.scheme);
    std::string_view rest = split.rest;

    // Cutting at the first "?" also covers a lone trailing "?": the query is
    // then empty but still marked present.
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.rawQuery = std::string(rest.substr(question + 1));
        url.hasQuery = true;
        rest = rest.substr(0, question);
    }

    // Without a leading "/", a target with no scheme such as "index.html" is refused. A target
    // with a scheme keeps its rest undecoded as opaque text, so "mailto:x" gives the opaque text
    // "x".
    if (rest.empty() || rest.front() != '/') {
        if (url.scheme.empty()) {
            return std::nullopt;
        }
        url.opaque = std::string(rest);
        url.hasOpaque = true;
        return url;
    }
    // Only an absolute-form target has an authority; "//x" alone is a path.
    if (!url.scheme.empty() && rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url)) {
            return std::nullopt;
        }
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    if (!setPath(rest, url)) {
        return std::nullopt;
    }
    return url;
}

} // namespace

std::optional<Url> parseTarget(std::string_view method, std::string_view target)
{
    if (method == "CONNECT" && !target.starts_with('/')) {
        auto url = parseTargetText("http://" + std::string(target));
        if (url) {
            url->scheme.clear();
        }
        return url;
    }
    return parseTargetText(target);
}

} // namespace http
