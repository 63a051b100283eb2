#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
/// which is the order a reply head is written in. Names and values live in
/// one text buffer, so a copy costs two allocations and lookups none.
class HeaderMap {
    struct Slot {
        std::uint32_t nameAt;
        std::uint32_t nameLength;
        std::uint32_t valueAt;
        std::uint32_t valueLength;
    };
    using SlotIterator = std::vector<Slot>::const_iterator;

public:
    /// The values stored under one name, as views into the map.
    class Values {
    public:
        class Iterator {
        public:
            Iterator(const HeaderMap* map, SlotIterator at) : map_(map), at_(at) {}
            std::string_view operator*() const { return map_->valueOf(*at_); }
            Iterator& operator++()
            {
                ++at_;
                return *this;
            }
            bool operator==(const Iterator& other) const { return at_ == other.at_; }

        private:
            const HeaderMap* map_;
            SlotIterator at_;
        };

        Values(const HeaderMap* map, SlotIterator first, SlotIterator last) : map_(map), first_(first), last_(last) {}
        Iterator begin() const { return {map_, first_}; }
        Iterator end() const { return {map_, last_}; }
        std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
        bool empty() const { return first_ == last_; }
        std::string_view operator[](std::size_t i) const { return map_->valueOf(first_[static_cast<std::ptrdiff_t>(i)]); }
        std::string_view front() const { return (*this)[0]; }

    private:
        const HeaderMap* map_;
        SlotIterator first_;
        SlotIterator last_;
    };

    /// One name with all its values.
    struct Field {
        std::string_view name;
        Values values;
    };

    /// Walks the fields in byte order of their names.
    class FieldIterator {
    public:
        FieldIterator(const HeaderMap* map, SlotIterator at) : map_(map), at_(at) {}
        Field operator*() const;
        FieldIterator& operator++();
        bool operator==(const FieldIterator& other) const { return at_ == other.at_; }

    private:
        SlotIterator nameEnd() const;

        const HeaderMap* map_;
        SlotIterator at_;
    };

    class Builder;

    /// Stores `value` as the only value under `name`.
    void set(std::string_view name, std::string_view value);
    /// Appends `value` to the values under `name`.
    void add(std::string_view name, std::string_view value);
    /// Removes `name` and all its values.
    void remove(std::string_view name);
    /// Replaces every field with those of `fields`, a copy that costs less
    /// than setting them one by one.
    void assign(const HeaderMap& fields);

    /// The first value under `name`, or the empty text.
    std::string_view get(std::string_view name) const;
    /// Whether `name` has an entry at all.
    bool has(std::string_view name) const;
    /// Every value under `name`; empty when there is none.
    Values values(std::string_view name) const;

    bool empty() const { return slots_.empty(); }
    FieldIterator begin() const { return {this, slots_.begin()}; }
    FieldIterator end() const { return {this, slots_.end()}; }

private:
    std::string_view nameOf(const Slot& slot) const { return {text_.data() + slot.nameAt, slot.nameLength}; }
    std::string_view valueOf(const Slot& slot) const { return {text_.data() + slot.valueAt, slot.valueLength}; }
    /// The slots stored under `name`, compared in canonical form.
    std::pair<SlotIterator, SlotIterator> range(std::string_view name) const;
    std::uint32_t append(std::string_view bytes);
    /// Stores a name not stored yet, with its first value, in its place.
    void insertName(std::string_view name, std::string_view value);
    /// The slot of a name not stored yet, its text and the value's appended;
    /// placing it is the caller's.
    Slot newSlot(std::string_view name, std::string_view value);
    /// Whether `bytes` lie in this map's own text.
    bool aliases(std::string_view bytes) const;
    /// The values of one name share its text; an empty name shares an
    /// offset with the name stored after it, but not its length.
    static bool sameName(const Slot& a, const Slot& b) { return a.nameAt == b.nameAt && a.nameLength == b.nameLength; }

    /// Room that a typical request or reply needs, taken at the first add.
    static constexpr std::size_t kTypicalText = 512;
    static constexpr std::size_t kTypicalFields = 12;

    std::string text_;
    std::vector<Slot> slots_; ///< sorted by name; a name's values in the order added
};

/// Collects fields in the order they come and sorts them once at the end:
/// a request head may hold many thousands, which one sorted insertion after
/// another would make quadratic.
class HeaderMap::Builder {
public:
    /// Appends `value` to the values under `name`; `name` and `value` must
    /// not point into the builder.
    void add(std::string_view name, std::string_view value);
    /// The map, each name's values in the order added.
    HeaderMap finish() &&;

private:
    HeaderMap map_;
};

} // namespace http
