/*
 * Decides how a connection answers a head that HeadReader refused, and builds the bytes it sends.
 * refusalFor chooses a Refusal from the error, the head budget left and how the reading ended.
 * refusalBytes turns that choice into a fixed 400 or 431 reply. Both use reasonToldToClient to
 * split the errors of heads that were read in full from those of heads that could not be read.
 */
#include "http/core/head_refusal.h"

namespace http {

namespace {

constexpr std::string_view kBadRequest
    = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n400 Bad Request";
constexpr std::string_view kHeadTooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: "
                                           "text/plain\r\nConnection: close\r\n\r\n431 Request Header Fields Too "
                                           "Large";

} // namespace

std::optional<std::string_view> reasonToldToClient(HeadError error)
{
    switch (error) {
    case HeadError::UnsupportedVersion:
        return "unsupported protocol version";
    case HeadError::MissingHost:
        return "missing required Host header";
    case HeadError::TooManyHosts:
        return "too many Host headers";
    case HeadError::MalformedHost:
        return "malformed Host header";
    case HeadError::InvalidHeaderName:
        return "invalid header name";
    case HeadError::InvalidHeaderValue:
        return "invalid header value";
    case HeadError::EndBeforeRequest:
    case HeadError::MalformedRequestLine:
    case HeadError::MalformedVersion:
    case HeadError::MalformedTarget:
    case HeadError::MalformedFieldLine:
    case HeadError::EndInsideHead:
    case HeadError::FramingFailed:
        break;
    }
    return std::nullopt;
}

Refusal refusalFor(HeadError error, std::int64_t budgetLeft, ReadEnd end)
{
    // Order matters: a head that breaks a rule is told why even when no budget is left, so
    // MissingHost with budgetLeft 0 still gives BadRequestWithReason.
    if (reasonToldToClient(error)) {
        return Refusal::BadRequestWithReason;
    }
    // When no budget is left, the answer is 431 instead of a bare 400.
    if (budgetLeft == 0) {
        return Refusal::HeadTooLarge;
    }
    // An unanswered keep-alive probe says the peer is gone: nobody to tell.
    if (end == ReadEnd::TimedOut) {
        return Refusal::Silent;
    }
    // A peer that closed before sending any request gets no reply.
    if (error == HeadError::EndBeforeRequest && end == ReadEnd::Clean) {
        return Refusal::Silent;
    }
    return Refusal::BadRequest;
}

std::string refusalBytes(Refusal refusal, HeadError error)
{
    switch (refusal) {
    case Refusal::Silent:
        break;
    case Refusal::BadRequest:
        return std::string(kBadRequest);
    case Refusal::BadRequestWithReason:
        // The reason follows the body text: InvalidHeaderName ends the reply with "400 Bad
        // Request: invalid header name", and with no Content-Length the body ends when the
        // connection closes.
        return std::string(kBadRequest) + ": " + std::string(reasonToldToClient(error).value_or(""));
    case Refusal::HeadTooLarge:
        return std::string(kHeadTooLarge);
    }
    return {};
}

} // namespace http
