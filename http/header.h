#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace http {

/// True for the token characters of a header field name.
bool isTokenChar(unsigned char c);

/// True when `s` is non-empty and made of token characters only.
bool isToken(std::string_view s);

/// True for the bytes a "Host" value may hold.
bool isHostChar(unsigned char c);

/// The canonical form of a header name: first letter and each letter after
/// "-" upper case, other letters lower case. A name holding any non-token
/// byte is returned unchanged.
std::string canonicalHeaderName(std::string_view name);

/// True when `value` holds `token` (ASCII case-insensitive), bounded by the
/// ends of the value, blanks, commas or tabs.
bool hasToken(std::string_view value, std::string_view token);

/// Header fields keyed by canonical name, each with its values in the order
/// they were added. Iteration runs in ascending byte order of the names,
/// which is the order a reply head is written in.
class HeaderMap {
public:
    struct Field {
        std::string name;
        std::vector<std::string> values;
    };

    /// Stores `value` as the only value under `name`.
    void set(std::string_view name, std::string value);
    /// Appends `value` to the values under `name`.
    void add(std::string_view name, std::string value);
    /// Removes `name` and all its values.
    void remove(std::string_view name);

    /// The first value under `name`, or the empty text.
    std::string_view get(std::string_view name) const;
    /// Whether `name` has an entry at all.
    bool has(std::string_view name) const;
    /// Every value under `name`; empty when there is none.
    const std::vector<std::string>& values(std::string_view name) const;

    /// Appends `value` under a name that is already canonical; the parsers
    /// use it to keep the name exactly as their rules produced it.
    void addCanonical(std::string name, std::string value);

    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }

private:
    std::vector<Field>::iterator find(std::string_view canonicalName);
    std::vector<Field>::const_iterator find(std::string_view canonicalName) const;
    std::vector<std::string>& slot(std::string name);

    std::vector<Field> fields_; // sorted by name
};

} // namespace http
