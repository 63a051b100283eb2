// The pure pieces on the path of every request, where a regression shows
// first: reading a head, parsing a target, decoding a chunked body, planning
// and writing a reply head, the date, ranges and listing lines.

#include "files/core/listing_page.h"
#include "files/core/ranges.h"
#include "http/core/chunked.h"
#include "http/core/date.h"
#include "http/core/head_reader.h"
#include "http/core/header.h"
#include "http/core/reply_head.h"
#include "http/core/target.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr std::string_view kBrowserHead
    = "GET /site/css/main.css?v=2 HTTP/1.1\r\n"
      "Host: localhost:55123\r\n"
      "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\n"
      "Accept: text/css,*/*;q=0.1\r\n"
      "Accept-Encoding: gzip, deflate, br\r\n"
      "Accept-Language: en-GB,en;q=0.9\r\n"
      "Connection: keep-alive\r\n"
      "Referer: http://localhost:55123/site/www/home.html\r\n"
      "If-Modified-Since: Sat, 01 Jan 1994 00:10:20 GMT\r\n"
      "\r\n";

void readingABrowserHead(benchmark::State& state)
{
    for (auto _ : state) {
        http::HeadReader reader(false);
        benchmark::DoNotOptimize(reader.feed(kBrowserHead, false));
        benchmark::DoNotOptimize(reader.request().header.get("Accept"));
    }
}
BENCHMARK(readingABrowserHead);

// A hostile head of as many short fields as the head budget allows, their
// names in descending order and repeated: its cost must grow as n log n.
void readingAHeadOfManyFields(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    std::string head = "GET / HTTP/1.1\r\nHost: x\r\n";
    for (int i = count; i > 0; --i) {
        head += "X-" + std::to_string(i % 4096) + ": v\r\n";
    }
    head += "\r\n";
    for (auto _ : state) {
        http::HeadReader reader(false);
        benchmark::DoNotOptimize(reader.feed(head, false));
    }
    state.SetComplexityN(count);
}
BENCHMARK(readingAHeadOfManyFields)->RangeMultiplier(8)->Range(512, 32768)->Complexity();

// The last chunk and a trailer block of short fields, up to as long as the
// read buffer allows, sent a byte at a time: every read must cost the same,
// however much of the block came before it, so the whole grows as n.
void decodingATrailerSentAByteAtATime(benchmark::State& state)
{
    constexpr std::size_t kReadBuffer = 4096;
    std::string body = "0\r\n";
    while (body.size() + 8 <= static_cast<std::size_t>(state.range(0))) {
        body += "X: v\r\n";
    }
    body += "\r\n";
    for (auto _ : state) {
        http::ChunkedDecoder decoder;
        std::size_t start = 0;
        for (std::size_t end = 1; end <= body.size(); ++end) {
            start += decoder.next(std::string_view(body).substr(start, end - start), kReadBuffer, false).skip;
        }
        benchmark::DoNotOptimize(start);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(decodingATrailerSentAByteAtATime)->RangeMultiplier(2)->Range(256, 4096)->Complexity();

void parsingATarget(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(http::parseTarget("GET", "/site/caf%C3%A9/main.css?v=2"));
    }
}
BENCHMARK(parsingATarget);

http::HeaderMap fileReplyHeaders()
{
    http::HeaderMap header;
    header.set("Cache-Control", "no-cache, no-store, must-revalidate");
    header.set("Pragma", "no-cache");
    header.set("Expires", "Sat, 01 Jan 1994 00:10:20 GMT");
    header.set("Content-Type", "text/css");
    header.set("Last-Modified", "Mon, 14 Dec 2026 10:38:38 GMT");
    header.set("Accept-Ranges", "bytes");
    header.set("Content-Length", "1024");
    return header;
}

void settingTheHeadersOfAFileReply(benchmark::State& state)
{
    for (auto _ : state) {
        http::HeaderMap header = fileReplyHeaders();
        benchmark::DoNotOptimize(header.get("Content-Length"));
    }
}
BENCHMARK(settingTheHeadersOfAFileReply);

void writingTheHeadOfAFileReply(benchmark::State& state)
{
    const http::HeaderMap header = fileReplyHeaders();
    std::vector<char> out(4096);
    for (auto _ : state) {
        http::HeaderMap snapshot = header;
        const http::HeadFacts facts{.status = 200, .version = {1, 1}, .handlingFinished = false};
        http::HeadPlan plan = http::planHead(facts, {}, 1024, false, snapshot);
        http::completeHead(plan, facts, http::DrainOutcome::Drained, {}, snapshot);
        const std::string_view date = "Mon, 14 Dec 2026 10:38:38 GMT";
        const std::size_t length = http::headLength(facts.version, 200, snapshot, plan.added, date);
        http::writeHead(out.data(), facts.version, 200, snapshot, plan.added, date);
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(writingTheHeadOfAFileReply);

void formattingADate(benchmark::State& state)
{
    std::array<char, http::kHttpDateLength> text;
    std::int64_t second = 1'797'000'000;
    for (auto _ : state) {
        http::formatHttpDate(second++, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(formattingADate);

void readingADate(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(http::parseHttpDateAnyForm("Sunday, 06-Nov-94 08:49:37 GMT"));
    }
}
BENCHMARK(readingADate);

void readingARangeHeader(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(files::readRangeHeader("bytes=0-99, 200-299,-50", 10'000));
    }
}
BENCHMARK(readingARangeHeader);

void listingADirectory(benchmark::State& state)
{
    std::vector<platform::DirectoryEntry> entries;
    for (int i = 0; i < 100; ++i) {
        entries.push_back({"entry " + std::to_string(i * 7919 % 100) + " & <more>.txt", i % 10 == 0});
    }
    for (auto _ : state) {
        auto sorted = entries;
        files::sortEntries(sorted);
        std::size_t bytes = 0;
        for (const auto& entry : sorted) {
            bytes += files::listingLine(entry).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(listingADirectory);

} // namespace
