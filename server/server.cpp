// server NAME: publishes the working directory over HTTP under "/NAME/".

#include "files/core/file_path.h"
#include "files/core/media_type.h"
#include "files/io/file_server.h"
#include "http/core/logger.h"
#include "http/io/error_reply.h"
#include "http/io/http_server.h"
#include "http/io/router.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::uint16_t kPort = 55123;

/// The URL segment under which the working directory is published; set once
/// before the listener opens and only read afterwards.
std::string mountName;
/// "/" + mountName + "/", the route pattern and the prefix of every file
/// path, built once with mountName.
std::string mountPrefix;

/// The headers that keep every file reply out of caches, the same each time.
const http::HeaderMap& cacheHeaders()
{
    static const http::HeaderMap fields = [] {
        http::HeaderMap map;
        map.set("Cache-Control", "no-cache, no-store, must-revalidate");
        map.set("Pragma", "no-cache");
        map.set("Expires", "Sat, 01 Jan 1994 00:10:20 GMT");
        return map;
    }();
    return fields;
}

/// Serves the entry that a request path under "/" + mountName + "/" names,
/// typed by its extension and marked as not to be cached.
asio::awaitable<void> hello(http::Reply& reply, const http::Request& request, http::RequestBody&)
{
    std::string filePath = request.url.path;
    if (const std::size_t at = filePath.find(mountPrefix); at != std::string::npos) {
        filePath.erase(at, mountPrefix.size());
    }
    // A path that leaves the tree gets the same answer whether or not its
    // target exists, so nothing outside can be probed.
    if (!files::isConfined(filePath) || filePath.empty()) {
        co_await http::sendNotFound(reply);
        co_return;
    }
    // The one open tells whether the entry exists and serves the reply.
    files::OpenEntry entry = files::openEntry(files::nameToOpen(filePath), request.readAt);
    if (entry.error == platform::FileError::NotFound) {
        co_await http::sendNotFound(reply);
        co_return;
    }
    http::HeaderMap& header = reply.header();
    header.assign(cacheHeaders()); // nothing is set on the reply before this handler
    header.set("Content-Type", files::mediaTypeFor(filePath));
    co_await files::serveFile(reply, request, filePath, std::move(entry));
}

} // namespace

int main(int argc, char** argv)
{
    platform::setUpProcess();
    const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    if (arguments.size() < 2) {
        platform::writeStandardError("usage: server NAME\n");
        return 2;
    }
    mountName = arguments[1];
    mountPrefix = "/" + mountName + "/";

    http::Router router;
    router.handle(mountPrefix, hello);

    http::Logger logger(platform::writeStandardError, platform::localTimeNow);
    http::HttpServer server(router, logger, platform::processorCount());
    // A worker with no connection left holds no file open.
    server.whenWorkerIdle(files::closeKeptFiles);
    if (!server.open(kPort)) {
        server.serve();
    }
    // Open connections are dropped with the process; there is no draining.
    platform::exitNow(0);
}
