#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace http {

/// Why a chunked body cannot be decoded.
enum class ChunkedError {
    LineTooLong,            ///< a chunk-size line does not end within its limit or the read buffer
    UnexpectedEnd,          ///< the input ended inside a chunk-size line, a chunk or its line end
    InvalidSizeByte,        ///< a chunk size holds a byte that is no hexadecimal digit
    SizeTooLong,            ///< a chunk size has more digits than fit in 64 bits
    MalformedChunkEnd,      ///< a chunk's data is not followed by CR LF
    UnexpectedEndInTrailer, ///< the input ended after the last chunk, before the trailer's end
    TrailerTooLong,         ///< the trailer block ends in no CR LF CR LF within the read buffer or the input
    MalformedTrailerLine,   ///< a trailer line is no field line
    InvalidTrailerName,     ///< a trailer field's name is no token, such as one with white space before its colon
};

/// Decodes a chunked body from the connection's read buffer, one framing
/// element at a time. It never copies: it tells the caller which bytes to
/// drop and where the data is. The trailer is read and checked, then
/// dropped: nothing uses its fields.
class ChunkedDecoder {
public:
    /// A chunk-size line, its line end included, must be shorter than this.
    static constexpr std::size_t kMaxSizeLine = 4096;
    static constexpr std::size_t kMaxSizeDigits = 16;

    enum class Status {
        NeedMore, ///< drop `skip` bytes, then read more and call again
        Data,     ///< drop `skip` bytes; the next `data` bytes are body data
        End,      ///< drop `skip` bytes; the body and its trailer are complete
        Failed,   ///< the body is malformed; `error` says why
    };

    struct Step {
        Status status;
        std::size_t skip = 0;
        std::size_t data = 0;
    };

    /// Looks at the buffered, not yet consumed bytes. `capacity` is the size
    /// of the read buffer, which bounds a size line and the trailer block;
    /// `atEnd` says that no further bytes will arrive. After NeedMore, the
    /// next call must be given the same bytes, less the skipped ones, with
    /// more after them: the search for an element's end goes on where it
    /// stopped.
    Step next(std::string_view buffered, std::size_t capacity, bool atEnd);

    /// Reports that the caller took `count` bytes of the data last offered.
    void consumed(std::size_t count);

    /// Why decoding failed; set once a step has said Failed.
    std::optional<ChunkedError> error() const { return error_; }

private:
    enum class Phase { SizeLine, Data, DataEnd, Trailer, Done, Failed };

    Step fail(ChunkedError error);
    Step readSizeLine(std::string_view buffered, std::size_t capacity, bool atEnd);
    Step readDataEnd(std::string_view buffered, bool atEnd);
    Step readTrailer(std::string_view buffered, std::size_t capacity, bool atEnd);

    Phase phase_ = Phase::SizeLine;
    std::uint64_t chunkLeft_ = 0;
    /// Bytes at the front of a size line or trailer block in which its end
    /// cannot start: a client that sends one byte at a time would otherwise
    /// make every read search the whole element again.
    std::size_t searched_ = 0;
    std::optional<ChunkedError> error_;
};

} // namespace http
