// The escapings of URL parts and of HTML text, over any bytes.

#include "check.h"

#include "http/core/escape.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using fuzz::check;

// ASCII only, so bytes above 127 fall outside every range and count as not kept, which means they
// must arrive escaped.
bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Lower-case hex digits give -1, so an escaper that wrote "%2f" fails the check that follows.
int upperHexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

/// Reads an escaped text back, checking that it holds only kept bytes and
/// "%XX" forms of the bytes that are not kept.
std::string unescapeUrlPart(std::string_view escaped, std::string_view keptBesidesLettersAndDigits)
{
    const auto kept = [&](char c) {
        return isLetterOrDigit(c) || keptBesidesLettersAndDigits.find(c) != std::string_view::npos;
    };
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            check(kept(escaped[i]), "an escaped URL part holds only kept bytes besides escapes");
            out += escaped[i];
            continue;
        }
        // Needs both digits in range: for "a%4", of size 3, at i = 1 the test is 3 < 3, which
        // fails.
        check(i + 2 < escaped.size(), "an escape has two digits");
        const int high = upperHexValue(escaped[i + 1]);
        const int low = upperHexValue(escaped[i + 2]);
        check(high >= 0 && low >= 0, "an escape has two upper-case hex digits");
        // "%2F" gives 2 * 16 + 15 = 47, which is '/'; "%C3" gives 195, which is the byte 0xC3.
        const char byte = static_cast<char>(high * 16 + low);
        // Escaping a kept byte would still read back, so this check makes escapes minimal, not
        // just reversible.
        check(!kept(byte), "only bytes that are not kept are escaped");
        out += byte;
        i += 2;
    }
    return out;
}

std::string unescapeHtml(std::string_view escaped)
{
    constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#34;", '"'}, {"&#39;", '\''}}};
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // This also runs on the bytes inside an entity, which is fine because all five entities
        // are free of these four characters.
        check(std::string_view("<>\"'").find(escaped[i]) == std::string_view::npos, "HTML text holds no raw < > \" '");
        if (escaped[i] != '&') {
            out += escaped[i];
            continue;
        }
        const auto entity = std::find_if(kEntities.begin(), kEntities.end(),
                                         [&](const auto& e) { return escaped.substr(i).starts_with(e.first); });
        check(entity != kEntities.end(), "every & in HTML text starts an entity");
        out += entity->second;
        // Steps past the rest of the entity: for "&amp;" (size 5) i moves on by 4, and the loop's
        // ++i adds the fifth.
        i += entity->first.size() - 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::asText(data, size);
    // Each escaper is checked against its own set of bytes left bare, and the escaped text must
    // give the input back exactly.
    check(unescapeUrlPart(http::escapePath(input), "-._~$&+,/:;=@") == input, "a path escape reads back");
    check(unescapeUrlPart(http::escapeHost(input), "-._~!$&'()*+,;=:[]<>\"") == input, "a host escape reads back");
    check(unescapeUrlPart(http::escapeUser(input), "-._~$&+,;=") == input, "a user escape reads back");
    check(unescapeHtml(http::escapeHtml(input)) == input, "HTML text reads back");
    return 0;
}
