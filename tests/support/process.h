#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using namespace std::chrono_literals;

/// The built server program run as a child process in a working directory,
/// its standard streams captured. The environment variable SERVER_BINARY
/// overrides the program's path and SERVER_LAUNCHER puts a command (such as
/// an emulator) in front of it.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& arguments, const std::string& workingDirectory);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Waits until a connection to `port` on the loopback succeeds.
    bool waitUntilListening(unsigned short port, std::chrono::milliseconds timeout = 10s);
    void sendSignal(int signal);
    /// The exit status, or nullopt if the process is still running after
    /// `timeout` or was ended by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 10s);

    /// What the process wrote, read after it ended.
    const std::string& standardOutput() const { return out_; }
    const std::string& standardError() const { return err_; }

private:
    int pid_ = -1;
    int outPipe_ = -1;
    int errPipe_ = -1;
    bool exited_ = false;
    std::string out_;
    std::string err_;
};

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
