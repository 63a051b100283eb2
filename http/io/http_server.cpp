#include "http/io/http_server.h"

#include "http/io/buffer_pool.h"
#include "http/io/connection.h"
#include "http/io/socket_stream.h"
#include "platform/sockets.h"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace http {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kKeepAliveIdle{180};

// Whether an IPv6 socket here also reaches IPv4 clients.
bool dualStackAvailable(asio::io_context& context)
{
    asio::ip::tcp::socket probe(context);
    std::error_code error;
    probe.open(asio::ip::tcp::v6(), error);
    if (!error) {
        probe.set_option(asio::ip::v6_only(false), error);
    }
    if (!error) {
        const auto loopback = asio::ip::make_address_v6(asio::ip::v4_mapped, asio::ip::address_v4::loopback());
        probe.bind(asio::ip::tcp::endpoint(loopback, 0), error);
    }
    return !error;
}

asio::awaitable<void> pauseUntil(asio::steady_timer& pause, AcceptBackoff::Clock::time_point until)
{
    pause.expires_at(until);
    std::error_code ignored;
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

} // namespace

/// One accepted connection, alive until it closes.
struct HttpServer::Connection {
    Connection(Worker& owner, platform::Socket socket, const asio::ip::tcp::endpoint& peer)
        : worker(owner), stream(std::move(socket)), next(owner.connections)
    {
        state.remoteAddress = peerText(peer);
        if (next != nullptr) {
            next->previous = this;
        }
        worker.connections = this;
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ~Connection()
    {
        (previous != nullptr ? previous->next : worker.connections) = next;
        if (next != nullptr) {
            next->previous = previous;
        }
        if (worker.connections == nullptr) {
            if (worker.whenIdle) {
                worker.whenIdle();
            }
            worker.releaseMemoryNowIdle();
        }
    }

    Worker& worker;
    SocketStream stream;
    ConnectionState state;
    // The worker's list of its connections, without a node to allocate.
    Connection* previous = nullptr;
    Connection* next;
};

void HttpServer::Worker::releaseMemoryNowIdle()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRelease >= 1s) {
        lastRelease = now;
        platform::releaseFreeMemory();
    }
}

HttpServer::HttpServer(const Router& router, Logger& logger, unsigned workerCount)
    : router_(router), logger_(logger)
{
    workerCount = std::max(workerCount, 1u);
    for (unsigned i = 0; i < workerCount; ++i) {
        auto worker = std::make_unique<Worker>();
        // A socket's machinery costs a worker descriptors of its own the
        // first time; taking them now means a connection accepted when
        // descriptors run short never fails for want of them.
        asio::ip::tcp::socket warmUp(worker->context);
        worker->thread = std::thread([context = &worker->context] {
            BufferPools pools;
            const UsePools lend(pools);
            context->run();
        });
        workers_.push_back(std::move(worker));
    }
}

// Connections end as they would for a client that went away: each owns its
// socket inside the handler of its own pending operation, so the workers
// run until those handlers are done rather than drop them unfinished.
HttpServer::~HttpServer()
{
    for (auto& worker : workers_) {
        asio::post(worker->context, [&worker = *worker] { closeConnections(worker); });
        worker->work.reset();
    }
    for (auto& worker : workers_) {
        worker->thread.join();
    }
}

void HttpServer::whenWorkerIdle(const std::function<void()>& task)
{
    for (auto& worker : workers_) {
        worker->whenIdle = task;
    }
}

void HttpServer::closeConnections(Worker& worker)
{
    for (Connection* connection = worker.connections; connection != nullptr; connection = connection->next) {
        connection->stream.close();
    }
}

std::error_code HttpServer::open(std::uint16_t port)
{
    const auto protocol = dualStackAvailable(acceptContext_) ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
    std::error_code error;
    acceptor_.open(protocol, error);
    if (!error && protocol == asio::ip::tcp::v6()) {
        acceptor_.set_option(asio::ip::v6_only(false), error);
    }
    if (!error) {
        platform::prepareListener(acceptor_, kKeepAliveIdle);
        acceptor_.bind(asio::ip::tcp::endpoint(protocol, port), error);
    }
    if (!error) {
        acceptor_.listen(platform::largestListenBacklog(), error);
    }
    if (error) {
        closeListener();
    }
    return error;
}

std::uint16_t HttpServer::port() const
{
    std::error_code ignored;
    return acceptor_.local_endpoint(ignored).port();
}

std::error_code HttpServer::serve()
{
    std::error_code result;
    asio::co_spawn(acceptContext_, acceptForWorkers(), [&result](std::exception_ptr failure, std::error_code error) {
        result = failure ? std::make_error_code(std::errc::io_error) : error;
    });
    acceptContext_.run();
    return result;
}

void HttpServer::stop()
{
    asio::post(acceptContext_, [this] { closeListener(); });
}

void HttpServer::closeListener()
{
    std::error_code ignored;
    acceptor_.close(ignored);
}

HttpServer::Worker& HttpServer::nextWorker()
{
    Worker& worker = *workers_[nextWorker_];
    nextWorker_ = (nextWorker_ + 1) % workers_.size();
    return worker;
}

asio::awaitable<std::error_code> HttpServer::acceptForWorkers()
{
    // Made, and waited on once, before descriptors can run out: the first
    // wait may need one of its own.
    asio::steady_timer pause(acceptContext_);
    co_await pauseUntil(pause, AcceptBackoff::Clock::now());
    for (;;) {
        Worker& worker = nextWorker();
        platform::Socket socket(worker.context);
        asio::ip::tcp::endpoint peer;
        const std::error_code error = co_await platform::acceptConnection(acceptor_, socket, peer);
        if (!error) {
            backoff_.noteSuccess();
            handOver(worker, std::move(socket), peer);
            continue;
        }
        if (const auto end = co_await recover(error, acceptor_.is_open(), pause)) {
            co_return *end;
        }
    }
}

asio::awaitable<std::optional<std::error_code>> HttpServer::recover(const std::error_code& error, bool listening,
                                                                    asio::steady_timer& pause)
{
    if (error == asio::error::operation_aborted || !listening) {
        co_return error;
    }
    switch (platform::classifyAcceptError(error)) {
    case platform::AcceptFailure::Dropped:
        co_return std::nullopt;
    case platform::AcceptFailure::Temporary: {
        co_await pauseUntil(pause, backoff_.pauseAfterFailure(error.message(), AcceptBackoff::Clock::now()));
        co_return std::nullopt;
    }
    case platform::AcceptFailure::Fatal:
        break;
    }
    co_return error;
}

void HttpServer::handOver(Worker& worker, platform::Socket socket, const asio::ip::tcp::endpoint& peer)
{
    // Everything about the connection but taking it happens on its worker,
    // so that this thread only accepts.
    asio::post(worker.context, [this, &worker, socket = std::move(socket), peer]() mutable {
        platform::configureAccepted(socket, kKeepAliveIdle);
        // Until its first bytes come, a connection costs what an idle one
        // does, however many are opened and left silent.
        awaitNextRequest(std::make_unique<Connection>(worker, std::move(socket), peer));
    });
}

void HttpServer::serveBurst(std::unique_ptr<Connection> connection)
{
    Connection& served = *connection;
    asio::co_spawn(served.stream.socket().get_executor(),
                   serveRequests(served.stream, served.state, router_, logger_),
                   [this, connection = std::move(connection)](std::exception_ptr failure, Pause pause) mutable {
                       if (!failure && pause == Pause::Idle) {
                           awaitNextRequest(std::move(connection));
                       }
                   });
}

void HttpServer::awaitNextRequest(std::unique_ptr<Connection> connection)
{
    platform::Socket& socket = connection->stream.socket();
    ConnectionState& state = connection->state;
    socket.async_receive(asio::buffer(state.arrived),
                         [this, connection = std::move(connection)](std::error_code error, std::size_t length) mutable {
                             ConnectionState& arrival = connection->state;
                             arrival.arrivedLength = length;
                             arrival.arrivedAt = momentNow();
                             if (length == 0) {
                                 arrival.arrivalError = error ? error : make_error_code(asio::error::eof);
                             }
                             // Answered once the other connections found ready
                             // with it have been read too, so that one check of
                             // a file made then serves all their requests.
                             const auto worker = connection->stream.socket().get_executor();
                             asio::post(worker, [this, connection = std::move(connection)]() mutable {
                                 serveBurst(std::move(connection));
                             });
                         });
}

} // namespace http
