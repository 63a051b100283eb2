// Where the test clients take a reply to end. Taken too early, a test sees
// part of a reply; too late, it waits for bytes that never come; and a cut
// chunked body read as broken would fail a client that left on purpose.

#include "support/reply_framing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

using testing_support::frameChunked;
using testing_support::frameReply;
using testing_support::Framing;
using Status = Framing::Status;

std::string shown(const Framing& framing)
{
    switch (framing.status) {
    case Status::Complete:
        return "complete at " + std::to_string(framing.length);
    case Status::NeedMore:
        return "needs more";
    case Status::Broken:
        return "broken";
    }
    return "?";
}

struct ReplyCase {
    const char* name;
    std::string reply;
    /// What came after it: the next reply, or bytes the reply does not own.
    std::string after;
    Status status;
    bool bodyless = false;
    bool ended = false;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ClientReplyFraming : public testing::TestWithParam<ReplyCase> {};

TEST_P(ClientReplyFraming, EndsWhereTheHeadSays)
{
    const ReplyCase& c = GetParam();
    const Framing framing = frameReply(c.reply + c.after, c.bodyless, c.ended);
    const Framing expected{c.status, c.status == Status::Complete ? c.reply.size() : 0};
    EXPECT_EQ(shown(framing), shown(expected));
}

const std::string kNext = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx";

INSTANTIATE_TEST_SUITE_P(
    Heads, ClientReplyFraming,
    testing::Values(
        ReplyCase{"byLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", kNext, Status::Complete},
        ReplyCase{"lengthNamedInAnyCase", "HTTP/1.1 200 OK\r\ncontent-length:5\r\n\r\nhello", kNext, Status::Complete},
        ReplyCase{"bodyShort", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhell", "", Status::NeedMore},
        ReplyCase{"bodyShortAtTheEnd", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhell", "", Status::NeedMore,
                  false, true},
        ReplyCase{"headCut", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "", Status::NeedMore},
        ReplyCase{"lengthNotANumber", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", "", Status::Broken},
        ReplyCase{"head", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", kNext, Status::Complete, true},
        ReplyCase{"notModified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", kNext, Status::Complete},
        ReplyCase{"noContent", "HTTP/1.1 204 No Content\r\n\r\n", kNext, Status::Complete},
        ReplyCase{"interim", "HTTP/1.1 100 Continue\r\n\r\n", kNext, Status::Complete},
        ReplyCase{"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", kNext,
                  Status::Complete},
        ReplyCase{"chunkedInAnyCase", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n0\r\n\r\n", kNext,
                  Status::Complete},
        ReplyCase{"chunkedBroken", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXY", "",
                  Status::Broken},
        ReplyCase{"byTheClose", "HTTP/1.0 200 OK\r\n\r\nall of it", "", Status::Complete, false, true},
        ReplyCase{"byTheCloseStillOpen", "HTTP/1.0 200 OK\r\n\r\nall of it", "", Status::NeedMore}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// A client makes room for a reply of megabytes at once, rather than step by
// step as it comes.
TEST(ClientReplyFraming, AReplyShortOfItsLengthTellsHowLongItWillBe)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    for (const std::string& received : {head, head + "hell"}) {
        const Framing framing = frameReply(received, false, false);
        EXPECT_EQ(shown(framing), "needs more");
        EXPECT_EQ(framing.length, head.size() + 5) << received;
    }
    EXPECT_EQ(frameReply(std::string_view(head).substr(0, head.size() - 1), false, false).length, 0u);
}

// Chunked bodies as the server writes them, data that looks like framing
// included.
const std::string kChunkedBody = "8\r\nx\r\n0\r\n\r\n\r\n" "10\r\n0123456789abcdef\r\n" "1\r\n!\r\n" "0\r\n\r\n";
const std::string kChunkedData = "x\r\n0\r\n\r\n" "0123456789abcdef" "!";

std::string dataOf(std::string_view received, Framing& framing)
{
    std::string data;
    framing = frameChunked(received, [&data](std::string_view piece) { data += piece; });
    return data;
}

TEST(ClientChunkedFraming, AWholeBodyEndsAfterItsLastChunkAndGivesAllItsData)
{
    Framing framing;
    EXPECT_EQ(dataOf(kChunkedBody + "HTTP/1.1", framing), kChunkedData);
    EXPECT_EQ(shown(framing), "complete at " + std::to_string(kChunkedBody.size()));
}

TEST(ClientChunkedFraming, EveryCutNeedsMoreAndGivesTheDataSoFar)
{
    std::size_t dataSoFar = 0;
    for (std::size_t cut = 0; cut < kChunkedBody.size(); ++cut) {
        Framing framing;
        const std::string data = dataOf(std::string_view(kChunkedBody).substr(0, cut), framing);
        EXPECT_EQ(shown(framing), "needs more") << "cut at " << cut;
        EXPECT_EQ(data, kChunkedData.substr(0, data.size())) << "cut at " << cut;
        dataSoFar = data.size();
    }
    EXPECT_EQ(dataSoFar, kChunkedData.size());
}

TEST(ClientChunkedFraming, AReplyCutAnywhereNeedsMore)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + kChunkedBody;
    for (std::size_t cut = 0; cut < reply.size(); ++cut) {
        EXPECT_EQ(shown(frameReply(std::string_view(reply).substr(0, cut), false, false)), "needs more")
            << "cut at " << cut;
    }
}

TEST(ClientChunkedFraming, AnythingTheServerDoesNotWriteIsBroken)
{
    for (const std::string_view body : {
             "A\r\n0123456789\r\n0\r\n\r\n",  // upper-case size
             "05\r\nhello\r\n0\r\n\r\n",      // leading zero
             "5;x=y\r\nhello\r\n0\r\n\r\n",   // extension
             "5\r\nhello!\r\n0\r\n\r\n",      // data longer than its size
             "5\r\nhello\n",                  // its line end cut, and wrong
             "\r\nhello\r\n0\r\n\r\n",        // no size
             "\r",                            // a size line that can only stay empty
             "5\nhello\r\n0\r\n\r\n",         // bare line feed
             "0\r\nX-Trailer: 1\r\n\r\n",     // trailer
             "g",                             // not a digit
         }) {
        EXPECT_EQ(shown(frameChunked(body)), "broken") << body;
    }
}

} // namespace
