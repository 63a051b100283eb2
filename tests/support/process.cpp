/*
 * Runs the built server as a child process and watches it from outside. The constructor forks with
 * standard output and error piped to the parent, applies the limits in the child and runs the
 * command that launchCommand builds. running() polls waitpid without blocking; when the child is
 * seen to have ended, noteEnded records the status and drains both pipes, so standardOutput and
 * standardError are filled only after that. waitForExit, sendSignal and the destructor all go
 * through the pid_ and exited_ pair, and the descriptor and memory readings come from /proc for
 * the child's pid while it runs.
 */
#include "support/process.h"

#include "support/test_client.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

// Builds the argument list: the words of SERVER_LAUNCHER split on whitespace, with no quoting,
// then the binary from SERVER_BINARY or the compiled-in default, then the arguments. For example,
// the launcher "run --quiet" with arguments {"--port", "8080"} gives {"run", "--quiet", binary,
// "--port", "8080"}.
std::vector<std::string> launchCommand(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command;
    if (const char* launcher = std::getenv("SERVER_LAUNCHER"); launcher != nullptr) {
        std::istringstream words(launcher);
        for (std::string word; words >> word;) {
            command.push_back(word);
        }
    }
    const char* binary = std::getenv("SERVER_BINARY");
    command.emplace_back(binary != nullptr ? binary : SERVER_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Reads until read returns 0 (end of file) or an error, and keeps everything that came before.
std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// When a launcher is used, the child's pid belongs to the launcher rather than to the program, so
// the /proc readings below are refused.
bool underLauncher() { return std::getenv("SERVER_LAUNCHER") != nullptr; }

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                             ChildLimits limits)
    : launched_(underLauncher())
{
    // The command is built before the fork, so the child only takes pointers into strings that are
    // already made.
    const std::vector<std::string> command = launchCommand(arguments);
    int out[2];
    int err[2];
    // If a pipe cannot be made, pid_ stays -1, and every method then treats the process as never
    // started.
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        return;
    }
    // fork returns 0 in the child, which sets itself up and execs; the parent continues after the
    // block.
    pid_ = ::fork();
    if (pid_ == 0) {
        // A test that dies must not leave the program holding the port.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // Only the standard streams: descriptors the test holds would count
        // against the program's limit and keep the test's pipes open.
        ::close_range(3, ~0U, 0);
        // Any setup failure exits with 127, which the parent sees as that exit status from
        // waitForExit.
        if (::chdir(workingDirectory.c_str()) != 0) {
            ::_exit(127);
        }
        // An openFiles of 0 keeps the inherited limit; otherwise the soft and hard limits are both
        // set to the same value.
        if (limits.openFiles != 0) {
            const rlimit files{limits.openFiles, limits.openFiles};
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
                ::_exit(127);
            }
        }
        // execvp needs a null-terminated array of pointers; they point into command, which lives
        // until the exec replaces the process.
        std::vector<char*> argv;
        for (const std::string& word : command) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its write ends, so the read ends reach end of file once the child has
    // ended, and drain does not wait forever.
    outPipe_ = out[0];
    errPipe_ = err[0];
}

// A child that was never seen to end is killed and reaped, so no test leaves a running server or a
// zombie behind.
ServerProcess::~ServerProcess()
{
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outPipe_ >= 0) {
        ::close(outPipe_);
    }
    if (errPipe_ >= 0) {
        ::close(errPipe_);
    }
}

// Tries a fresh loopback connection every 20 ms until one succeeds or the deadline passes; with
// the default 10 s that is at most about 500 tries.
bool ServerProcess::waitUntilListening(unsigned short port, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (TestClient(port).connected()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Once the child has been reaped, its pid may belong to another process, so no signal is sent
// after that.
void ServerProcess::sendSignal(int signal)
{
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, signal);
    }
}

// Polls every 10 ms; a child ended by a signal also gives nullopt, because WIFEXITED is false for
// it.
std::optional<int> ServerProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!WIFEXITED(status_)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status_);
}

// waitpid with WNOHANG returns 0 while the child is still running; any other result is taken as
// the end and is recorded once.
bool ServerProcess::running()
{
    if (pid_ <= 0 || exited_) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        return true;
    }
    noteEnded(status);
    return false;
}

void ServerProcess::noteEnded(int status)
{
    exited_ = true;
    status_ = status;
    out_ = drain(outPipe_);
    err_ = drain(errPipe_);
}

// Counts the entries of /proc/<pid>/fd; a failure while opening or stepping through the directory
// gives nullopt rather than a partial count.
std::optional<std::size_t> ServerProcess::openDescriptors() const
{
    if (launched_ || pid_ <= 0 || exited_) {
        return std::nullopt;
    }
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid_) + "/fd", error), end;
         !error && entry != end; entry.increment(error)) {
        ++count;
    }
    return error ? std::nullopt : std::optional(count);
}

std::optional<std::size_t> ServerProcess::residentKibibytes() const
{
    if (launched_ || pid_ <= 0 || exited_) {
        return std::nullopt;
    }
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            // The line looks like "VmRSS:   1234 kB"; stoul skips the blanks and stops at the
            // space before "kB", which gives 1234.
            return std::stoul(line.substr(6));
        }
    }
    return std::nullopt;
}

// Samples every 50 ms and returns once the count has been unchanged for one second; each change
// restarts that second. After 20 s it gives up and returns the last count seen.
std::optional<std::size_t> settledDescriptors(const ServerProcess& server)
{
    std::optional<std::size_t> last = server.openDescriptors();
    auto stillSince = std::chrono::steady_clock::now();
    const auto deadline = stillSince + 20s;
    while (last && std::chrono::steady_clock::now() < deadline && std::chrono::steady_clock::now() - stillSince < 1s) {
        std::this_thread::sleep_for(50ms);
        const std::optional<std::size_t> now = server.openDescriptors();
        if (now != last) {
            last = now;
            stillSince = std::chrono::steady_clock::now();
        }
    }
    return last;
}

// Polls every 50 ms and stops early when the count matches or cannot be read.
std::optional<std::size_t> descriptorsBackTo(const ServerProcess& server, std::size_t count,
                                             std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<std::size_t> now = server.openDescriptors();
    while (now && *now != count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        now = server.openDescriptors();
    }
    return now;
}

bool programIsWindowsBuild() { return std::getenv("SERVER_IS_WINDOWS") != nullptr; }

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "server-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; on failure path_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error code keeps remove_all from throwing in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace testing_support
