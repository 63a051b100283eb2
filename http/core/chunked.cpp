#include "http/core/chunked.h"

#include "http/core/ascii.h"
#include "http/core/field_block.h"

#include <algorithm>

namespace http {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBlankLine = "\r\n\r\n";

struct ChunkSize {
    std::optional<ChunkedError> error;
    std::uint64_t value = 0;
};

ChunkSize parseChunkSize(std::string_view line)
{
    line = trimBack(line, kBlanksTabsAndLineEnds);
    line = line.substr(0, line.find(';'));
    ChunkSize size;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int digit = hexDigitValue(line[i]);
        if (digit < 0) {
            return {ChunkedError::InvalidSizeByte};
        }
        if (i == ChunkedDecoder::kMaxSizeDigits) {
            return {ChunkedError::SizeTooLong};
        }
        size.value = size.value * 16 + static_cast<std::uint64_t>(digit);
    }
    return size;
}

/// Whether waiting can bring the bytes an element still lacks: not after the
/// end of input, and not once the element alone fills the read buffer.
bool canReadMore(std::string_view rest, std::size_t capacity, bool atEnd)
{
    return !atEnd && rest.size() < capacity;
}

/// The trailer's field lines up to the empty line that ends them: their
/// length, or why they are refused.
struct TrailerRead {
    std::size_t length = 0;
    std::optional<ChunkedError> error;
};

// A trailer field named in a way a head would refuse is refused too: the
// body cannot be trusted to end where this server thinks it does.
bool hasOnlyTokenNames(FieldBlock& fields)
{
    const HeaderMap trailer = fields.takeFields();
    for (const auto& field : trailer) {
        if (!isToken(field.name)) {
            return false;
        }
    }
    return true;
}

/// `block` ends with CR LF CR LF, so it always holds the empty line; the
/// fields may end earlier, at a bare LF LF.
TrailerRead readTrailerBlock(std::string_view block)
{
    FieldBlock fields;
    std::size_t length = 0;
    for (;;) {
        const LineSplit split = splitLine(block.substr(length));
        if (!split.complete) {
            return {0, ChunkedError::MalformedTrailerLine};
        }
        length += split.length;
        switch (fields.addLine(split.line)) {
        case FieldBlock::Result::More:
            break;
        case FieldBlock::Result::Done:
            if (!hasOnlyTokenNames(fields)) {
                return {0, ChunkedError::InvalidTrailerName};
            }
            return {length, std::nullopt};
        case FieldBlock::Result::Malformed:
            return {0, ChunkedError::MalformedTrailerLine};
        }
    }
}

} // namespace

ChunkedDecoder::Step ChunkedDecoder::next(std::string_view buffered, std::size_t capacity, bool atEnd)
{
    // Framing elements that are complete in the buffer are passed over in one
    // call. A phase reader reports such progress as NeedMore with a skip of
    // at least one byte; NeedMore without a skip means its element is still
    // incomplete.
    std::size_t skip = 0;
    for (;;) {
        const std::string_view rest = buffered.substr(skip);
        Step step{Status::NeedMore};
        switch (phase_) {
        case Phase::SizeLine:
            step = readSizeLine(rest, capacity, atEnd);
            break;
        case Phase::Data:
            if (rest.empty()) {
                if (!canReadMore(rest, capacity, atEnd)) {
                    return fail(ChunkedError::UnexpectedEnd);
                }
                return {Status::NeedMore, skip};
            }
            return {Status::Data, skip,
                    static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, rest.size()))};
        case Phase::DataEnd:
            step = readDataEnd(rest, atEnd);
            break;
        case Phase::Trailer:
            step = readTrailer(rest, capacity, atEnd);
            break;
        case Phase::Done:
            return {Status::End, skip};
        case Phase::Failed:
            return {Status::Failed};
        }
        if (step.status == Status::Failed) {
            return step;
        }
        skip += step.skip;
        if (step.status != Status::NeedMore || step.skip == 0) {
            step.skip = skip;
            return step;
        }
    }
}

void ChunkedDecoder::consumed(std::size_t count)
{
    if (phase_ != Phase::Data) {
        return;
    }
    chunkLeft_ -= std::min<std::uint64_t>(count, chunkLeft_);
    if (chunkLeft_ == 0) {
        phase_ = Phase::DataEnd;
    }
}

ChunkedDecoder::Step ChunkedDecoder::fail(ChunkedError error)
{
    phase_ = Phase::Failed;
    error_ = error;
    return {Status::Failed};
}

ChunkedDecoder::Step ChunkedDecoder::readSizeLine(std::string_view buffered, std::size_t capacity, bool atEnd)
{
    // A line end beyond the window would make the line too long anyway, so
    // a client streaming a line without end is cut off early.
    const std::size_t window = std::min(buffered.size(), kMaxSizeLine - 1);
    const std::size_t lineFeed = buffered.substr(0, window).find('\n', searched_);
    if (lineFeed == std::string_view::npos) {
        searched_ = window;
        if (buffered.size() >= kMaxSizeLine - 1 || buffered.size() >= capacity) {
            return fail(ChunkedError::LineTooLong);
        }
        if (atEnd) {
            return fail(ChunkedError::UnexpectedEnd);
        }
        return {Status::NeedMore};
    }
    const ChunkSize size = parseChunkSize(buffered.substr(0, lineFeed + 1));
    if (size.error) {
        return fail(*size.error);
    }
    chunkLeft_ = size.value;
    searched_ = 0; // the trailer block, or the next size line, is searched from its start
    phase_ = size.value == 0 ? Phase::Trailer : Phase::Data;
    return {Status::NeedMore, lineFeed + 1};
}

ChunkedDecoder::Step ChunkedDecoder::readDataEnd(std::string_view buffered, bool atEnd)
{
    if (buffered.size() < kCrLf.size()) {
        if (atEnd) {
            return fail(ChunkedError::UnexpectedEnd);
        }
        return {Status::NeedMore};
    }
    if (!buffered.starts_with(kCrLf)) {
        return fail(ChunkedError::MalformedChunkEnd);
    }
    phase_ = Phase::SizeLine;
    return {Status::NeedMore, kCrLf.size()};
}

ChunkedDecoder::Step ChunkedDecoder::readTrailer(std::string_view buffered, std::size_t capacity, bool atEnd)
{
    if (buffered.size() < kCrLf.size()) {
        if (atEnd) {
            return fail(ChunkedError::UnexpectedEndInTrailer);
        }
        if (!canReadMore(buffered, capacity, atEnd)) {
            return fail(ChunkedError::TrailerTooLong);
        }
        return {Status::NeedMore};
    }
    if (buffered.starts_with(kCrLf)) {
        phase_ = Phase::Done;
        return {Status::End, kCrLf.size()};
    }
    // The whole block must be in the buffer before a line of it is read, so
    // that a trailer without end cannot hold the connection's memory.
    const std::string_view window = buffered.substr(0, std::min(buffered.size(), capacity));
    const std::size_t blankLine = window.find(kBlankLine, searched_);
    if (blankLine == std::string_view::npos) {
        searched_ = window.size() - std::min(window.size(), kBlankLine.size() - 1);
        if (!canReadMore(buffered, capacity, atEnd)) {
            return fail(ChunkedError::TrailerTooLong);
        }
        return {Status::NeedMore};
    }
    const TrailerRead trailer = readTrailerBlock(buffered.substr(0, blankLine + kBlankLine.size()));
    if (trailer.error) {
        return fail(*trailer.error);
    }
    phase_ = Phase::Done;
    return {Status::End, trailer.length};
}

} // namespace http
