// Chunked bodies, decoded from a read buffer that a connection refills.
// Input: one byte for the buffer's capacity (16..4096), one for the size of
// each read, one for how many body bytes the reader takes at a time (0: all
// offered), then the bytes of the connection.

#include "check.h"

#include "http/core/chunked.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using fuzz::check;
using http::ChunkedDecoder;
using http::ChunkedError;
using Status = ChunkedDecoder::Status;

struct Decoded {
    Status status = Status::NeedMore;
    std::string body;
    std::optional<ChunkedError> error;
    std::string rest; ///< after End: what the decoder left for whatever follows the body

    bool operator==(const Decoded&) const = default;
};

/// Drives the decoder as a connection does: dropped bytes leave the front
/// of the buffer, and it is refilled only when the decoder asks for more.
Decoded decode(std::string_view input, std::size_t capacity, std::size_t readSize, std::size_t takeSize)
{
    ChunkedDecoder decoder;
    std::string body;
    std::string buffered;
    std::size_t fed = 0;
    // Each call either makes progress on the buffered bytes or is followed
    // by a read, so this bounds a decoder that ends.
    const std::size_t maxSteps = 4 * input.size() + 16;
    for (std::size_t steps = 0; steps < maxSteps; ++steps) {
        const bool atEnd = fed == input.size();
        const ChunkedDecoder::Step step = decoder.next(buffered, capacity, atEnd);
        check(step.skip <= buffered.size(), "skip stays within the buffered bytes");
        check(step.skip + step.data <= buffered.size(), "skip and data stay within the buffered bytes");
        buffered.erase(0, step.skip);
        if (step.status == Status::End || step.status == Status::Failed) {
            const ChunkedDecoder::Step again = decoder.next("5\r\nhello\r\n", capacity, false);
            check(again.status == step.status && again.skip == 0 && again.data == 0, "an outcome is final");
            check(decoder.error().has_value() == (step.status == Status::Failed),
                  "a failure, and only it, has an error");
            // A failed body ends the connection: what is left there is no one's.
            std::string rest = step.status == Status::End ? buffered + std::string(input.substr(fed)) : "";
            return {step.status, body, decoder.error(), std::move(rest)};
        }
        if (step.status == Status::Data) {
            check(step.data > 0, "data steps offer data");
            const std::size_t take = takeSize == 0 ? step.data : std::min(takeSize, step.data);
            body.append(buffered, 0, take);
            buffered.erase(0, take);
            decoder.consumed(take);
            continue;
        }
        check(!decoder.error(), "a decoder that goes on has no error");
        check(!atEnd, "no more bytes are asked for after the end");
        check(buffered.size() < capacity, "no more bytes are asked for with a full buffer");
        const std::size_t count = std::min({capacity - buffered.size(), input.size() - fed, readSize});
        buffered.append(input.substr(fed, count));
        fed += count;
    }
    check(false, "decoding ends");
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    const std::size_t capacity = 16 + 16 * std::size_t{data[0]};
    const std::size_t readSize = data[1] + 1u;
    const std::size_t takeSize = data[2];
    const std::string_view input = fuzz::asText(data + 3, size - 3);
    const Decoded inPieces = decode(input, capacity, readSize, takeSize);
    const Decoded atOnce = decode(input, capacity, capacity, 0);
    check(inPieces == atOnce, "the outcome does not depend on how the bytes arrive or are taken");
    return 0;
}
