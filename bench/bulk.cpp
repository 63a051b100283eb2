// A load client for large files, where a general client spends more time
// parsing and copying than the server does sending: keep-alive GETs on N
// connections, one thread each, bodies read in 1 MiB pieces and dropped.
//
// usage: bulk PORT PATH CONNECTIONS SECONDS   (prints GB/s and requests/s)

#include "loopback_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

/// Reads one reply; returns its body length, or -1 when the connection ends.
long long readReply(int fd, std::vector<char>& buffer, std::size_t& held)
{
    // Each pass first looks for the blank line that ends a head among the bytes already held, and
    // reads more only when there is none, appending after them, so a head split across reads is
    // still found.
    for (;;) {
        const char* end = static_cast<const char*>(::memmem(buffer.data(), held, "\r\n\r\n", 4));
        if (end != nullptr) {
            const std::size_t headLength = static_cast<std::size_t>(end - buffer.data()) + 4;
            // The search is case-sensitive and bounded by the head, so a reply without this exact
            // field is taken to have an empty body.
            const char* length = static_cast<const char*>(::memmem(buffer.data(), headLength, "Content-Length: ", 16));
            long long remaining = length != nullptr ? std::atoll(length + 16) : 0;
            const long long body = remaining;
            // Example: with 1000 bytes held, a 200-byte head and a length of 5000, inBuffer is 800
            // and 4200 bytes are left to read; with a length of 100, inBuffer is 100 and the 700
            // bytes after it stay held for the next reply.
            const std::size_t inBuffer = std::min<std::size_t>(held - headLength, static_cast<std::size_t>(remaining));
            remaining -= static_cast<long long>(inBuffer);
            std::memmove(buffer.data(), buffer.data() + headLength + inBuffer, held - headLength - inBuffer);
            held -= headLength + inBuffer;
            while (remaining > 0) {
                // Whenever body bytes remain, every held byte was consumed above, so held is 0 and
                // the buffer can be overwritten; the cap at remaining leaves the next reply's
                // bytes unread.
                const ssize_t n = ::read(fd, buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(remaining)));
                if (n <= 0) {
                    return -1;
                }
                remaining -= n;
            }
            return body;
        }
        // If the buffer fills without a head end, this asks for zero bytes, read returns 0 and the
        // reply counts as a closed connection.
        const ssize_t n = ::read(fd, buffer.data() + held, buffer.size() - held);
        if (n <= 0) {
            return -1;
        }
        held += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bulk PORT PATH CONNECTIONS SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    // No Connection field is sent, so by the HTTP/1.1 default the connection stays open between
    // requests.
    const std::string request = std::string("GET ") + argv[2] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const int connections = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    std::atomic<bool> running{true};
    std::atomic<long long> bytes{0};
    std::atomic<long long> replies{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        // Everything is captured by reference, which stays valid because every thread is joined
        // before main returns.
        threads.emplace_back([&] {
            const int fd = connectToLoopback(port);
            std::vector<char> buffer(1 << 20);
            std::size_t held = 0;
            // The flag is checked only between requests, so a thread stops after the reply in
            // hand, or at once when its connect failed.
            while (fd >= 0 && running) {
                if (::write(fd, request.data(), request.size()) <= 0) {
                    break;
                }
                const long long body = readReply(fd, buffer, held);
                if (body < 0) {
                    break;
                }
                bytes += body;
                ++replies;
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Both totals are read before the flag clears, so replies that complete while the threads wind
    // down do not count toward the rates.
    const long long total = bytes.load();
    const long long count = replies.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    running = false;
    for (auto& thread : threads) {
        thread.join();
    }
    std::printf("%.2f %.0f\n", static_cast<double>(total) / elapsed / 1e9, static_cast<double>(count) / elapsed);
    return 0;
}
