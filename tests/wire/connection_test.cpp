#include "support/memory_stream.h"

#include "http/errors.h"

#include <gtest/gtest.h>

namespace {

using testing_support::serve;
using testing_support::withoutDates;

http::Router routerWithNotFound()
{
    http::Router router;
    router.handle("/site/", [](http::Reply& reply, http::Request&) -> asio::awaitable<void> {
        co_await http::sendNotFound(reply);
    });
    return router;
}

TEST(Connection, AnswersPipelinedRequestsInOrder)
{
    const auto router = routerWithNotFound();
    const auto exchange = serve(router, "GET /site/a HTTP/1.1\r\nHost: x\r\n\r\nGET /site/b HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                 "X-Content-Type-Options: nosniff\r\nDate: <date>\r\nContent-Length: 19\r\n\r\n"
                                 "404 page not found\n";
    EXPECT_EQ(withoutDates(exchange.output), notFound + notFound);
}

} // namespace
