/*
 * Percent-encodes parts of a URL against a set of bytes kept for each part, and replaces the
 * characters special to HTML with entities; each function builds a new string in one pass over its
 * input.
 */
#include "http/core/escape.h"

#include "http/core/byte_set.h"


namespace http {

namespace {

// Only the path keeps "/" and "@", and the user set keeps neither of them nor ":", so these bytes
// are escaped in a user name or password.
constexpr ByteSet kPathKeep = alphanumericsAnd("-._~$&+,/:;=@");
constexpr ByteSet kHostKeep = alphanumericsAnd("-._~!$&'()*+,;=:[]<>\"");
constexpr ByteSet kUserKeep = alphanumericsAnd("-._~$&+,;=");

std::string escapeBytes(std::string_view text, const ByteSet& keep)
{
    // Upper-case digits indexed by each half of the byte: a blank, 0x20, becomes "%20", and 0xE9
    // becomes "%E9".
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    // Enough when nothing is escaped; each escaped byte adds two more characters.
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep[byte]) {
            out += c;
            continue;
        }
        out += '%';
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
    return out;
}

std::string_view htmlEntity(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    // Numeric forms, because older HTML knows no named entity for "'".
    case '"':
        return "&#34;";
    case '\'':
        return "&#39;";
    default:
        // An empty view marks a character that is copied unchanged.
        return {};
    }
}

} // namespace

std::string escapePath(std::string_view path) { return escapeBytes(path, kPathKeep); }

std::string escapeHost(std::string_view host) { return escapeBytes(host, kHostKeep); }

std::string escapeUser(std::string_view user) { return escapeBytes(user, kUserKeep); }

std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const std::string_view entity = htmlEntity(c);
        if (entity.empty()) {
            out += c;
        } else {
            out += entity;
        }
    }
    return out;
}

} // namespace http
