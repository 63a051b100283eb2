#include "http/core/header.h"

#include "http/core/ascii.h"
#include "http/core/byte_set.h"

#include <algorithm>

namespace http {

namespace {

constexpr ByteSet kTokenChars = alphanumericsAnd("!#$%&'*+-.^_`|~");
constexpr ByteSet kHostChars = alphanumericsAnd("!$%&'()*+,-.:;=[]_~");

bool isTokenBoundary(char c) { return c == ' ' || c == ',' || c == '\t'; }

bool allTokenChars(std::string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

void appendCanonical(std::string& out, std::string_view name)
{
    if (!allTokenChars(name)) {
        // A name with any other byte stays exactly as it came.
        out.append(name);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + name.size());
    char* to = out.data() + at;
    bool upperNext = true;
    for (const char c : name) {
        *to++ = upperNext ? toUpperAscii(c) : toLowerAscii(c);
        upperNext = c == '-';
    }
}

/// Whether a stored canonical name is the one `name` stands for: for a
/// token name that is equality but for letter case, for any other name
/// exact equality.
bool namesMatch(std::string_view stored, std::string_view name)
{
    return stored.size() == name.size()
        && (stored == name || (allTokenChars(name) && equalsIgnoringAsciiCase(stored, name)));
}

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
    std::string out;
    out.reserve(name.size());
    appendCanonical(out, name);
    return out;
}

bool hasToken(std::string_view value, std::string_view token)
{
    if (token.empty() || value.size() < token.size()) {
        return false;
    }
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

HeaderMap::Field HeaderMap::FieldIterator::operator*() const { return {map_->nameOf(*at_), Values(map_, at_, nameEnd())}; }

HeaderMap::FieldIterator& HeaderMap::FieldIterator::operator++()
{
    at_ = nameEnd();
    return *this;
}

HeaderMap::SlotIterator HeaderMap::FieldIterator::nameEnd() const
{
    SlotIterator next = at_;
    while (next != map_->slots_.end() && sameName(*next, *at_)) {
        ++next;
    }
    return next;
}

// Maps hold a handful of names, so a scan that rejects most of them by
// length alone beats building the canonical form for a binary search.
std::pair<HeaderMap::SlotIterator, HeaderMap::SlotIterator> HeaderMap::range(std::string_view name) const
{
    auto first = slots_.begin();
    while (first != slots_.end() && !namesMatch(nameOf(*first), name)) {
        ++first;
    }
    auto last = first;
    while (last != slots_.end() && sameName(*last, *first)) {
        ++last;
    }
    return {first, last};
}

bool HeaderMap::aliases(std::string_view bytes) const
{
    const std::less<const char*> before;
    return !bytes.empty() && !before(bytes.data(), text_.data()) && before(bytes.data(), text_.data() + text_.size());
}

std::uint32_t HeaderMap::append(std::string_view bytes)
{
    if (text_.capacity() < kTypicalText) {
        text_.reserve(kTypicalText);
    }
    const auto at = static_cast<std::uint32_t>(text_.size());
    text_.append(bytes);
    return at;
}

void HeaderMap::add(std::string_view name, std::string_view value)
{
    // A view into this map would not survive the text growing under it.
    if (aliases(name) || aliases(value)) {
        const std::string nameCopy(name);
        const std::string valueCopy(value);
        add(nameCopy, valueCopy);
        return;
    }
    auto [first, last] = range(name);
    if (first == last) {
        insertName(name, value);
        return;
    }
    // The values of one name share its text, which is how a name's slots
    // are told apart from the next name's.
    Slot slot{};
    slot.nameAt = first->nameAt;
    slot.nameLength = first->nameLength;
    slot.valueAt = append(value);
    slot.valueLength = static_cast<std::uint32_t>(value.size());
    slots_.insert(slots_.begin() + (last - slots_.begin()), slot);
}

void HeaderMap::insertName(std::string_view name, std::string_view value)
{
    const Slot slot = newSlot(name, value);
    // std::string_view compares bytes as unsigned: the order a head is
    // written in.
    const auto at = std::upper_bound(slots_.begin(), slots_.end(), nameOf(slot),
                                     [this](std::string_view n, const Slot& s) { return n < nameOf(s); });
    slots_.insert(at, slot);
}

HeaderMap::Slot HeaderMap::newSlot(std::string_view name, std::string_view value)
{
    if (slots_.capacity() == 0) {
        slots_.reserve(kTypicalFields);
    }
    Slot slot{};
    slot.valueAt = append(value);
    slot.valueLength = static_cast<std::uint32_t>(value.size());
    slot.nameAt = static_cast<std::uint32_t>(text_.size());
    slot.nameLength = static_cast<std::uint32_t>(name.size());
    appendCanonical(text_, name);
    return slot;
}

void HeaderMap::set(std::string_view name, std::string_view value)
{
    if (aliases(name) || aliases(value)) {
        const std::string nameCopy(name);
        const std::string valueCopy(value);
        set(nameCopy, valueCopy);
        return;
    }
    const auto [first, last] = range(name);
    if (first == last) {
        insertName(name, value);
        return;
    }
    // Keep the name's text and its place; only the value changes.
    const auto at = first - slots_.begin();
    const std::uint32_t valueAt = append(value);
    Slot& slot = slots_[static_cast<std::size_t>(at)];
    slot.valueAt = valueAt;
    slot.valueLength = static_cast<std::uint32_t>(value.size());
    slots_.erase(slots_.begin() + at + 1, slots_.begin() + (last - slots_.begin()));
}

void HeaderMap::remove(std::string_view name)
{
    const auto [first, last] = range(name);
    slots_.erase(slots_.begin() + (first - slots_.begin()), slots_.begin() + (last - slots_.begin()));
}

void HeaderMap::assign(const HeaderMap& fields)
{
    if (&fields == this) {
        return;
    }
    text_.reserve(std::max(kTypicalText, fields.text_.size()));
    text_.assign(fields.text_);
    slots_.reserve(std::max(kTypicalFields, fields.slots_.size()));
    slots_.assign(fields.slots_.begin(), fields.slots_.end());
}

std::string_view HeaderMap::get(std::string_view name) const
{
    const auto [first, last] = range(name);
    return first == last ? std::string_view{} : valueOf(*first);
}

bool HeaderMap::has(std::string_view name) const
{
    const auto [first, last] = range(name);
    return first != last;
}

HeaderMap::Values HeaderMap::values(std::string_view name) const
{
    const auto [first, last] = range(name);
    return Values(this, first, last);
}

void HeaderMap::Builder::add(std::string_view name, std::string_view value)
{
    map_.slots_.push_back(map_.newSlot(name, value));
}

HeaderMap HeaderMap::Builder::finish() &&
{
    HeaderMap& map = map_;
    std::stable_sort(map.slots_.begin(), map.slots_.end(),
                     [&map](const Slot& a, const Slot& b) { return map.nameOf(a) < map.nameOf(b); });
    // The values of one name share its first text, which is how they are
    // told from the next name's.
    for (std::size_t i = 1; i < map.slots_.size(); ++i) {
        Slot& slot = map.slots_[i];
        const Slot& before = map.slots_[i - 1];
        if (map.nameOf(slot) == map.nameOf(before)) {
            slot.nameAt = before.nameAt;
        }
    }
    return std::move(map);
}

} // namespace http
