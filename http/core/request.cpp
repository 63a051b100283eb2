/*
 * Reads what a request says about its target and its body. parseTarget and parseTargetText split a
 * target into scheme, query, authority and path, and percent-decode user info, host and path into
 * a Url. frameBody settles the body's framing from Transfer-Encoding, Content-Length and Trailer,
 * in that order, removing the consumed fields from the caller's map. ChunkedDecoder then reads a
 * chunked body as a state machine over the caller's buffer. next reports framing bytes to skip and
 * data spans, and the caller must report the data it took through consumed before the decoder
 * leaves a chunk.
 */
#include "http/core/request.h"

#include "http/core/byte_set.h"
#include "http/core/field_block.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace http {

namespace {

// ---------------------------------------------------------------------------
// Bytes and text

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hexadecimal digit in either case, so 'B' gives 11, or -1 for any other
// byte.
int hexValue(char c)
{
    if (isAsciiDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Only A to Z change; every other byte, non-ASCII included, is copied as it is.
std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), toLowerAscii);
    return out;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimWhiteSpace(std::string_view s)
{
    while (!s.empty() && isWhiteSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isWhiteSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Empty parts are kept and the result is never empty: "a,,b" gives "a", "", "b", and "" gives one
// empty part.
std::vector<std::string_view> splitAtCommas(std::string_view s)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = s.find(',');
        parts.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos) {
            return parts;
        }
        s.remove_prefix(comma + 1);
    }
}

/// Nullopt when a "%" is not followed by two hexadecimal digits. A "+" is
/// left alone: only form-encoded queries give it a meaning.
std::optional<std::string> percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A "%" needs two more bytes after it, so "%41" decodes to 'A' while "%4" at the end
        // fails; the decoded byte may be any value, NUL included.
        if (i + 2 >= s.size()) {
            return std::nullopt;
        }
        const int high = hexValue(s[i + 1]);
        const int low = hexValue(s[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Request targets

/// Besides the usual host bytes this lets through what sloppy clients put in
/// host names, and every non-ASCII byte for internationalised names.
constexpr ByteSet kHostNameBytes = alphanumericsAnd("-._~!$&'()*+,;=:[]<>\"%");

// Bytes from 0x80 up pass without a table lookup.
bool mayStandInHost(unsigned char c) { return c >= 0x80 || kHostNameBytes[c]; }

struct SchemeSplit {
    bool ok = true;
    std::string_view scheme; ///< empty when the target has none
    std::string_view rest;
};

SchemeSplit splitScheme(std::string_view target)
{
    for (std::size_t i = 0; i < target.size(); ++i) {
        const char c = target[i];
        if (isAsciiLetter(c)) {
            continue;
        }
        if (isAsciiDigit(c) || c == '+' || c == '-' || c == '.') {
            if (i == 0) {
                return {true, {}, target};
            }
            continue;
        }
        if (c == ':') {
            if (i == 0) {
                return {false, {}, {}};
            }
            return {true, target.substr(0, i), target.substr(i + 1)};
        }
        return {true, {}, target};
    }
    return {true, {}, target};
}

/// An empty text, or ":" followed by nothing but digits.
bool isOptionalPort(std::string_view colonPort)
{
    // ":" alone passes, since all_of holds on an empty range; ":8080" passes and ":x" fails.
    if (colonPort.empty()) {
        return true;
    }
    return colonPort.front() == ':'
        && std::all_of(colonPort.begin() + 1, colonPort.end(), isAsciiDigit);
}

std::optional<std::string> parseHost(std::string_view host)
{
    // A bracketed host is checked after its last "]", as in "[::1]:80", and any other host from
    // its last ":". Only then must every byte be a host byte, and then the host is
    // percent-decoded.
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.rfind(']');
        if (close == std::string_view::npos || !isOptionalPort(host.substr(close + 1))) {
            return std::nullopt;
        }
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!isOptionalPort(host.substr(colon))) {
            return std::nullopt;
        }
    }
    if (!std::all_of(host.begin(), host.end(), [](char c) { return mayStandInHost(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return percentDecode(host);
}

bool parseUserInfo(std::string_view userInfo, Url& url)
{
    // The first ":" separates user from password, so "u:p:q" gives password "p:q"; a user is
    // marked present even when empty, a password only when there is a ":".
    const std::size_t colon = userInfo.find(':');
    auto user = percentDecode(userInfo.substr(0, colon));
    if (!user) {
        return false;
    }
    url.hasUser = true;
    url.user = std::move(*user);
    if (colon == std::string_view::npos) {
        return true;
    }
    auto password = percentDecode(userInfo.substr(colon + 1));
    if (!password) {
        return false;
    }
    url.hasPassword = true;
    url.password = std::move(*password);
    return true;
}

bool parseAuthority(std::string_view authority, Url& url)
{
    // The last "@" wins: a password may hold an unescaped "@", a host never.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        if (!parseUserInfo(authority.substr(0, at), url)) {
            return false;
        }
        authority.remove_prefix(at + 1);
    }
    auto host = parseHost(authority);
    if (!host) {
        return false;
    }
    url.host = std::move(*host);
    return true;
}

bool setPath(std::string_view rest, Url& url)
{
    auto path = percentDecode(rest);
    if (!path) {
        return false;
    }
    url.path = std::move(*path);
    return true;
}

std::optional<Url> parseTargetText(std::string_view target)
{
    // Accepted are "*", a path starting with "/", a scheme with "//" and an authority, or a scheme
    // with anything else, which is kept undecoded as opaque. Without a scheme the text must start
    // with "/", so "foo" fails. The query is stored raw.
    if (target.empty()) {
        return std::nullopt;
    }
    Url url;
    if (target == "*") {
        url.path = "*";
        return url;
    }
    const SchemeSplit split = splitScheme(target);
    if (!split.ok) {
        return std::nullopt;
    }
    // Lowered so that "HTTP" and "http" compare equal.
    url.scheme = lowerAscii(split.scheme);
    std::string_view rest = split.rest;

    // Cutting at the first "?" also covers a lone trailing "?": the query is
    // then empty but still marked present.
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.rawQuery = std::string(rest.substr(question + 1));
        url.hasQuery = true;
        rest = rest.substr(0, question);
    }

    if (rest.empty() || rest.front() != '/') {
        if (url.scheme.empty()) {
            return std::nullopt;
        }
        url.opaque = std::string(rest);
        return url;
    }
    // Only an absolute-form target has an authority; "//x" alone is a path.
    if (!url.scheme.empty() && rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url)) {
            return std::nullopt;
        }
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    if (!setPath(rest, url)) {
        return std::nullopt;
    }
    return url;
}

// ---------------------------------------------------------------------------
// Body framing

struct TransferCoding {
    bool ok = true;
    std::string reason;
    bool chunked = false;
};

struct Length {
    bool ok = true;
    std::string reason;
    std::int64_t value = 0;
};

struct TrailerNames {
    bool ok = true;
    std::string reason;
    std::vector<std::string> names;
};

/// HTTP/1.0 clients did not know chunking, so a coding they announce is not
/// trusted; a version of 0.0 is what a missing version parses to.
bool ignoresTransferEncoding(HttpVersion version)
{
    // So 1.0 ignores the coding, while 0.0, 1.1 and 2.0 heed it.
    return !version.atLeast(1, 1) && !(version.major == 0 && version.minor == 0);
}

TransferCoding takeTransferEncoding(HttpVersion version, HeaderMap& header)
{
    if (!header.has("Transfer-Encoding")) {
        return {};
    }
    // Only the first value is read, copied out before the field is removed, which happens whether
    // or not the coding is heeded.
    const std::string first(header.get("Transfer-Encoding"));
    header.remove("Transfer-Encoding");
    if (ignoresTransferEncoding(version)) {
        return {};
    }
    int chunkedCount = 0;
    // "identity" stops the scan. "chunked, identity" is chunked and "identity, chunked" is not;
    // "gzip" or an empty element fails, and "chunked, chunked" fails as too many.
    for (std::string_view element : splitAtCommas(first)) {
        const std::string coding = lowerAscii(trimWhiteSpace(element));
        if (coding == "identity") {
            break;
        }
        if (coding != "chunked") {
            return {false, "unsupported transfer encoding", false};
        }
        ++chunkedCount;
    }
    if (chunkedCount > 1) {
        return {false, "too many transfer encodings", false};
    }
    return {true, {}, chunkedCount == 1};
}

std::string quotedList(const HeaderMap::Values& values)
{
    std::string out;
    for (const std::string_view value : values) {
        if (!out.empty()) {
            out += ' ';
        }
        out += '"';
        for (char c : value) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    return out;
}

/// Decimal, with an optional "+", up to the largest signed 64-bit value.
std::optional<std::int64_t> parseContentLength(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (!isAsciiDigit(c)) {
            return std::nullopt;
        }
        const int digit = c - '0';
        // The test comes before multiplying, so the limit is reached but never passed:
        // 9223372036854775807 is accepted and 9223372036854775808 fails. Any sign but one leading
        // "+" fails as a non-digit.
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

Length headLength(const HeaderMap& header)
{
    // A HEAD request has no body, so a length other than a plain "0" can only
    // be an attempt to smuggle one past us.
    const auto values = header.values("Content-Length");
    // "0" is compared untrimmed, and two values fail even when both are "0"; the message lists
    // every value.
    if (values.empty() || (values.size() == 1 && values.front() == "0")) {
        return {};
    }
    return {false, "http: method cannot contain a Content-Length; got " + quotedList(values), 0};
}

Length declaredLength(std::string_view method, bool chunked, HeaderMap& header)
{
    if (method == "HEAD") {
        return headLength(header);
    }
    const auto values = header.values("Content-Length");
    // Two lengths, even equal ones, let two parties disagree on where the
    // body ends.
    if (values.size() > 1) {
        // When the body is chunked, frameBody has already removed Content-Length, so this catches
        // only unchunked requests.
        return {false, "http: message cannot contain multiple Content-Length headers", 0};
    }
    if (chunked) {
        // -1 marks a body delimited by chunks rather than by a length.
        return {true, {}, -1};
    }
    // With no Content-Length the body has 0 bytes.
    if (values.empty()) {
        return {};
    }
    const std::string_view text = trimWhiteSpace(values.front());
    // A value of nothing but white space is dropped from the map and read as no length.
    if (text.empty()) {
        header.remove("Content-Length");
        return {};
    }
    const auto length = parseContentLength(text);
    if (!length) {
        return {false, "bad Content-Length", 0};
    }
    return {true, {}, *length};
}

bool isFramingField(std::string_view name)
{
    // Matches canonical names only, so callers canonicalise first.
    return name == "Transfer-Encoding" || name == "Trailer" || name == "Content-Length";
}

TrailerNames takeTrailerNames(HeaderMap& header, bool chunked)
{
    TrailerNames result;
    if (!header.has("Trailer")) {
        return result;
    }
    // The values are copied before the field is removed. Names are canonicalised, empty elements
    // skipped and repeats kept once in first-seen order; a single framing field fails the whole
    // list.
    std::vector<std::string> values;
    for (const std::string_view value : header.values("Trailer")) {
        values.emplace_back(value);
    }
    header.remove("Trailer");
    for (const std::string& value : values) {
        for (std::string_view element : splitAtCommas(value)) {
            element = trimWhiteSpace(element);
            if (element.empty()) {
                continue;
            }
            std::string name = canonicalHeaderName(element);
            // A trailer must not change how the body it follows was framed.
            if (isFramingField(name)) {
                return {false, "bad trailer key", {}};
            }
            if (std::find(result.names.begin(), result.names.end(), name) == result.names.end()) {
                result.names.push_back(std::move(name));
            }
        }
    }
    // Only a non-empty list needs chunking, so a Trailer holding nothing but commas passes either
    // way.
    if (!result.names.empty() && !chunked) {
        return {false, "trailer header without chunked transfer encoding", {}};
    }
    return result;
}

FramingResult framingFailure(std::string reason)
{
    FramingResult result;
    result.ok = false;
    result.reason = std::move(reason);
    return result;
}

// ---------------------------------------------------------------------------
// Chunked decoding

constexpr std::string_view kCrLf = "\r\n";

struct ChunkSize {
    const char* failure = nullptr;
    std::uint64_t value = 0;
};

// Trailing white space goes first, then everything from the first ";", so "1a;x=y\r\n" gives 26.
// Each byte left must be hexadecimal, and a valid digit at index kMaxSizeDigits, one past the
// allowed count, fails.
ChunkSize parseChunkSize(std::string_view line)
{
    while (!line.empty() && isWhiteSpace(line.back())) {
        line.remove_suffix(1);
    }
    line = line.substr(0, line.find(';'));
    ChunkSize size;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int digit = hexValue(line[i]);
        if (digit < 0) {
            return {"invalid byte in chunk length", 0};
        }
        if (i == ChunkedDecoder::kMaxSizeDigits) {
            return {"http chunk length too large", 0};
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

// length counts the bytes through the empty line that ended the fields; when ok is false,
// malformedLine holds the offending text.
struct TrailerBlock {
    bool ok = true;
    std::string malformedLine;
    std::size_t length = 0;
    HeaderMap fields;
};

/// `block` ends with CR LF CR LF, so it always holds the empty line that
/// closes the field lines; the fields may end earlier, at a bare LF LF.
TrailerBlock readTrailerBlock(std::string_view block)
{
    TrailerBlock result;
    FieldBlock fields;
    for (;;) {
        // Lines are fed to FieldBlock, each from where the last ended, until it reports Done; a
        // tail with no complete line is reported whole as malformed.
        const LineSplit split = splitLine(block.substr(result.length));
        if (!split.complete) {
            return {false, std::string(block.substr(result.length)), 0, {}};
        }
        result.length += split.length;
        switch (fields.addLine(split.line)) {
        case FieldBlock::Result::More:
            break;
        case FieldBlock::Result::Done:
            result.fields = fields.takeFields();
            return result;
        case FieldBlock::Result::Malformed:
            return {false, fields.malformedLine(), 0, {}};
        }
    }
}

} // namespace

std::optional<Url> parseTarget(std::string_view method, std::string_view target)
{
    if (method == "CONNECT" && !target.starts_with('/')) {
        auto url = parseTargetText("http://" + std::string(target));
        if (url) {
            url->scheme.clear();
        }
        return url;
    }
    return parseTargetText(target);
}

FramingResult frameBody(HttpVersion version, std::string_view method, HeaderMap& header)
{
    // Order matters. Chunking removes Content-Length before it is counted, so a chunked request
    // with two Content-Length fields passes as chunked, and the trailer check needs to know the
    // outcome.
    const TransferCoding coding = takeTransferEncoding(version, header);
    if (!coding.ok) {
        return framingFailure(coding.reason);
    }
    if (coding.chunked) {
        header.remove("Content-Length");
    }
    const Length length = declaredLength(method, coding.chunked, header);
    if (!length.ok) {
        return framingFailure(length.reason);
    }
    TrailerNames trailer = takeTrailerNames(header, coding.chunked);
    if (!trailer.ok) {
        return framingFailure(trailer.reason);
    }
    FramingResult result;
    result.framing.declaredLength = length.value;
    // A HEAD request never has a body, announced chunking or not.
    result.framing.chunked = length.value == -1;
    result.framing.trailerNames = std::move(trailer.names);
    return result;
}

ChunkedDecoder::Step ChunkedDecoder::next(std::string_view buffered, std::size_t capacity, bool atEnd)
{
    // Framing elements that are complete in the buffer are passed over in one
    // call. A phase reader reports such progress as NeedMore with a skip of
    // at least one byte; NeedMore without a skip means its element is still
    // incomplete.
    std::size_t skip = 0;
    // Take "5\r\nhello\r\n0\r\n\r\n". The first call passes the size line and returns Data with
    // skip 3 and length 5. After the caller drops those 8 bytes and calls consumed(5), the next
    // call passes CR LF, "0\r\n" and the final CR LF, and returns End with skip 7. Each call reads
    // buffered from its start.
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
                    return fail("unexpected EOF");
                }
                return {Status::NeedMore, skip};
            }
            // Data does not advance the decoder; only consumed lowers the chunk's rest, and the
            // length reported is capped at what is buffered.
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
        // A failed decoder keeps answering Failed without a skip, and reason_ keeps the first
        // failure.
        case Phase::Failed:
            return {Status::Failed};
        }
        if (step.status == Status::Failed) {
            return step;
        }
        skip += step.skip;
        if (step.status != Status::NeedMore || step.skip == 0) {
            // The caller gets the total skip of every element passed in this call.
            step.skip = skip;
            return step;
        }
    }
}

void ChunkedDecoder::consumed(std::size_t count)
{
    // Outside Data this does nothing; a count beyond the chunk's rest is clamped, and reaching
    // zero moves on to the CR LF after the data.
    if (phase_ != Phase::Data) {
        return;
    }
    chunkLeft_ -= std::min<std::uint64_t>(count, chunkLeft_);
    if (chunkLeft_ == 0) {
        phase_ = Phase::DataEnd;
    }
}

ChunkedDecoder::Step ChunkedDecoder::fail(std::string reason)
{
    phase_ = Phase::Failed;
    reason_ = std::move(reason);
    return {Status::Failed};
}

ChunkedDecoder::Step ChunkedDecoder::readSizeLine(std::string_view buffered, std::size_t capacity, bool atEnd)
{
    // A line end beyond the window would make the line too long anyway, so
    // a client streaming a line without end is cut off early.
    const std::size_t window = std::min(buffered.size(), kMaxSizeLine - 1);
    const std::size_t lineFeed = buffered.substr(0, window).find('\n');
    if (lineFeed == std::string_view::npos) {
        // With no line feed, the line fails once it fills the window or the whole read buffer,
        // since waiting could not complete it; at end of input it fails as cut short.
        if (buffered.size() >= kMaxSizeLine - 1 || buffered.size() >= capacity) {
            return fail("header line too long");
        }
        if (atEnd) {
            return fail("unexpected EOF");
        }
        return {Status::NeedMore};
    }
    const ChunkSize size = parseChunkSize(buffered.substr(0, lineFeed + 1));
    if (size.failure != nullptr) {
        return fail(size.failure);
    }
    chunkLeft_ = size.value;
    // A zero size is the last chunk, which trailer fields or the closing empty line follow.
    phase_ = size.value == 0 ? Phase::Trailer : Phase::Data;
    return {Status::NeedMore, lineFeed + 1};
}

ChunkedDecoder::Step ChunkedDecoder::readDataEnd(std::string_view buffered, bool atEnd)
{
    if (buffered.size() < kCrLf.size()) {
        if (atEnd) {
            return fail("unexpected EOF");
        }
        return {Status::NeedMore};
    }
    // The data must be followed by exactly CR LF, so a bare LF fails.
    if (!buffered.starts_with(kCrLf)) {
        return fail("malformed chunked encoding");
    }
    phase_ = Phase::SizeLine;
    return {Status::NeedMore, kCrLf.size()};
}

ChunkedDecoder::Step ChunkedDecoder::readTrailer(std::string_view buffered, std::size_t capacity, bool atEnd)
{
    if (buffered.size() < kCrLf.size()) {
        if (atEnd) {
            return fail("http: unexpected EOF reading trailer");
        }
        // If input is not at its end, it waits, unless the read buffer can never hold two bytes.
        if (!canReadMore(buffered, capacity, atEnd)) {
            return fail("http: suspiciously long trailer after chunked body");
        }
        return {Status::NeedMore};
    }
    // A CR LF right after the last-chunk line means there are no trailer fields.
    if (buffered.starts_with(kCrLf)) {
        phase_ = Phase::Done;
        return {Status::End, kCrLf.size()};
    }
    // The whole block must be in the buffer before a line of it is read, so
    // that a trailer without end cannot hold the connection's memory.
    const std::string_view window = buffered.substr(0, std::min(buffered.size(), capacity));
    const std::size_t blankLine = window.find("\r\n\r\n");
    if (blankLine == std::string_view::npos) {
        if (!canReadMore(buffered, capacity, atEnd)) {
            return fail("http: suspiciously long trailer after chunked body");
        }
        return {Status::NeedMore};
    }
    // The block runs through the first CR LF CR LF, but readTrailerBlock may stop earlier, so the
    // skip is the length it read; the fields are kept in trailer_.
    TrailerBlock block = readTrailerBlock(buffered.substr(0, blankLine + 4));
    if (!block.ok) {
        return fail("malformed MIME header line: " + block.malformedLine);
    }
    trailer_ = std::move(block.fields);
    phase_ = Phase::Done;
    return {Status::End, block.length};
}

} // namespace http
