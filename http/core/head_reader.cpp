/*
 * Turns the bytes of one connection into a single Request head, a line at a time. feed drives the
 * phases: an optional skip of stray CR and LF bytes after a POST, then the request line, then
 * field lines handed to a FieldBlock until it reports the empty line. A line cut off by the end of
 * one feed waits in partialLine_ and is joined with its end when the line feed arrives. finishHead
 * then fills in host, framing and the HTTP/2 preface flag and runs the checks in order, each only
 * while state_ is still Reading; fail records the first error, which also ends the feed loop.
 */
#include "http/core/head_reader.h"

#include "http/core/decimal.h"

#include <algorithm>
#include <utility>

namespace http {

namespace {

constexpr int kMaxVersionNumber = 1'000'000;
// At most this many CR or LF bytes are skipped before the request line.
constexpr std::size_t kStrayBytesAfterPost = 4;

// Decimal digits with an optional sign; "-0" and leading zeros are fine.
std::optional<int> parseVersionNumber(std::string_view text)
{
    const auto value = readDecimal(text, Signs::PlusOrMinus, kMaxVersionNumber);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// A line ending in CR CR LF keeps one CR after splitLine, and FieldBlock trims only blanks and
// tabs, so that CR lands in the value and fails here.
bool isForbiddenValueByte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

} // namespace

std::optional<HttpVersion> parseHttpVersion(std::string_view text)
{
    // Exact matches for the common versions skip the general parse.
    if (text == "HTTP/1.1") {
        return HttpVersion{1, 1};
    }
    if (text == "HTTP/1.0") {
        return HttpVersion{1, 0};
    }
    constexpr std::string_view prefix = "HTTP/";
    if (text.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    // Leading zeros are accepted: "HTTP/01.1" gives {1, 1}.
    const auto major = parseVersionNumber(text.substr(0, dot));
    const auto minor = parseVersionNumber(text.substr(dot + 1));
    if (!major || !minor) {
        return std::nullopt;
    }
    return HttpVersion{*major, *minor};
}

HeadReader::HeadReader(bool afterPost) : phase_(afterPost ? Phase::SkipAfterPost : Phase::RequestLine) {}

std::size_t HeadReader::feed(std::string_view input, bool atEnd)
{
    std::size_t used = 0;
    while (state_ == State::Reading) {
        const std::string_view rest = input.substr(used);
        if (phase_ == Phase::SkipAfterPost) {
            // Nothing is consumed here, so the caller must feed these bytes again with more behind
            // them.
            if (rest.size() < kStrayBytesAfterPost && !atEnd) {
                break; // wait until the stray bytes, if any, are all here
            }
            // "\r\nGET" skips 2 bytes; "\r\n\r\n" has no other byte in the window, so
            // find_first_not_of gives npos and min caps the skip at 4.
            used += strayLineEnds(rest);
            phase_ = Phase::RequestLine;
            continue;
        }
        const std::size_t lf = rest.find('\n');
        if (lf != std::string_view::npos) {
            // The line end goes along so that splitLine can strip it, including a CR before the
            // LF.
            takeLine(rest.substr(0, lf + 1));
            used += lf + 1;
            continue;
        }
        // A line may outgrow the read buffer; only the head budget bounds it.
        partialLine_.append(rest);
        used += rest.size();
        if (!atEnd) {
            break;
        }
        // If the leftover bytes form a valid request line or field line, the next pass finds
        // nothing and fails with EndInsideHead, so a head whose empty line has no LF is never
        // accepted.
        processEndOfInput();
    }
    return used;
}

std::size_t HeadReader::strayLineEnds(std::string_view input)
{
    const std::string_view window = input.substr(0, kStrayBytesAfterPost);
    return std::min(window.find_first_not_of("\r\n"), window.size());
}

void HeadReader::takeLine(std::string_view lineWithEnd)
{
    // With no bytes carried over, the line is parsed from the input itself without a copy.
    if (partialLine_.empty()) {
        processLine(splitLine(lineWithEnd).line);
        return;
    }
    partialLine_.append(lineWithEnd);
    // The joined copy outlives processLine, and the exchange leaves partialLine_ empty for the
    // next line.
    const std::string joined = std::exchange(partialLine_, {});
    processLine(splitLine(joined).line);
}

void HeadReader::processLine(std::string_view line)
{
    if (phase_ == Phase::RequestLine) {
        processRequestLine(line);
        return;
    }
    switch (fields_.addLine(line)) {
    case FieldBlock::Result::More:
        break;
    case FieldBlock::Result::Done:
        finishHead();
        break;
    case FieldBlock::Result::Malformed:
        fail(HeadError::MalformedFieldLine);
        break;
    }
}

// The bytes received before the end count as a line of their own.
void HeadReader::processEndOfInput()
{
    if (!partialLine_.empty()) {
        // The leftover is not passed through splitLine, so a trailing CR stays in the line.
        const std::string line = std::exchange(partialLine_, {});
        processLine(line);
    } else if (phase_ == Phase::RequestLine) {
        fail(HeadError::EndBeforeRequest);
    } else {
        fail(HeadError::EndInsideHead);
    }
}

// request-line = method SP request-target SP HTTP-version
void HeadReader::processRequestLine(std::string_view line)
{
    const std::size_t firstBlank = line.find(' ');
    const std::size_t secondBlank
        = firstBlank == std::string_view::npos ? firstBlank : line.find(' ', firstBlank + 1);
    // "GET /" has one blank and fails here; in "GET / HTTP/1.1 x" the protocol becomes "HTTP/1.1
    // x" and fails as a version.
    if (secondBlank == std::string_view::npos) {
        fail(HeadError::MalformedRequestLine);
        return;
    }
    Request& r = request_;
    r.method.assign(line.substr(0, firstBlank));
    r.target.assign(line.substr(firstBlank + 1, secondBlank - firstBlank - 1));
    r.protocol.assign(line.substr(secondBlank + 1));
    const auto version = parseHttpVersion(r.protocol);
    if (!version) {
        fail(HeadError::MalformedVersion);
        return;
    }
    r.version = *version;
    auto url = parseTarget(r.method, r.target);
    if (!url) {
        fail(HeadError::MalformedTarget);
        return;
    }
    r.url = std::move(*url);
    phase_ = Phase::Fields;
}

void HeadReader::finishHead()
{
    Request& r = request_;
    r.header = fields_.takeFields();
    const bool blockWasEmpty = r.header.empty();

    // A host in the parsed target wins over the Host field; either way it is copied into its own
    // string, so removing Host below leaves it intact.
    r.host = !r.url.host.empty() ? r.url.host : std::string(r.header.get("Host"));

    // HTTP/1.0 caches know only "Pragma: no-cache".
    if (r.header.get("Pragma") == "no-cache" && !r.header.has("Cache-Control")) {
        r.header.set("Cache-Control", "no-cache");
    }

    const FramingResult framing = frameBody(r.version, r.method, r.header);
    if (framing.error) {
        fail(HeadError::FramingFailed);
        return;
    }
    r.framing = framing.framing;

    r.preface = r.method == "PRI" && blockWasEmpty && r.url.path == "*" && r.protocol == "HTTP/2.0";
    if (r.preface) {
        r.framing.declaredLength = -1; // what follows is not ours to read
    }

    // The version check runs first, so a version that is neither 1.x nor the preface's is reported
    // as that, never as a Host error.
    checkVersionSupport();
    if (state_ == State::Reading) {
        checkHost();
    }
    if (state_ == State::Reading) {
        checkFields();
    }
    if (state_ == State::Reading) {
        r.header.remove("Host");
        state_ = State::Accepted;
    }
}

void HeadReader::checkVersionSupport()
{
    const Request& r = request_;
    const bool http1 = r.version.major == 1;
    const bool prefaceLine = r.version.major == 2 && r.version.minor == 0 && r.method == "PRI" && r.target == "*";
    if (!http1 && !prefaceLine) {
        fail(HeadError::UnsupportedVersion);
    }
}

void HeadReader::checkHost()
{
    const Request& r = request_;
    const auto& hosts = r.header.values("Host");
    // A request below HTTP/1.1 may omit Host, and so may the preface.
    if (r.version.atLeast(1, 1) && hosts.empty() && !r.preface) {
        fail(HeadError::MissingHost);
    } else if (hosts.size() > 1) {
        fail(HeadError::TooManyHosts);
    } else if (hosts.size() == 1
               && !std::all_of(hosts.front().begin(), hosts.front().end(),
                               [](char c) { return isHostChar(static_cast<unsigned char>(c)); })) {
        fail(HeadError::MalformedHost);
    }
}

void HeadReader::checkFields()
{
    for (const auto& field : request_.header) {
        // White space kept before the colon fails here: "Host :x" yields the name "Host ", which
        // is no token.
        if (!isToken(field.name)) {
            fail(HeadError::InvalidHeaderName);
            return;
        }
        for (const auto& value : field.values) {
            if (std::any_of(value.begin(), value.end(),
                            [](char c) { return isForbiddenValueByte(static_cast<unsigned char>(c)); })) {
                fail(HeadError::InvalidHeaderValue);
                return;
            }
        }
    }
}

// fail does not return from its caller, so each caller returns on its own; the feed loop stops
// once state_ leaves Reading.
void HeadReader::fail(HeadError error)
{
    state_ = State::Failed;
    error_ = error;
}

} // namespace http
