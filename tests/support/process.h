#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using namespace std::chrono_literals;

/// Limits the child starts with, in place of the test's own.
struct ChildLimits {
    /// The open-file limit, soft and hard; 0 keeps the test's.
    unsigned long openFiles = 0;
};

/// The built server program run as a child process in a working directory,
/// its standard streams captured. The environment variable SERVER_BINARY
/// overrides the program's path and SERVER_LAUNCHER puts a command (such as
/// an emulator) in front of it.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                  ChildLimits limits = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Waits until a connection to `port` on the loopback succeeds.
    bool waitUntilListening(unsigned short port, std::chrono::milliseconds timeout = 10s);
    void sendSignal(int signal);
    /// The exit status, or nullopt if the process is still running after
    /// `timeout` or was ended by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 10s);
    /// Whether the process has neither exited nor been ended by a signal.
    bool running();

    /// The program's open descriptors and resident memory, as the system
    /// counts them. Nullopt where they cannot be seen: without /proc, or
    /// when the child is a launcher and the program is not the child.
    std::optional<std::size_t> openDescriptors() const;
    std::optional<std::size_t> residentKibibytes() const;

    /// What the process wrote, read after it ended.
    const std::string& standardOutput() const { return out_; }
    const std::string& standardError() const { return err_; }

private:
    void noteEnded(int status);

    int pid_ = -1;
    int outPipe_ = -1;
    int errPipe_ = -1;
    bool exited_ = false;
    int status_ = 0;
    bool launched_ = false;
    std::string out_;
    std::string err_;
};

/// The program's descriptor count once it has held still for a second:
/// connections end asynchronously, a lingering close half a second late.
std::optional<std::size_t> settledDescriptors(const ServerProcess& server);
/// Waits up to `timeout` for the program's descriptor count to come back to
/// `count`, and returns the last count seen.
std::optional<std::size_t> descriptorsBackTo(const ServerProcess& server, std::size_t count,
                                             std::chrono::milliseconds timeout = 10s);

/// Whether the program under test is the Windows build (SERVER_IS_WINDOWS),
/// whose file system has rules of its own.
bool programIsWindowsBuild();

/// A fresh empty directory under the system's temporary directory, removed
/// with everything in it when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace testing_support
