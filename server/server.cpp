// server NAME: publishes the working directory over HTTP under "/NAME/".

#include "http/errors.h"
#include "http/logger.h"
#include "http/router.h"
#include "http/server.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::uint16_t kPort = 55123;

/// The URL segment under which the working directory is published; set once
/// before the listener opens and only read afterwards.
std::string mountName;

asio::awaitable<void> hello(http::Reply& reply, http::Request& request)
{
    (void)request;
    co_await http::sendNotFound(reply);
}

} // namespace

int main(int argc, char** argv)
{
    platform::exitOnConsoleInterrupt();
    const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    if (arguments.size() < 2) {
        platform::writeStandardError("usage: server NAME\n");
        return 2;
    }
    mountName = arguments[1];

    http::Router router;
    router.handle("/" + mountName + "/", hello);

    http::Logger logger(platform::writeStandardError, platform::localTimeNow);
    http::HttpServer server(router, logger, platform::processorCount());
    if (!server.open(kPort)) {
        server.serve();
    }
    // Open connections are dropped with the process; there is no draining.
    platform::exitNow(0);
}
