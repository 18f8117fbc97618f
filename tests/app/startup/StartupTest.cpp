// The program as a user starts it: a first copy under Xvfb, second starts beside it, and its
// ends. Each test has its own home, runtime folder and log.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/ProcessRunner.h"
#include "platform/ui/SingleInstance.h"
#include "tests/common/TestSupport.h"

extern char** environ;

using namespace std::chrono_literals;

namespace {

std::string Program() { return testsupport::BuildDir() + "/bin/pelzora"; }

// A home of its own for each test, handed to the program through the environment.
class Home {
public:
    Home() {
        for (const char* sub : {"config", "data", "state", "run", "work"})
            std::filesystem::create_directories(temp_.file(sub));
        std::filesystem::permissions(temp_.file("run"), std::filesystem::perms::owner_all);
        environment_ = {{"HOME", temp_.path()},
                        {"XDG_CONFIG_HOME", temp_.file("config")},
                        {"XDG_DATA_HOME", temp_.file("data")},
                        {"XDG_STATE_HOME", temp_.file("state")},
                        {"XDG_RUNTIME_DIR", temp_.file("run")},
                        {"PELZORA_LOGGING_LEVEL", "1"}};
        for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
    }
    std::string Log() const { return testsupport::ReadFile(temp_.file("state/Pelzora/error.log")); }
    std::string ProfilePath() const { return temp_.file("data/Pelzora/Settings/Profile.xml"); }
    std::string Work() const { return temp_.file("work"); }
    std::string File(const std::string& name) const { return temp_.file(name); }
    bool LogHas(const std::string& text, std::chrono::milliseconds timeout = 20s) const {
        return testsupport::WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeout, 50ms);
    }

private:
    testsupport::TempFolder temp_;
    std::map<std::string, std::string> environment_;
};

// A program running beside the test; killed if the test leaves it running.
class Child {
public:
    explicit Child(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Started() const { return pid_ > 0; }
    void Signal(int signal) { kill(pid_, signal); }
    // The exit status, or -1 when it did not exit in time (or ended by a signal).
    int Wait(std::chrono::milliseconds timeout = 30s) {
        int status = 0;
        const bool ended = testsupport::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout, 20ms);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

int RunBeside(const std::vector<std::string>& arguments) {
    return platform::RunProgram(arguments, 60s).exitCode;
}

// Starts the first copy and waits until its message loop runs.
std::unique_ptr<Child> StartFirst(const Home& home, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{Program()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto child = std::make_unique<Child>(arguments);
    EXPECT_TRUE(child->Started());
    EXPECT_TRUE(home.LogHas("Entering the message loop.")) << home.Log();
    return child;
}

}  // namespace

TEST(Startup, ASecondStartHandsItsPackageToTheFirstAndEnds) {
    Home home;
    auto first = StartFirst(home);
    // A relative path names a file in the second copy's working folder, not the first's.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(home.Work());
    EXPECT_EQ(RunBeside({Program(), "--effect", "fire x.pzf"}), 0);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(home.LogHas("Effect package to add: " + home.Work() + "/fire x.pzf")) << home.Log();

    EXPECT_EQ(RunBeside({Program(), "--silent"}), 0);
    EXPECT_EQ(RunBeside({Program()}), 0);
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    const std::string log = home.Log();
    // The silent start said nothing to the first copy; the plain one asked it to show itself.
    size_t shows = 0;
    for (size_t at = 0; (at = log.find("Message from another instance: show", at)) != std::string::npos; ++at) ++shows;
    EXPECT_EQ(shows, 2u) << log;
}

TEST(Startup, APackageGivenToTheFirstCopyWaitsForTheAddEffectDialog) {
    Home home;
    auto first = StartFirst(home, {"--effect", "/packages/snow.pzf"});
    EXPECT_TRUE(home.LogHas("Effect package to add: /packages/snow.pzf")) << home.Log();
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

TEST(Startup, CompilingRunsBesideARunningCopyWithoutADisplay) {
    Home home;
    auto first = StartFirst(home, {"--silent"});
    const std::string source = home.File("effects"), target = home.File("packages");
    std::filesystem::create_directories(source + "/Fire");
    testsupport::WriteFile(source + "/Fire/InternalProperties", "type_id=1\n");
    testsupport::WriteFile(source + "/Fire/flame.png", "not really a picture");
    std::map<std::string, std::string> display;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = getenv(name)) display[name] = value, unsetenv(name);
    EXPECT_EQ(RunBeside({Program(), "--compile", source, target}), 1);
    // A start that needs a window says so and ends, without a crash report.
    EXPECT_EQ(RunBeside({Program(), "--silent"}), 1);
    for (const auto& [name, value] : display) setenv(name.c_str(), value.c_str(), 1);
    const std::string reports = home.File("state/Pelzora/crashes");
    EXPECT_TRUE(!std::filesystem::exists(reports) || std::filesystem::is_empty(reports));
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/Fire.pzf"));
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

TEST(Startup, EveryWayToEndSavesTheSettingsAndExitsWithZero) {
    struct Case {
        const char* name;
        std::function<void(Child&)> end;
    };
    const Case cases[] = {
        {"SIGTERM", [](Child& c) { c.Signal(SIGTERM); }},
        {"SIGINT", [](Child& c) { c.Signal(SIGINT); }},
        {"shutdown message", [](Child&) {
             EXPECT_EQ(platform::SingleInstanceClient().send("shutdown"), platform::SingleInstanceClient::Result::Sent);
         }},
    };
    for (const Case& c : cases) {
        Home home;
        std::filesystem::create_directories(std::filesystem::path(home.ProfilePath()).parent_path());
        testsupport::WriteFile(home.ProfilePath(), "<Profile version=\"1\"><MainDlg><ActiveTab val=\"1\" /></MainDlg></Profile>");
        auto first = StartFirst(home, {"--silent"});
        c.end(*first);
        EXPECT_EQ(first->Wait(), 0) << c.name;
        EXPECT_TRUE(home.LogHas("Bye bye!", 1s)) << c.name;
        // Read at the start and written back at the end: a restart finds it again.
        EXPECT_NE(testsupport::ReadFile(home.ProfilePath()).find("<ActiveTab val=\"1\""), std::string::npos) << c.name;
    }
}

TEST(Startup, AnUnreadableProfileDoesNotStopTheStart) {
    Home home;
    std::filesystem::create_directories(std::filesystem::path(home.ProfilePath()).parent_path());
    testsupport::WriteFile(home.ProfilePath(), std::string("\x01\xff<Prof", 7));
    auto first = StartFirst(home, {"--silent"});
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_NE(testsupport::ReadFile(home.ProfilePath()).find("<ActiveTab val=\"0\""), std::string::npos);
}

TEST(Startup, ACopyThatHoldsTheLockButDoesNotAnswerMakesTheSecondEndQuietly) {
    Home home;
    QLockFile lock(QString::fromStdString(platform::SingleInstanceLockPath()));
    ASSERT_TRUE(lock.tryLock(0));
    EXPECT_EQ(RunBeside({Program(), "--effect", "/x.pzf"}), 0);
    EXPECT_EQ(home.Log().find("Entering the message loop."), std::string::npos) << home.Log();
}
