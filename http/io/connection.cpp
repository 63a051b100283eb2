#include "http/io/connection.h"

#include "http/core/expectation.h"
#include "http/core/head_reader.h"
#include "http/core/head_refusal.h"
#include "http/io/buffer_pool.h"
#include "http/io/connection_io.h"
#include "http/io/reply.h"
#include "http/io/request_body.h"

#include <asio/error.hpp>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

namespace http {

namespace {

/// Bytes a request head may take from the socket.
constexpr std::int64_t kHeadBudget = 1'048'576 + 4'096;
constexpr std::size_t kMaxTraceLength = 65'536;

struct HeadRead {
    bool accepted = false;
    Refusal refusal = Refusal::Silent;
    std::string bytes{}; ///< what the refusal sends
};

ReadEnd readEndOf(const std::error_code& readError)
{
    if (readError == asio::error::timed_out) {
        return ReadEnd::TimedOut;
    }
    return !readError || readError == asio::error::eof ? ReadEnd::Clean : ReadEnd::Failed;
}

/// Reads a head, of which `alreadyRead` bytes were read from the socket
/// before: they count against the budget too.
asio::awaitable<HeadRead> readHead(ConnectionIo& io, HeadReader& reader, std::size_t alreadyRead)
{
    std::int64_t budget = kHeadBudget - static_cast<std::int64_t>(alreadyRead);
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
        const auto limit = static_cast<std::size_t>(std::min<std::int64_t>(budget, ConnectionIo::kBufferSize));
        const std::size_t got = co_await io.fill(limit);
        budget -= static_cast<std::int64_t>(got);
        atEnd = got == 0;
    }
    if (reader.state() == HeadReader::State::Accepted) {
        reader.request().readAt = io.lastReadAt();
        co_return HeadRead{true};
    }
    const HeadError error = *reader.error();
    const Refusal refusal = refusalFor(error, budget, readEndOf(io.readError()));
    co_return HeadRead{false, refusal, refusalBytes(refusal, error)};
}

asio::awaitable<void> refuse(ConnectionIo& io, const HeadRead& head)
{
    switch (head.refusal) {
    case Refusal::Silent:
        io.close();
        break;
    case Refusal::BadRequest:
    case Refusal::BadRequestWithReason:
        co_await io.writeRaw(head.bytes);
        io.close();
        break;
    case Refusal::HeadTooLarge:
        co_await io.writeRaw(head.bytes);
        co_await io.halfCloseAndClose();
        break;
    }
}

/// Applies "Expect". Returns false when the request was answered with 417.
asio::awaitable<bool> meetExpectation(const Request& request, Reply& reply, RequestBody& body)
{
    switch (expectationFor(request.header.get("Expect"), request.version, request.framing.declaredLength)) {
    case Expectation::None:
        co_return true;
    case Expectation::Continue:
        body.expectContinue();
        co_return true;
    case Expectation::Failed:
        break;
    }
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

/// What one request needs while it is read and answered. It is lent by the
/// worker's pool only while a request is in hand, so an idle connection
/// holds little.
struct Exchange {
    explicit Exchange(bool afterPost) : reader(afterPost) {}

    HeadReader reader;
    std::optional<RequestBody> body;
    std::optional<Reply> reply;
};

enum class Ending { KeepGoing, Close, Linger };

/// Answers an accepted request; whether the connection goes on.
asio::awaitable<Ending> answer(ConnectionIo& io, Exchange& exchange, const Router& router, Logger& logger,
                               const std::string& remoteAddress)
{
    Request& request = exchange.reader.request();
    request.remoteAddress = remoteAddress;
    RequestBody& body = exchange.body.emplace(io, request);
    Reply& reply = exchange.reply.emplace(request, io, body);
    if (request.preface || request.framing.closeAfterReply) {
        reply.markCloseAfterReply();
    }
    std::string failure;
    try {
        if (!co_await meetExpectation(request, reply, body)) {
            co_return Ending::Close;
        }
        co_await router.dispatch(reply, request, body);
        co_await reply.finish();
    } catch (const std::exception& e) {
        failure = describeHandlerFailure(remoteAddress, e.what());
    } catch (...) {
        failure = describeHandlerFailure(remoteAddress, "unknown failure");
    }
    if (!failure.empty()) {
        logger.log(failure);
        co_return Ending::Close;
    }
    if (reply.keepConnection()) {
        co_return Ending::KeepGoing;
    }
    co_return reply.lingerBeforeClose() ? Ending::Linger : Ending::Close;
}

asio::awaitable<void> endConnection(ConnectionIo& io, Ending ending)
{
    if (ending == Ending::Linger) {
        co_await io.halfCloseAndClose();
    } else {
        // What already passed into the write buffer reaches the client, even
        // after a failed handler.
        co_await io.flush();
        io.close();
    }
}

} // namespace

asio::awaitable<Pause> serveRequests(Stream& stream, ConnectionState& state, const Router& router, Logger& logger)
{
    ConnectionIo io(stream);
    io.preload(std::string_view(state.arrived.data(), state.arrivedLength), state.arrivalError, state.arrivedAt);
    std::size_t arrived = std::exchange(state.arrivedLength, 0);
    do {
        PooledObject<Exchange> exchange(state.afterPost);
        const HeadRead head = co_await readHead(io, exchange->reader, std::exchange(arrived, 0));
        if (!head.accepted) {
            co_await refuse(io, head);
            co_return Pause::Closed;
        }
        state.afterPost = exchange->reader.request().method == "POST";
        const Ending ending = co_await answer(io, *exchange, router, logger, state.remoteAddress);
        if (ending != Ending::KeepGoing) {
            co_await endConnection(io, ending);
            co_return Pause::Closed;
        }
    } while (!io.buffered().empty()); // a request sent ahead is answered at once
    co_return Pause::Idle;
}

} // namespace http
