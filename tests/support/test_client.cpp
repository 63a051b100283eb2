#include "support/test_client.h"

#include "support/header_text.h"

#include <asio/buffer.hpp>
#include <asio/connect.hpp>
#include <asio/error.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cctype>

namespace testing_support {

namespace {

constexpr auto kWait = 5s;

} // namespace

TestClient::TestClient(std::uint16_t port, std::string_view host) : socket_(context_)
{
    std::error_code error;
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
    socket_.async_read_some(asio::buffer(buffer), [&](std::error_code error, std::size_t n) {
        done = true;
        pending_.append(buffer, n);
        gotData = n > 0;
        if (error && error != asio::error::operation_aborted) {
            sawClose_ = true;
        }
    });
    context_.restart();
    context_.run_until(deadline);
    if (!done) {
        socket_.cancel();
        context_.restart();
        context_.run();
    }
    return gotData;
}

bool TestClient::readUntil(std::string_view marker, std::chrono::steady_clock::time_point deadline)
{
    while (pending_.find(marker) == std::string::npos) {
        if (!readMore(deadline)) {
            return false;
        }
    }
    return true;
}

bool TestClient::readAtLeast(std::size_t count, std::chrono::steady_clock::time_point deadline)
{
    while (pending_.size() < count) {
        if (!readMore(deadline)) {
            return false;
        }
    }
    return true;
}

std::string TestClient::readReply(bool bodyless)
{
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    if (!readUntil("\r\n\r\n", deadline)) {
        return std::exchange(pending_, {});
    }
    const std::size_t headLength = pending_.find("\r\n\r\n") + 4;
    const std::string head = pending_.substr(0, headLength);
    const int status = std::atoi(head.c_str() + 9);
    std::size_t replyLength = headLength;
    if (!bodyless && status != 304 && status != 204 && status / 100 != 1) {
        const std::string length = headerValue(head, "Content-Length");
        if (!length.empty()) {
            replyLength += std::stoul(length);
            readAtLeast(replyLength, deadline);
        } else if (lowerCase(headerValue(head, "Transfer-Encoding")) == "chunked") {
            readUntil("\r\n0\r\n\r\n", deadline);
            replyLength = pending_.find("\r\n0\r\n\r\n", headLength - 2) + 7;
        } else {
            while (readMore(deadline)) {
            }
            replyLength = pending_.size();
        }
    }
    replyLength = std::min(replyLength, pending_.size());
    std::string reply = pending_.substr(0, replyLength);
    pending_.erase(0, replyLength);
    return reply;
}

std::string TestClient::readUntilClose(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!sawClose_ && std::chrono::steady_clock::now() < deadline) {
        readMore(deadline);
    }
    return std::exchange(pending_, {});
}

} // namespace testing_support
