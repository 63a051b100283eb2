#include "support/process.h"

#include "support/test_client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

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

std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, const std::string& workingDirectory)
{
    const std::vector<std::string> command = launchCommand(arguments);
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        if (::chdir(workingDirectory.c_str()) != 0) {
            ::_exit(127);
        }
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
    outPipe_ = out[0];
    errPipe_ = err[0];
}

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

void ServerProcess::sendSignal(int signal)
{
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, signal);
    }
}

std::optional<int> ServerProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    exited_ = true;
    out_ = drain(outPipe_);
    err_ = drain(errPipe_);
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

bool programIsWindowsBuild() { return std::getenv("SERVER_IS_WINDOWS") != nullptr; }

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "server-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace testing_support
