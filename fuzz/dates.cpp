// HTTP dates: read from any text, and written and read back. Input: the text
// to read; its first eight bytes also pick an instant to write.

#include "check.h"

#include "http/core/date.h"

#include <cstring>

namespace {

using fuzz::check;

// The instants a four-digit year can show: 0000-01-01 to 9999-12-31.
constexpr std::int64_t kFirstWritable = -62167219200;
constexpr std::int64_t kLastWritable = 253402300799;

void checkReadsBack(std::int64_t seconds)
{
    std::array<char, http::kHttpDateLength> text{};
    http::formatHttpDate(seconds, text);
    const std::string_view written(text.data(), text.size());
    check(http::parseHttpDate(written) == seconds, "a written date reads back");
    check(http::parseHttpDateAnyForm(written) == seconds, "a written date reads back in any form");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::asText(data, size);
    const auto preferred = http::parseHttpDate(text);
    const auto anyForm = http::parseHttpDateAnyForm(text);
    if (preferred) {
        check(anyForm == preferred, "any form reads the preferred form alike");
    }
    if (anyForm) {
        check(*anyForm >= kFirstWritable && *anyForm <= kLastWritable, "a date read lies in years 0..9999");
        checkReadsBack(*anyForm);
    }
    if (size >= sizeof(std::uint64_t)) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        constexpr auto kWritableCount = static_cast<std::uint64_t>(kLastWritable - kFirstWritable + 1);
        checkReadsBack(kFirstWritable + static_cast<std::int64_t>(raw % kWritableCount));
    }
    return 0;
}
