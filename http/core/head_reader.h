#pragma once

#include "http/core/field_block.h"
#include "http/core/request.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace http {

/// Parses "HTTP/major.minor"; nullopt when malformed.
std::optional<HttpVersion> parseHttpVersion(std::string_view text);

/// Reads one request head from the bytes of a connection, a line at a time,
/// so that a malformed request line is refused before the rest arrives.
class HeadReader {
public:
    enum class State { Reading, Accepted, Failed };

    enum class Failure {
        None,
        EndOfStream, ///< the connection ended before a request began
        Malformed,   ///< the head cannot be read
        Rejected,    ///< the head was read but breaks a rule; `reason` says which
    };

    /// After a POST some clients send a stray CR LF past the body.
    explicit HeadReader(bool afterPost);

    /// Consumes what it can from the front of `input` and returns how many
    /// bytes it took. `atEnd` says that no further bytes will arrive.
    std::size_t feed(std::string_view input, bool atEnd);

    State state() const { return state_; }
    Failure failure() const { return failure_; }
    const std::string& reason() const { return reason_; }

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
    void fail(Failure failure, std::string reason = {});

    Phase phase_;
    State state_ = State::Reading;
    Failure failure_ = Failure::None;
    std::string reason_;
    std::string partialLine_;
    FieldBlock fields_;
    Request request_;
};

} // namespace http
