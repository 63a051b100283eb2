#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

/// A request target, taken apart.
struct Url {
    std::string scheme{}; ///< lower case; absolute-form targets only
    std::string opaque{}; ///< the rest after "scheme:" when it does not begin with "/"
    bool hasOpaque = false; ///< the target was "scheme:" and such a rest, even an empty one
    bool hasUser = false;
    std::string user{}; ///< percent-decoded
    bool hasPassword = false;
    std::string password{}; ///< percent-decoded
    std::string host{};     ///< percent-decoded; absolute-form (and CONNECT) targets only
    std::string path{};     ///< percent-decoded
    std::string rawQuery{}; ///< as sent, without the "?"
    bool hasQuery = false;  ///< the target held a "?", even with nothing after it
};

/// Parses a request target; nullopt when it is malformed.
std::optional<Url> parseTarget(std::string_view method, std::string_view target);

} // namespace http
