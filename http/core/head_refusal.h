#pragma once

#include "http/core/head_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

/// How the reading of a head ended, as far as its refusal cares.
enum class ReadEnd {
    Clean,    ///< the peer closed the connection, or the reading did not fail
    TimedOut, ///< an unanswered keep-alive probe: the peer is gone
    Failed,   ///< the reading failed otherwise
};

/// What a connection does with a head it did not accept.
enum class Refusal {
    Silent,               ///< close without a word
    BadRequest,           ///< send a bare 400, then close
    BadRequestWithReason, ///< send a 400 that names the broken rule, then close
    HeadTooLarge,         ///< send a 431, then half-close and close
};

/// What the client is told after "400 Bad Request: " of a head that was
/// read but breaks a rule; nullopt for a head that could not be read, of
/// which no one is told more than "400 Bad Request".
std::optional<std::string_view> reasonToldToClient(HeadError error);

/// How to refuse a head that failed with `error` when `budgetLeft` bytes of
/// the head budget were left and the reading ended as `end`.
Refusal refusalFor(HeadError error, std::int64_t budgetLeft, ReadEnd end);

/// The bytes sent for `refusal` of a head that failed with `error`; empty
/// for a silent one.
std::string refusalBytes(Refusal refusal, HeadError error);

} // namespace http
