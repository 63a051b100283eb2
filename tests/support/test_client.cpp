/*
 * A blocking test client built on its own io_context. Each read starts one async_read_some and
 * runs the context until a deadline; if time runs out, it cancels the read and waits for the
 * handler. Received bytes collect in pending_. readReply hands out one framed reply and keeps any
 * bytes past it for the next call, while readUntilClose hands out everything.
 */
#include "support/test_client.h"

#include "support/reply_framing.h"

#include <asio/buffer.hpp>
#include <asio/connect.hpp>
#include <asio/error.hpp>
#include <asio/write.hpp>

#include <utility>

namespace testing_support {

namespace {

constexpr auto kWait = 5s;

} // namespace

TestClient::TestClient(std::uint16_t port, std::string_view host) : socket_(context_)
{
    std::error_code error;
    // A failed connect only leaves connected_ false; later sends and reads run on the unconnected
    // socket and ignore their errors.
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address(std::string(host)), port), error);
    connected_ = !error;
}

void TestClient::send(std::string_view bytes)
{
    std::error_code ignored;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ignored);
}

void TestClient::shutdownSend()
{
    std::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_send, ignored);
}

bool TestClient::readMore(std::chrono::steady_clock::time_point deadline)
{
    if (sawClose_) {
        return false;
    }
    char buffer[16384];
    bool done = false;
    bool gotData = false;
    // An error other than a cancellation, including end of stream, marks the connection closed; a
    // cancel caused by this client's own timeout does not.
    socket_.async_read_some(asio::buffer(buffer), [&](std::error_code error, std::size_t n) {
        done = true;
        pending_.append(buffer, n);
        gotData = n > 0;
        if (error && error != asio::error::operation_aborted) {
            sawClose_ = true;
        }
    });
    // The context must be restarted because a run that returned earlier leaves it stopped.
    context_.restart();
    context_.run_until(deadline);
    if (!done) {
        // After a cancel, the context runs until the handler has run, because the handler uses
        // buffer and the locals on this stack frame.
        socket_.cancel();
        context_.restart();
        context_.run();
    }
    return gotData;
}

std::string TestClient::readReply(bool bodyless)
{
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Keeps reading while the framing needs more bytes and reads still bring data; sawClose_ is
    // passed as ended, so a reply delimited by the close completes.
    while (frameReply(pending_, bodyless, sawClose_).status == Framing::Status::NeedMore && readMore(deadline)) {
    }
    const Framing framing = frameReply(pending_, bodyless, sawClose_);
    // A reply that never came whole is handed over as far as it came, so
    // that the test's comparison shows where it stopped.
    const std::size_t length = framing.status == Framing::Status::Complete ? framing.length : pending_.size();
    std::string reply = pending_.substr(0, length);
    pending_.erase(0, length);
    return reply;
}

std::string TestClient::readUntilClose(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!sawClose_ && std::chrono::steady_clock::now() < deadline) {
        readMore(deadline);
    }
    // Everything held is handed over and pending_ is left empty.
    return std::exchange(pending_, {});
}

} // namespace testing_support
