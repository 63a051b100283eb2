#pragma once

#include "http/core/header.h"
#include "http/core/request.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace http {

/// Whether a reply with this status may carry a body.
bool statusAllowsBody(int code);

/// The media type of a body whose handler named none, from its first bytes.
std::string_view detectContentType(std::string_view body);

/// Lines the reply adds after the handler's own headers, in this order.
struct AddedLines {
    bool date = false;
    bool contentLength = false;
    std::int64_t contentLengthValue = 0;
    std::string_view contentType;
    std::string_view connection;
    bool chunked = false;
};

enum class ReplyFraming { None, Identity, Chunked, UntilClose };

/// What the reply and its request tell about the head about to be written.
struct HeadFacts {
    int status = 200;
    HttpVersion version;        ///< the request's
    bool isHead = false;        ///< the request's method is HEAD
    bool keepAliveToken = false; ///< HTTP/1.0 request asking for keep-alive
    bool closeToken = false;     ///< request's "Connection" holds "close"
    bool handlingFinished = false;
    bool expectContinueUnread = false; ///< "100-continue" body not read to its end
    std::int64_t requestDeclaredLength = 0;
};

/// How the unread rest of a request body went when it was thrown away.
enum class DrainOutcome { Drained, TooLarge, Failed };

/// The decisions taken when a reply's head is written. The planner works on
/// the head snapshot, never on the handler's own header map.
struct HeadPlan {
    AddedLines added;
    ReplyFraming framing = ReplyFraming::None;
    std::int64_t declaredLength = -1;
    bool closeAfterReply = false;
    bool bodyLimitHit = false;
    bool drainRequestBody = false; ///< throw away the unread request body before the head goes out
};

/// Everything decided before the unread request body is looked at: the
/// automatic length, keep-alive and close marks.
HeadPlan planHead(const HeadFacts& facts, std::string_view passedOn, std::int64_t declaredLength,
                  bool closeAfterReply, HeaderMap& snapshot);

/// The rest, once the request body has been drained (when it had to be):
/// content headers, "Date", framing and the closing "Connection" line.
void completeHead(HeadPlan& plan, const HeadFacts& facts, DrainOutcome drain, std::string_view passedOn,
                  HeaderMap& snapshot);

/// Appends the status line, the snapshot's headers in byte order, the added
/// lines and the empty line.
void writeHead(std::string& out, HttpVersion version, int status, const HeaderMap& snapshot,
               const AddedLines& added, std::string_view date);

/// How many bytes writeHead produces for the same arguments, so that a head
/// can be written straight into the connection's buffer.
std::size_t headLength(HttpVersion version, int status, const HeaderMap& snapshot, const AddedLines& added,
                       std::string_view date);

/// Writes the head at `out`, which has room for headLength bytes.
void writeHead(char* out, HttpVersion version, int status, const HeaderMap& snapshot, const AddedLines& added,
               std::string_view date);

/// The chunk-size line put before `length` bytes of chunked body.
std::string chunkSizeLine(std::size_t length);

/// Reads a handler's "Content-Length"; -1 when it is not a non-negative
/// decimal number.
std::int64_t parseDeclaredLength(std::string_view value);

/// Whether the connection may carry the next request after this reply.
struct ReuseFacts {
    bool closeAfterReply = false;
    bool isHead = false;
    bool bodyAllowed = true;
    std::int64_t declaredLength = -1;
    std::int64_t bytesWritten = 0;
    bool writeFailed = false;
    bool bodyClosedEarly = false;
};
bool mayReuseConnection(const ReuseFacts& facts);

} // namespace http
