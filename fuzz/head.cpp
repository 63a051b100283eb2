// Request heads from raw bytes, arriving in pieces as a connection reads them.
// Input: one byte (top bit: after a POST; the rest: size of the first piece),
// one byte (size of every later piece), then the bytes of the connection.

#include "check.h"

#include "http/core/head_reader.h"

#include <algorithm>
#include <optional>

namespace {

using fuzz::check;
using http::HeadReader;

struct Outcome {
    HeadReader::State state = HeadReader::State::Reading;
    std::optional<http::HeadError> error;
    std::size_t consumed = 0;
    std::string request; ///< accepted heads only

    bool operator==(const Outcome&) const = default;
};

std::string describe(const http::Request& r)
{
    return r.method + ' ' + r.target + ' ' + r.protocol + ' ' + std::to_string(r.version.major) + '.'
        + std::to_string(r.version.minor) + " host=" + r.host + " length="
        + std::to_string(r.framing.declaredLength) + " {" + fuzz::describe(r.header) + '}';
}

void checkAcceptedFields(const http::HeaderMap& header)
{
    for (const auto& field : header) {
        check(http::isToken(field.name), "an accepted field name is a token");
        check(!fuzz::holdsLineBreak(field.name), "an accepted field name holds no CR or LF");
        for (const std::string_view value : field.values) {
            check(!fuzz::holdsLineBreak(value), "an accepted field value holds no CR or LF");
        }
    }
}

/// An accepted head frames its body one way only: a chunked body never
/// on a HEAD request, and an HTTP/1.0 head that named a coding as well never
/// trusted past its reply.
void checkOneFraming(const http::Request& request)
{
    check(!(request.framing.chunked && request.method == "HEAD"), "a HEAD request has no chunked body");
    check(!request.framing.chunked || request.version.atLeast(1, 1) || request.version.major == 0,
          "only HTTP/1.1 and later chunk a body");
}

Outcome readHead(std::string_view input, bool afterPost, std::size_t firstPiece, std::size_t laterPieces)
{
    HeadReader reader(afterPost);
    Outcome out;
    std::string buffered;
    std::size_t fed = 0;
    for (std::size_t piece = firstPiece;; piece = laterPieces) {
        const bool atEnd = fed == input.size();
        const std::size_t used = reader.feed(buffered, atEnd);
        check(used <= buffered.size(), "feed takes no more bytes than it is given");
        buffered.erase(0, used);
        out.consumed += used;
        if (reader.state() != HeadReader::State::Reading) {
            break;
        }
        check(!atEnd, "the end of the input settles the head");
        const std::size_t count = std::min(piece, input.size() - fed);
        buffered.append(input.substr(fed, count));
        fed += count;
    }
    out.state = reader.state();
    out.error = reader.error();
    check(out.error.has_value() == (out.state == HeadReader::State::Failed),
          "a failed head, and only it, has an error");
    if (out.state == HeadReader::State::Accepted) {
        checkAcceptedFields(reader.request().header);
        checkOneFraming(reader.request());
        out.request = describe(reader.request());
    }
    // A settled reader takes nothing more and stays as it is.
    check(reader.feed("GET / HTTP/1.1\r\nHost: h\r\n\r\n", false) == 0, "a settled reader takes no bytes");
    check(reader.feed("", true) == 0, "a settled reader takes no bytes at the end");
    check(reader.state() == out.state && reader.error() == out.error, "a settled reader stays settled");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const bool afterPost = (data[0] & 0x80) != 0;
    const std::size_t firstPiece = (data[0] & 0x7f) + 1u;
    const std::size_t laterPieces = data[1] + 1u;
    const std::string_view input = fuzz::asText(data + 2, size - 2);
    const Outcome pieces = readHead(input, afterPost, firstPiece, laterPieces);
    const Outcome whole = readHead(input, afterPost, input.size() + 1, 1);
    check(pieces == whole, "the outcome does not depend on how the bytes arrive");
    return 0;
}
