/*
 * Provides helpers for header names and values, and a HeaderMap that keeps its fields in a vector
 * sorted by canonical name. Each write goes through slot, which finds the name by binary search
 * and inserts a new field at its sorted place, so begin and end iterate in ascending byte order.
 * set, add and remove canonicalise the name on the way in, and lookups skip that step when the
 * name is already canonical. addCanonical stores its name exactly as given, so its caller must
 * pass a canonical one or later lookups will miss it.
 */
#include "http/header.h"

#include "http/byte_set.h"

#include <algorithm>

namespace http {

namespace {

constexpr ByteSet kTokenChars = alphanumericsAnd("!#$%&'*+-.^_`|~");
constexpr ByteSet kHostChars = alphanumericsAnd("!$%&'()*+,-.:;=[]_~");

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return toLowerAscii(x) == toLowerAscii(y); });
}

bool isTokenBoundary(char c) { return c == ' ' || c == ',' || c == '\t'; }

bool isCanonical(std::string_view name)
{
    bool upperNext = true;
    for (char c : name) {
        if (!isTokenChar(static_cast<unsigned char>(c))) {
            // canonicalHeaderName never rewrites a name that holds a non-token byte, so such a
            // name counts as canonical and is looked up as sent.
            return true; // left as sent
        }
        if (c != (upperNext ? toUpperAscii(c) : toLowerAscii(c))) {
            return false;
        }
        upperNext = c == '-';
    }
    return true;
}

// values returns this empty list by reference when a name is missing.
const std::vector<std::string> kNoValues;

} // namespace

bool isTokenChar(unsigned char c) { return kTokenChars[c]; }

bool isToken(std::string_view s)
{
    return !s.empty()
        && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

bool isHostChar(unsigned char c) { return kHostChars[c]; }

std::string canonicalHeaderName(std::string_view name)
{
    std::string out(name);
    if (!std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); })) {
        return out;
    }
    // Each letter at the start or after "-" is raised and every other letter lowered:
    // "content-type" becomes "Content-Type".
    bool upperNext = true;
    for (char& c : out) {
        c = upperNext ? toUpperAscii(c) : toLowerAscii(c);
        upperNext = c == '-';
    }
    return out;
}

bool hasToken(std::string_view value, std::string_view token)
{
    if (token.empty() || value.size() < token.size()) {
        return false;
    }
    // In "keep-alive, Upgrade", the token "upgrade" matches at offset 12, after a blank and at the
    // end of the value, so it counts. In "upgraded" the end check fails and the search moves on.
    for (std::size_t at = 0; at + token.size() <= value.size(); ++at) {
        if (!equalsIgnoringAsciiCase(value.substr(at, token.size()), token)) {
            continue;
        }
        const std::size_t after = at + token.size();
        const bool startsClean = at == 0 || isTokenBoundary(value[at - 1]);
        const bool endsClean = after == value.size() || isTokenBoundary(value[after]);
        if (startsClean && endsClean) {
            return true;
        }
    }
    return false;
}

std::vector<HeaderMap::Field>::iterator HeaderMap::find(std::string_view canonicalName)
{
    // std::string compares byte by byte, the same order slot inserts by. A name passed in
    // non-canonical form finds nothing here.
    auto it = std::lower_bound(fields_.begin(), fields_.end(), canonicalName,
                               [](const Field& f, std::string_view n) { return f.name < n; });
    return (it != fields_.end() && it->name == canonicalName) ? it : fields_.end();
}

std::vector<HeaderMap::Field>::const_iterator HeaderMap::find(std::string_view canonicalName) const
{
    return const_cast<HeaderMap*>(this)->find(canonicalName);
}

std::vector<std::string>& HeaderMap::slot(std::string name)
{
    auto it = std::lower_bound(fields_.begin(), fields_.end(), name,
                               [](const Field& f, const std::string& n) { return f.name < n; });
    if (it == fields_.end() || it->name != name) {
        // Inserting at the lower bound keeps fields_ sorted. The later fields shift, so iterators
        // and views taken before the insertion may no longer be valid.
        it = fields_.insert(it, Field{std::move(name), {}});
    }
    return it->values;
}

void HeaderMap::set(std::string_view name, std::string value)
{
    auto& values = slot(canonicalHeaderName(name));
    values.clear();
    values.push_back(std::move(value));
}

void HeaderMap::add(std::string_view name, std::string value) { slot(canonicalHeaderName(name)).push_back(std::move(value)); }

void HeaderMap::addCanonical(std::string name, std::string value) { slot(std::move(name)).push_back(std::move(value)); }

void HeaderMap::remove(std::string_view name)
{
    const std::string canonical = canonicalHeaderName(name);
    auto it = find(canonical);
    if (it != fields_.end()) {
        fields_.erase(it);
    }
}

std::string_view HeaderMap::get(std::string_view name) const
{
    const auto& list = values(name);
    // The view points into the stored value, so any later write to the map may leave it dangling.
    return list.empty() ? std::string_view{} : std::string_view{list.front()};
}

bool HeaderMap::has(std::string_view name) const
{
    // Skipping canonicalHeaderName for a name that is already canonical saves building a copy on
    // the common lookup.
    if (isCanonical(name)) {
        return find(name) != fields_.end();
    }
    return find(canonicalHeaderName(name)) != fields_.end();
}

const std::vector<std::string>& HeaderMap::values(std::string_view name) const
{
    auto it = isCanonical(name) ? find(name) : find(canonicalHeaderName(name));
    return it == fields_.end() ? kNoValues : it->values;
}

} // namespace http
