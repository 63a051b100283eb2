#pragma once

#include "http/core/logger.h"
#include "http/io/router.h"
#include "platform/sockets.h"

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace http {

/// The pause after the next temporary accept failure: 5 ms after none,
/// then doubling up to one second.
std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous);

/// A delay as the log writes it: "5ms", "640ms", "1s".
std::string delayText(std::chrono::milliseconds delay);

/// Accepts connections on the calling thread and serves each on one of a
/// fixed set of worker threads, where it stays for its whole life.
class HttpServer {
public:
    HttpServer(const Router& router, Logger& logger, unsigned workerCount);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Opens the listener on `port` of every local address: one dual-stack
    /// IPv6 socket where the system has them, else IPv4.
    std::error_code open(std::uint16_t port);
    std::uint16_t port() const;

    /// Accepts until listening ends, and returns why.
    std::error_code serve();

    /// Ends serve(); callable from any thread.
    void stop();

private:
    struct Connection;

    struct Worker {
        asio::io_context context{1};
        asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
        std::thread thread;
        Connection* connections = nullptr; ///< every open one, touched on this worker's thread only
        std::chrono::steady_clock::time_point lastRelease{};

        /// Gives the memory a burst of connections freed back to the system,
        /// at most once a second: the allocator would keep its peak.
        void releaseMemoryNowIdle();
    };

    asio::awaitable<std::error_code> acceptLoop();
    Worker& nextWorker();
    /// Passes a newly accepted connection to the next worker.
    void handOver(Worker& worker, platform::Socket socket, const asio::ip::tcp::endpoint& peer);
    /// Closes every connection of the worker, so that its work runs out.
    static void closeConnections(Worker& worker);
    /// Serves requests on the connection's worker until it pauses.
    void serveBurst(std::unique_ptr<Connection> connection);
    /// Waits, without a coroutine, until the client sends again.
    void awaitNextRequest(std::unique_ptr<Connection> connection);

    const Router& router_;
    Logger& logger_;
    asio::io_context acceptContext_{1};
    asio::ip::tcp::acceptor acceptor_{acceptContext_};
    std::vector<std::unique_ptr<Worker>> workers_;
    std::size_t nextWorker_ = 0;
};

} // namespace http
