#pragma once

#include "http/core/logger.h"
#include "http/io/accept_backoff.h"
#include "http/io/router.h"
#include "platform/sockets.h"

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace http {

/// Serves each connection on one of a fixed set of worker threads, where it
/// stays for its whole life. The thread that serves accepts the connections
/// and hands each to the next worker. Workers that each accepted from the
/// one listening socket would all be woken for every connection, since an
/// event loop here cannot ask to be the only one woken; a socket per worker
/// would let a second instance share the port. Measured, the hand-over
/// costs no more than either.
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

    /// Runs `task` on a worker's thread each time its last connection has
    /// closed. Set before serve().
    void whenWorkerIdle(const std::function<void()>& task);

private:
    struct Connection;

    struct Worker {
        asio::io_context context{1};
        asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
        std::thread thread;
        Connection* connections = nullptr; ///< every open one, touched on this worker's thread only
        std::chrono::steady_clock::time_point lastRelease{};
        std::function<void()> whenIdle;

        /// Gives the memory a burst of connections freed back to the system,
        /// at most once a second: the allocator would keep its peak.
        void releaseMemoryNowIdle();
    };

    /// Takes connections for every worker until listening ends.
    asio::awaitable<std::error_code> acceptForWorkers();
    /// After a failed accept: nothing when accepting goes on (after a pause,
    /// for a temporary failure), else why listening ends.
    asio::awaitable<std::optional<std::error_code>> recover(const std::error_code& error, bool listening,
                                                            asio::steady_timer& pause);
    void closeListener();
    Worker& nextWorker();
    /// Passes a newly accepted connection to its worker.
    void handOver(Worker& worker, platform::Socket socket, const asio::ip::tcp::endpoint& peer);
    /// Closes every connection of the worker, so that its work runs out.
    static void closeConnections(Worker& worker);
    /// Serves requests on the connection's worker until it pauses.
    void serveBurst(std::unique_ptr<Connection> connection);
    /// Waits, without a coroutine, until the client sends.
    void awaitNextRequest(std::unique_ptr<Connection> connection);

    const Router& router_;
    Logger& logger_;
    asio::io_context acceptContext_{1};
    platform::Listener acceptor_{acceptContext_};
    std::vector<std::unique_ptr<Worker>> workers_;
    std::size_t nextWorker_ = 0;
    AcceptBackoff backoff_{logger_};
};

} // namespace http
