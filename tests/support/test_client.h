#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

using namespace std::chrono_literals;

/// A blocking HTTP client for tests, with a deadline on every wait so that
/// a broken server fails a test instead of hanging it.
class TestClient {
public:
    explicit TestClient(std::uint16_t port, std::string_view host = "127.0.0.1");

    bool connected() const { return connected_; }
    void send(std::string_view bytes);
    void shutdownSend();

    /// Reads one reply framed by its head: by "Content-Length", chunked, or
    /// up to the close. `bodyless`: the request was HEAD. When the wait runs
    /// out, the connection ends or the framing breaks first: all that came.
    std::string readReply(bool bodyless = false);

    /// Reads until the server closes the connection or `timeout` passes.
    std::string readUntilClose(std::chrono::milliseconds timeout = 5s);
    /// Whether the server closed the connection (saw end of stream).
    bool sawClose() const { return sawClose_; }

private:
    /// One read, appended to what is held; false when nothing came in time
    /// or the connection ended.
    bool readMore(std::chrono::steady_clock::time_point deadline);

    asio::io_context context_;
    asio::ip::tcp::socket socket_;
    bool connected_ = false;
    bool sawClose_ = false;
    std::string pending_;
};

} // namespace testing_support
