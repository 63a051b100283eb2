#pragma once

#include "http/core/header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct HttpVersion {
    int major = 1;
    int minor = 1;

    bool atLeast(int wantMajor, int wantMinor) const
    {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
};

/// A request target, taken apart.
struct Url {
    std::string scheme{}; ///< lower case; absolute-form targets only
    std::string opaque{}; ///< the rest after "scheme:" when it does not begin with "/"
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

/// How a request body is delimited, decided from the head alone.
struct BodyFraming {
    std::int64_t declaredLength = 0; ///< -1 for a chunked body
    bool chunked = false;
    std::vector<std::string> trailerNames; ///< canonical names announced by "Trailer"
};

struct FramingResult {
    bool ok = true;
    std::string reason; ///< why framing failed; never sent to the client
    BodyFraming framing;
};

/// Frames a request body from the head. Takes "Transfer-Encoding" and
/// "Trailer" out of `header`, and "Content-Length" when the body is chunked
/// or its value is empty.
FramingResult frameBody(HttpVersion version, std::string_view method, HeaderMap& header);

/// Decodes a chunked body from the connection's read buffer, one framing
/// element at a time. It never copies: it tells the caller which bytes to
/// drop and where the data is.
class ChunkedDecoder {
public:
    /// A chunk-size line, its line end included, must be shorter than this.
    static constexpr std::size_t kMaxSizeLine = 4096;
    static constexpr std::size_t kMaxSizeDigits = 16;

    enum class Status {
        NeedMore, ///< drop `skip` bytes, then read more and call again
        Data,     ///< drop `skip` bytes; the next `data` bytes are body data
        End,      ///< drop `skip` bytes; the body and its trailer are complete
        Failed,   ///< the body is malformed; `reason` says why
    };

    struct Step {
        Status status;
        std::size_t skip = 0;
        std::size_t data = 0;
    };

    /// Looks at the buffered, not yet consumed bytes. `capacity` is the size
    /// of the read buffer, which bounds a size line and the trailer block;
    /// `atEnd` says that no further bytes will arrive.
    Step next(std::string_view buffered, std::size_t capacity, bool atEnd);

    /// Reports that the caller took `count` bytes of the data last offered.
    void consumed(std::size_t count);

    /// Trailer fields read after the last chunk.
    const HeaderMap& trailer() const { return trailer_; }
    const std::string& reason() const { return reason_; }

private:
    enum class Phase { SizeLine, Data, DataEnd, Trailer, Done, Failed };

    Step fail(std::string reason);
    Step readSizeLine(std::string_view buffered, std::size_t capacity, bool atEnd);
    Step readDataEnd(std::string_view buffered, bool atEnd);
    Step readTrailer(std::string_view buffered, std::size_t capacity, bool atEnd);

    Phase phase_ = Phase::SizeLine;
    std::uint64_t chunkLeft_ = 0;
    HeaderMap trailer_;
    std::string reason_;
};

} // namespace http

namespace http {

/// A request whose head has been read and accepted.
struct Request {
    std::string method;
    std::string target;   ///< as sent
    std::string protocol; ///< the version text as sent
    HttpVersion version;
    Url url;
    HeaderMap header;     ///< without "Host", "Transfer-Encoding" and "Trailer"
    std::string host;     ///< of an absolute-form target, else the "Host" value
    BodyFraming framing;
    bool preface = false; ///< the opening line of the HTTP/2 connection preface
    std::string remoteAddress;
};

} // namespace http
