#include "tests/recorder/shell/ZorvexProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/registry/RegistryKey.h"
#include "tests/common/TestSupport.h"

extern char** environ;

namespace {
int Counter() {
    static int counter = 0;
    return ++counter;
}
}  // namespace

std::string ZorvexProcess::Program() { return testsupport::BuildDir() + "/bin/zorvex2"; }

ZorvexProcess::ZorvexProcess(std::vector<std::string> args, std::string program) {
    if (program.empty()) program = Program();
    const char* tmp = getenv("TMPDIR");
    errorFile_ = std::string(tmp ? tmp : "/tmp") + "/zorvex2-stderr-" + std::to_string(getpid()) + "-" +
                 std::to_string(Counter());
    args.insert(args.begin(), program);
    std::vector<char*> pointers;
    for (std::string& argument : args) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ZorvexProcess::~ZorvexProcess() {
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        if (!Wait(std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    unlink(errorFile_.c_str());
}

std::optional<int> ZorvexProcess::Wait(std::chrono::milliseconds timeout) {
    if (exitCode_ || pid_ <= 0) return exitCode_;
    const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(timeout);
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

void ZorvexProcess::Signal(int signal) {
    if (pid_ > 0 && !exitCode_) kill(pid_, signal);
}

std::string ZorvexProcess::ErrorOutput() const { return testsupport::ReadFile(errorFile_); }

int ZorvexProcess::RunToEnd(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                            std::string* errorOutput) {
    ZorvexProcess process(args);
    const std::optional<int> code = process.Wait(timeout);
    if (errorOutput) *errorOutput = process.ErrorOutput();
    return code.value_or(-1);
}

std::optional<uint32_t> ZorvexProcess::StatusValue() {
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, "SOFTWARE\\Marrowvinch\\Zorvex2\\State") != registry::kSuccess)
        return std::nullopt;
    return key.getDword("Status");
}

bool ZorvexProcess::WaitForStatus(uint32_t status, std::chrono::milliseconds timeout) {
    return testsupport::WaitUntil([&] { return StatusValue() == status; }, timeout, std::chrono::milliseconds(20));
}
