/*
 * Serves one connection as a loop of requests over a single ConnectionIo, whose buffered bytes
 * carry from one request to the next. Each turn builds a fresh HeadReader, told whether the
 * previous request was a POST, and feeds it within a byte budget. A head that is not accepted ends
 * the connection through refuse, either silently or with a fixed 400 or 431 reply. An accepted
 * head gets a RequestBody and a Reply, passes the "Expect" check, goes to the router and has its
 * reply finished. A thrown failure is logged and closes the connection; otherwise the reply
 * decides whether the loop reads another head.
 */
#include "http/connection.h"

#include "http/body.h"
#include "http/connection_io.h"
#include "http/head_reader.h"
#include "http/reply.h"

#include <asio/error.hpp>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace http {

namespace {

/// Bytes a request head may take from the socket.
constexpr std::int64_t kHeadBudget = 1'048'576 + 4'096;
// Caps the exception description that describeHandlerFailure puts into the log line.
constexpr std::size_t kMaxTraceLength = 65'536;

constexpr std::string_view kBadRequest
    = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n400 Bad Request";
constexpr std::string_view kHeadTooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: "
                                           "text/plain\r\nConnection: close\r\n\r\n431 Request Header Fields Too "
                                           "Large";

enum class Refusal { Silent, BadRequest, BadRequestWithReason, HeadTooLarge };

struct HeadRead {
    bool accepted = false;
    Refusal refusal = Refusal::Silent;
};

// Order matters: a reader's own rejection wins even when the budget also ran out, so its reason
// still reaches the client.
Refusal refusalFor(const HeadReader& reader, std::int64_t budgetLeft, const std::error_code& readError)
{
    if (reader.failure() == HeadReader::Failure::Rejected) {
        return Refusal::BadRequestWithReason;
    }
    if (budgetLeft == 0) {
        return Refusal::HeadTooLarge;
    }
    // An unanswered keep-alive probe says the peer is gone: nobody to tell.
    if (readError == asio::error::timed_out) {
        return Refusal::Silent;
    }
    const bool cleanEnd = !readError || readError == asio::error::eof;
    // The peer closed cleanly before a complete head, as between keep-alive requests, so nothing
    // is sent.
    if (reader.failure() == HeadReader::Failure::EndOfStream && cleanEnd) {
        return Refusal::Silent;
    }
    return Refusal::BadRequest;
}

asio::awaitable<HeadRead> readHead(ConnectionIo& io, HeadReader& reader)
{
    // Once the budget is spent the reader is fed with atEnd set, and the loop relies on that
    // settling it, because no more reads happen.
    std::int64_t budget = kHeadBudget;
    bool atEnd = false;
    for (;;) {
        io.consume(reader.feed(io.buffered(), atEnd));
        if (reader.state() != HeadReader::State::Reading) {
            break;
        }
        if (budget == 0) {
            atEnd = true; // what the budget does not allow reads as the end of the data
            continue;
        }
        // Never asks for more than the budget has left, so a head never takes more than
        // kHeadBudget (1,052,672) bytes from the socket.
        const auto limit = static_cast<std::size_t>(std::min<std::int64_t>(budget, ConnectionIo::kBufferSize));
        const std::size_t got = co_await io.fill(limit);
        budget -= static_cast<std::int64_t>(got);
        // A fill that returns 0 bytes is treated as the end of the stream.
        atEnd = got == 0;
    }
    if (reader.state() == HeadReader::State::Accepted) {
        co_return HeadRead{true, Refusal::Silent};
    }
    co_return HeadRead{false, refusalFor(reader, budget, io.readError())};
}

asio::awaitable<void> refuse(ConnectionIo& io, Refusal refusal, const std::string& reason)
{
    switch (refusal) {
    case Refusal::Silent:
        io.close();
        break;
    case Refusal::BadRequest:
        co_await io.writeRaw(kBadRequest);
        io.close();
        break;
    case Refusal::BadRequestWithReason:
        // The reason follows the body text, giving "400 Bad Request: " and then the reader's
        // reason.
        co_await io.writeRaw(std::string(kBadRequest) + ": " + reason);
        io.close();
        break;
    // Unlike the other refusals, this one half-closes before closing instead of closing at once.
    case Refusal::HeadTooLarge:
        co_await io.writeRaw(kHeadTooLarge);
        co_await io.halfCloseAndClose();
        break;
    }
}

/// Applies "Expect". Returns false when the request was answered with 417.
asio::awaitable<bool> meetExpectation(const Request& request, Reply& reply, RequestBody& body)
{
    const std::string_view expect = request.header.get("Expect");
    if (hasToken(expect, "100-continue")) {
        // Chunked framing stores a declaredLength of -1, which is nonzero, so a chunked body also
        // gets the interim reply.
        if (request.version.atLeast(1, 1) && request.framing.declaredLength != 0) {
            body.expectContinue();
        }
        co_return true;
    }
    if (expect.empty()) {
        co_return true;
    }
    // Any other non-empty "Expect" is answered with 417, and the connection is marked to close.
    reply.header().set("Connection", "close");
    reply.setStatus(417);
    co_await reply.finish();
    co_return false;
}

std::string currentExceptionType()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return "unknown";
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                     std::free);
    // Falls back to the mangled name when demangling fails (status is nonzero or the result is
    // null).
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type->name());
}

// C++ keeps no call stack once an exception unwinds; the failure's type is
// the closest honest substitute.
std::string describeHandlerFailure(const std::string& remoteAddress, std::string_view message)
{
    std::string trace = "exception of type " + currentExceptionType();
    trace.resize(std::min(trace.size(), kMaxTraceLength));
    return "http: panic serving " + remoteAddress + ": " + std::string(message) + "\n" + trace;
}

} // namespace

asio::awaitable<void> serveConnection(Stream& stream, std::string remoteAddress, const Router& router,
                                      Logger& logger)
{
    ConnectionIo io(stream);
    std::string previousMethod;
    for (;;) {
        // A new reader for each request; only the previous method carries over between requests.
        HeadReader reader(previousMethod == "POST");
        const HeadRead head = co_await readHead(io, reader);
        if (!head.accepted) {
            co_await refuse(io, head.refusal, reader.reason());
            co_return;
        }
        Request& request = reader.request();
        previousMethod = request.method;
        request.remoteAddress = remoteAddress;
        RequestBody body(io, request);
        // The body lives only for this turn of the loop, so request.body must not be kept past it.
        request.body = &body;
        Reply reply(request, io, body);
        if (request.preface) {
            reply.markCloseAfterReply();
        }

        std::string failure;
        try {
            // False means a 417 was already sent; the connection is closed without dispatching.
            if (!co_await meetExpectation(request, reply, body)) {
                io.close();
                co_return;
            }
            co_await router.dispatch(reply, request);
            co_await reply.finish();
        } catch (const std::exception& e) {
            failure = describeHandlerFailure(remoteAddress, e.what());
        } catch (...) {
            failure = describeHandlerFailure(remoteAddress, "unknown failure");
        }
        if (!failure.empty()) {
            logger.log(failure);
            // Flushes what the handler had already written before closing.
            co_await io.flush();
            io.close();
            co_return;
        }
        if (!reply.keepConnection()) {
            // When the reply keeps the connection, the loop reads the next head from the same io.
            if (reply.lingerBeforeClose()) {
                co_await io.halfCloseAndClose();
            } else {
                co_await io.flush();
                io.close();
            }
            co_return;
        }
    }
}

} // namespace http
