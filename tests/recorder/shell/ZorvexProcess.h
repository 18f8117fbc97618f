#pragma once
// zorvex2 started by a test: its arguments, standard error kept in a file, its exit waited
// for with a time-out, and the "\State" value `Status` the recorder keeps. The test's thread.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ZorvexProcess {
public:
    // Starts `program` (zorvex2 of the build unless given) with `args`.
    explicit ZorvexProcess(std::vector<std::string> args, std::string program = {});
    ~ZorvexProcess();
    ZorvexProcess(const ZorvexProcess&) = delete;
    ZorvexProcess& operator=(const ZorvexProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The exit code once it ended within `timeout`; nullopt while it runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Signal(int signal);
    std::string ErrorOutput() const;

    static std::string Program();
    // Runs zorvex2 to its end (at most `timeout`); its exit code, -1 on a time-out.
    static int RunToEnd(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                        std::string* errorOutput = nullptr);
    // "\State" `Status`; nullopt when it is not there.
    static std::optional<uint32_t> StatusValue();
    static bool WaitForStatus(uint32_t status, std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::string errorFile_;
    std::optional<int> exitCode_;
};
