/*
 * Decides and writes the head of an HTTP reply, working on a snapshot of the handler's headers.
 * planHead settles the automatic length and the keep-alive or close marks. The caller then throws
 * away the unread request body when the plan asks for it, and completeHead, given how that went,
 * adds content type, Date, framing and the closing Connection line. One template, appendHead,
 * writes the head through one of three sinks, so headLength counts exactly the bytes either
 * writeHead produces.
 */
#include "http/core/reply_head.h"

#include "http/core/ascii.h"
#include "http/core/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace http {

namespace {

// These are the media types detectContentType can return; kSniffLength bounds how much of the body
// it looks at.
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::size_t kSniffLength = 512;

// Reason phrases for the status line, searched front to back by knownStatusText; a code not listed
// gets a generated phrase instead.
struct StatusPhrase {
    int code;
    std::string_view text;
};

constexpr std::array<StatusPhrase, 62> kStatusPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

/// The code as the status line writes it: at least three digits.
struct StatusCode {
    // Room for any int that snprintf prints, sign included; length is 0 when snprintf reports an
    // error.
    char digits[16];
    std::size_t length;
};

// Codes from 100 to 999 are spelled digit by digit, so 404 gives '4', 404 / 10 % 10 = 0 and 404 %
// 10 = 4; any other code goes through "%03d", so 42 becomes "042" and 1000 stays "1000".
StatusCode statusCodeDigits(int code)
{
    StatusCode out{};
    if (code >= 100 && code <= 999) {
        out.digits[0] = static_cast<char>('0' + code / 100);
        out.digits[1] = static_cast<char>('0' + code / 10 % 10);
        out.digits[2] = static_cast<char>('0' + code % 10);
        out.length = 3;
        return out;
    }
    const int n = std::snprintf(out.digits, sizeof out.digits, "%03d", code);
    out.length = static_cast<std::size_t>(std::max(n, 0));
    return out;
}

// An empty view means the code is not in the table, which appendStatusLine takes as the cue to
// write "status code" and the digits.
std::string_view knownStatusText(int code)
{
    const auto it = std::find_if(kStatusPhrases.begin(), kStatusPhrases.end(),
                                 [code](const StatusPhrase& p) { return p.code == code; });
    return it == kStatusPhrases.end() ? std::string_view{} : it->text;
}

/// What the sniffing passes over before the first bytes it looks at.
constexpr std::string_view kSniffSpace = "\t\n\f\r ";

/// Counts what a head would take, so that it can be written in place.
struct LengthSink {
    std::size_t length = 0;
    void append(std::string_view bytes) { length += bytes.size(); }
    void push(char) { ++length; }
};

// Writes with no bounds check; the buffer must have been sized with headLength for the same
// arguments.
struct BufferSink {
    char* at;
    void append(std::string_view bytes)
    {
        std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    }
    void push(char c) { *at++ = c; }
};

struct StringSink {
    std::string& out;
    void append(std::string_view bytes) { out.append(bytes); }
    void push(char c) { out.push_back(c); }
};

// Header values never carry line breaks onto the wire: each CR and LF
// becomes a blank, and white space goes from both ends.
bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

template <typename Sink>
void appendCleanValue(Sink& out, std::string_view value)
{
    // Both branches emit one byte per byte of the trimmed value, so counted and written lengths
    // agree; with a line break each byte is pushed singly, so "a\r\nb" becomes "a  b".
    value = trim(value, kBlanksTabsAndLineEnds);
    if (value.find('\r') == std::string_view::npos && value.find('\n') == std::string_view::npos) {
        out.append(value);
        return;
    }
    for (char c : value) {
        out.push(isLineBreak(c) ? ' ' : c);
    }
}

template <typename Sink>
void appendLine(Sink& out, std::string_view name, std::string_view value)
{
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
}

template <typename Sink>
void appendStatusLine(Sink& out, HttpVersion version, int status)
{
    const StatusCode code = statusCodeDigits(status);
    // Any version below 1.1, 0.9 included, is answered as HTTP/1.0. An unknown 299 on HTTP/1.1
    // gives "HTTP/1.1 299 status code 299\r\n".
    out.append(version.atLeast(1, 1) ? "HTTP/1.1 " : "HTTP/1.0 ");
    out.append(std::string_view(code.digits, code.length));
    out.push(' ');
    const std::string_view known = knownStatusText(status);
    if (known.empty()) {
        out.append("status code ");
        out.append(std::string_view(code.digits, code.length));
    } else {
        out.append(known);
    }
    out.append("\r\n");
}

template <typename Sink>
void appendHead(Sink& out, HttpVersion version, int status, const HeaderMap& snapshot, const AddedLines& added,
                std::string_view date)
{
    appendStatusLine(out, version, status);
    // A field with several values gets one cleaned line per value; the added lines then follow in
    // the fixed order Date, Content-Length, Content-Type, Connection, Transfer-Encoding, and date
    // is read only when added.date is set.
    for (const auto& field : snapshot) {
        for (const std::string_view value : field.values) {
            out.append(field.name);
            out.append(": ");
            appendCleanValue(out, value);
            out.append("\r\n");
        }
    }
    if (added.date) {
        appendLine(out, "Date", date);
    }
    if (added.contentLength) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, added.contentLengthValue).ptr;
        appendLine(out, "Content-Length", std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    if (!added.contentType.empty()) {
        appendLine(out, "Content-Type", added.contentType);
    }
    if (!added.connection.empty()) {
        appendLine(out, "Connection", added.connection);
    }
    if (added.chunked) {
        appendLine(out, "Transfer-Encoding", "chunked");
    }
    out.append("\r\n");
}

} // namespace

// Informational 1xx, 204 and 304 replies carry no body; every other code may have one, including
// codes outside the usual ranges.
bool statusAllowsBody(int code) { return !((code >= 100 && code <= 199) || code == 204 || code == 304); }

std::string_view detectContentType(std::string_view body)
{
    // Only leading tab, LF, FF, CR and space within the first 512 bytes are skipped. "<a " or
    // "<a>", with the letter in either case, means HTML and anything else octet-stream, so "\n<A
    // href" is HTML and "hello" is octet-stream.
    body = trimFront(body.substr(0, kSniffLength), kSniffSpace);
    if (body.empty()) {
        return kPlainText;
    }
    const bool anchorTag = body.size() >= 3 && body[0] == '<' && (body[1] == 'a' || body[1] == 'A')
        && (body[2] == ' ' || body[2] == '>');
    return anchorTag ? kHtml : kOctetStream;
}

HeadPlan planHead(const HeadFacts& facts, std::string_view passedOn, std::int64_t declaredLength,
                  bool closeAfterReply, HeaderMap& snapshot)
{
    HeadPlan plan;
    plan.declaredLength = declaredLength;
    plan.closeAfterReply = closeAfterReply;
    const bool bodyAllowed = statusAllowsBody(facts.status);

    // The length comes from the passed-on bytes only when the handler has finished, set no
    // Content-Length and may send a body; a HEAD reply with nothing passed on gets none. A
    // finished GET that passed on "hello" gets Content-Length: 5.
    if (facts.handlingFinished && snapshot.get("Content-Length").empty() && bodyAllowed
        && (!facts.isHead || !passedOn.empty())) {
        plan.declaredLength = static_cast<std::int64_t>(passedOn.size());
        plan.added.contentLength = true;
        plan.added.contentLengthValue = plan.declaredLength;
    }
    const bool lengthDeclared = plan.declaredLength != -1;

    // A reply that ends the connection anyway promises no keep-alive.
    if (!plan.closeAfterReply && facts.keepAliveToken && (facts.isHead || lengthDeclared || !bodyAllowed)) {
        // Keep-alive is offered only when the request asked for it and the reply's end can be seen
        // without closing: a HEAD request, a known length or a status without body. A Connection
        // field set by the handler is left as it is.
        if (!snapshot.has("Connection")) {
            plan.added.connection = "keep-alive";
        }
    } else if (!facts.version.atLeast(1, 1) || facts.closeToken) {
        // Also reached when a 1.0 client asked for keep-alive but the reply has no known length,
        // so such a client is closed on.
        plan.closeAfterReply = true;
    }
    // Here only the exact value "close" counts; completeHead later also finds a close token within
    // a list.
    if (snapshot.get("Connection") == "close") {
        plan.closeAfterReply = true;
    }
    // The client may still be waiting to send that body, or sending it
    // now; the next bytes on the wire cannot be trusted as a request.
    if (facts.expectContinueUnread) {
        plan.closeAfterReply = true;
    }
    // A chunked request body (-1) counts as unread too; a connection about to close need not read
    // the rest.
    plan.drainRequestBody = facts.requestDeclaredLength != 0 && !plan.closeAfterReply;
    return plan;
}

void completeHead(HeadPlan& plan, const HeadFacts& facts, DrainOutcome drain, std::string_view passedOn,
                  HeaderMap& snapshot)
{
    if (plan.drainRequestBody) {
        // Past the body limit, any handler Connection field is replaced by "close" so the client
        // learns of the close; a failed drain just closes.
        if (drain == DrainOutcome::TooLarge) {
            plan.closeAfterReply = true;
            plan.bodyLimitHit = true;
            snapshot.remove("Connection");
            plan.added.connection = "close";
        } else if (drain == DrainOutcome::Failed) {
            plan.closeAfterReply = true;
        }
    }

    const bool bodyAllowed = statusAllowsBody(facts.status);
    // The type is sniffed from the passed-on bytes, HEAD replies included.
    if (bodyAllowed && !snapshot.has("Content-Type")) {
        plan.added.contentType = detectContentType(passedOn);
    }
    if (facts.status == 304) {
        snapshot.remove("Content-Type");
    }
    if (!bodyAllowed) {
        snapshot.remove("Content-Length");
        snapshot.remove("Transfer-Encoding");
    }
    plan.added.date = !snapshot.has("Date");

    // An HTTP/1.0 GET with no known length ends up UntilClose and forces a close. The same reply
    // on 1.1 is chunked and loses any handler Content-Length, and a known length drops a handler
    // Transfer-Encoding.
    if (facts.isHead || !bodyAllowed) {
        plan.framing = ReplyFraming::None;
    } else if (plan.declaredLength != -1) {
        plan.framing = ReplyFraming::Identity;
        snapshot.remove("Transfer-Encoding");
    } else if (facts.version.atLeast(1, 1)) {
        plan.framing = ReplyFraming::Chunked;
        plan.added.chunked = true;
        snapshot.remove("Content-Length");
    } else {
        plan.framing = ReplyFraming::UntilClose;
        plan.closeAfterReply = true;
    }

    // A 1.1 client is told "close"; a 1.0 client gets no line, since closing is its default.
    if (plan.closeAfterReply && !hasToken(snapshot.get("Connection"), "close")) {
        snapshot.remove("Connection");
        if (facts.version.atLeast(1, 1)) {
            plan.added.connection = "close";
        }
    }
}

void writeHead(std::string& out, HttpVersion version, int status, const HeaderMap& snapshot,
               const AddedLines& added, std::string_view date)
{
    StringSink sink{out};
    appendHead(sink, version, status, snapshot, added, date);
}

std::size_t headLength(HttpVersion version, int status, const HeaderMap& snapshot, const AddedLines& added,
                       std::string_view date)
{
    LengthSink sink;
    appendHead(sink, version, status, snapshot, added, date);
    return sink.length;
}

void writeHead(char* out, HttpVersion version, int status, const HeaderMap& snapshot, const AddedLines& added,
               std::string_view date)
{
    BufferSink sink{out};
    appendHead(sink, version, status, snapshot, added, date);
}

std::string chunkSizeLine(std::size_t length)
{
    char digits[24];
    // Lowercase hexadecimal without leading zeros: 255 gives "ff\r\n" and 0 gives "0\r\n".
    const auto end = std::to_chars(digits, digits + sizeof digits, length, 16).ptr;
    std::string line(digits, end);
    line.append("\r\n");
    return line;
}

std::int64_t parseDeclaredLength(std::string_view value)
{
    // The value has always been read as one optional "+" before a number
    // that may carry its own sign, so "+-0" reads as 0, as "-0" does; the
    // reader takes a single sign, so that pair loses its "+" here.
    if (value.starts_with("+-")) {
        value.remove_prefix(1);
    }
    const auto length = readDecimal(value, Signs::PlusOrMinus, std::numeric_limits<std::int64_t>::max());
    // A value readDecimal rejects, or a negative one such as "-3", yields -1.
    return length && *length >= 0 ? *length : -1;
}

bool mayReuseConnection(const ReuseFacts& facts)
{
    if (facts.closeAfterReply) {
        return false;
    }
    // A declared length of 10 with only 7 bytes written forbids reuse, unless the request was HEAD
    // or the status allows no body.
    if (!facts.isHead && facts.declaredLength != -1 && facts.bodyAllowed
        && facts.bytesWritten != facts.declaredLength) {
        return false;
    }
    return !facts.writeFailed && !facts.bodyClosedEarly;
}

} // namespace http
