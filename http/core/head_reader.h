#pragma once

#include "http/core/field_block.h"
#include "http/core/request.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace http {

/// Why a request head was not accepted.
enum class HeadError {
    EndBeforeRequest,     ///< the input ended before a request began
    MalformedRequestLine, ///< the request line is not method, blank, target, blank, version
    MalformedVersion,     ///< the version is not "HTTP/major.minor"
    MalformedTarget,      ///< the request target cannot be parsed
    MalformedFieldLine,   ///< a field line holds no colon
    EndInsideHead,        ///< the input ended after the request line, before the empty line
    FramingFailed,        ///< the body cannot be framed from the head
    UnsupportedVersion,   ///< the version is neither 1.x nor that of the HTTP/2 preface
    MissingHost,          ///< an HTTP/1.1 request without "Host"
    TooManyHosts,         ///< more than one "Host"
    MalformedHost,        ///< "Host" holds a byte no host holds
    InvalidHeaderName,    ///< a field name is not a token
    InvalidHeaderValue,   ///< a field value holds a control byte other than tab
};

/// Parses "HTTP/major.minor"; nullopt when malformed.
std::optional<HttpVersion> parseHttpVersion(std::string_view text);

/// Reads one request head from the bytes of a connection, a line at a time,
/// so that a malformed request line is refused before the rest arrives.
class HeadReader {
public:
    enum class State { Reading, Accepted, Failed };

    /// After a POST some clients send a stray CR LF past the body.
    explicit HeadReader(bool afterPost);

    /// Consumes what it can from the front of `input` and returns how many
    /// bytes it took. `atEnd` says that no further bytes will arrive.
    std::size_t feed(std::string_view input, bool atEnd);

    State state() const { return state_; }
    /// Why the head failed; set once the state is Failed.
    std::optional<HeadError> error() const { return error_; }

    /// The accepted request.
    Request& request() { return request_; }

private:
    enum class Phase { SkipAfterPost, RequestLine, Fields };

    static std::size_t strayLineEnds(std::string_view input);
    void takeLine(std::string_view lineWithEnd);
    void processLine(std::string_view line);
    void processRequestLine(std::string_view line);
    void processEndOfInput();
    void finishHead();
    void checkVersionSupport();
    void checkHost();
    void checkFields();
    void fail(HeadError error);

    Phase phase_;
    State state_ = State::Reading;
    std::optional<HeadError> error_;
    std::string partialLine_;
    FieldBlock fields_;
    Request request_;
};

} // namespace http
