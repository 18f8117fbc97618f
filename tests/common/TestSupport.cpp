#include "tests/common/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pz-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

WatchedFifo::WatchedFifo(std::string path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    watcher_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // A writer opening without waiting succeeds only while a reader has the FIFO open.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

WatchedFifo::~WatchedFifo() {
    watcher_.request_stop();
    watcher_.join();
    ::unlink(path_.c_str());
}

bool ReturnsPromptly(const std::function<void()>& call, const std::vector<std::string>& fifos,
                     std::chrono::milliseconds timeout) {
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        call();
        returned = true;
    });
    const bool prompt = WaitUntil([&] { return returned.load(); }, timeout);
    while (!returned) {
        // Both ends at once never wait; a reader waiting in open() is let go by the writer that
        // came, one waiting in read() by the last writer going.
        for (const std::string& fifo : fifos) {
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    caller.join();
    return prompt;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string BuildDir() {
    const char* dir = std::getenv("PELZORA_BUILD_DIR");
    return dir ? dir : ".";
}

std::string SourceDir() {
    const char* dir = std::getenv("PELZORA_SOURCE_DIR");
    return dir ? dir : "..";
}

namespace {

double ReadTimeScale() {
    double scale = 1;
    if (const char* given = std::getenv("PELZORA_TEST_TIME_SCALE"); given && *given) {
        scale = std::strtod(given, nullptr);
    } else {
        std::ifstream loadavg("/proc/loadavg");
        double load = 0;
        if (loadavg >> load) scale = load / std::max(1u, std::thread::hardware_concurrency());
    }
    return std::isfinite(scale) ? std::clamp(scale, 1.0, kMostTimeScale) : 1.0;
}

}  // namespace

double TimeScale() {
    static const double scale = ReadTimeScale();
    return scale;
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds quiet) {
    return std::chrono::milliseconds(static_cast<int64_t>(std::ceil(double(quiet.count()) * TimeScale())));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
    auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

std::string LeftByAProcessThatDied(const std::function<void(const DiesLeaving& dies)>& make) {
    int names[2];
    if (::pipe(names) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(names[0]);
        const DiesLeaving dies = [&](const std::string& name) {
            if (::write(names[1], name.data(), name.size()) != ssize_t(name.size())) _exit(1);
            _exit(0);
        };
        make(dies);
        dies({});
    }
    ::close(names[1]);
    std::string name;
    char buffer[256];
    for (ssize_t got; (got = ::read(names[0], buffer, sizeof buffer)) > 0;) name.append(buffer, size_t(got));
    ::close(names[0]);
    ::waitpid(child, nullptr, 0);
    return name;
}

int RunCommand(const std::string& commandLine, std::string* output) {
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output) output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
