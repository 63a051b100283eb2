#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace http {

/// The signs a decimal number may begin with.
enum class Signs {
    None,        ///< digits only
    Plus,        ///< an optional "+"
    PlusOrMinus, ///< an optional "+" or "-"
};

/// Reads a whole text as one decimal number: an optional sign, as `signs`
/// allows, and one or more ASCII digits, any number of them leading zeros,
/// whose value has a magnitude of at most `largest` (which is not
/// negative). Nullopt for anything else; "-0" reads as 0.
std::optional<std::int64_t> readDecimal(std::string_view text, Signs signs, std::int64_t largest);

} // namespace http
