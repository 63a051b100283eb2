// Measures what the loopback carries: N streams, each a sender and a
// receiver thread, for a few seconds, senders on the servers' CPUs and
// receivers on the clients'. The figure bounds any server's throughput for
// large files on this machine.
//
// usage: loopback STREAMS SECONDS SENDER_CPUS RECEIVER_CPUS   (CPUs as "0-3")

#include "loopback_tcp.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sched.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The address keeps its port at zero, so bind lets the system pick a free port, which getsockname
// then reads back into port for the senders.
int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 64);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Takes "F-L" or a single number: "0-3" pins the thread to CPUs 0 to 3, while for "2" sscanf
// matches only one field and atoi gives CPU 2 alone.
void pinTo(const char* cpus)
{
    int first = 0;
    int last = 0;
    if (std::sscanf(cpus, "%d-%d", &first, &last) != 2) {
        last = first = std::atoi(cpus);
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = first; cpu <= last; ++cpu) {
        CPU_SET(cpu, &set);
    }
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

} // namespace

int main(int argc, char** argv)
{
    // Missing arguments default to 4 streams, 3 seconds and CPU 0 for both sides.
    const int streams = argc > 1 ? std::atoi(argv[1]) : 4;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    const char* senderCpus = argc > 3 ? argv[3] : "0";
    const char* receiverCpus = argc > 4 ? argv[4] : "0";
    int port = 0;
    const int listener = listenOnLoopback(port);
    std::atomic<bool> running{true};
    std::atomic<long long> received{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < streams; ++i) {
        // Connecting before accepting works because the listener's backlog completes the
        // connection; the accept that follows returns the connection just made, pairing each
        // sender with its own receiver.
        const int sender = connectToLoopback(port);
        const int receiver = ::accept(listener, nullptr, nullptr);
        threads.emplace_back([&running, sender, senderCpus] {
            pinTo(senderCpus);
            std::vector<char> chunk(1 << 20, 'x');
            // Writes 1 MiB chunks until the flag clears or a write fails; the close that follows
            // gives the receiver its end of stream.
            while (running && ::write(sender, chunk.data(), chunk.size()) > 0) {
            }
            ::close(sender);
        });
        threads.emplace_back([&received, receiver, receiverCpus] {
            pinTo(receiverCpus);
            std::vector<char> chunk(1 << 20);
            // The receiver checks no flag: it reads until its sender closes or a read fails.
            for (ssize_t n; (n = ::read(receiver, chunk.data(), chunk.size())) > 0;) {
                received += n;
            }
            ::close(receiver);
        });
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Only bytes received before the flag clears enter the rate.
    const long long bytes = received.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    running = false;
    for (auto& thread : threads) {
        thread.join();
    }
    std::printf("%.2f\n", static_cast<double>(bytes) / elapsed / 1e9);
    return 0;
}
