// The program as a user starts it: a first copy under Xvfb, second starts beside it, the
// virtual camera reading its frames, and its ends. Each test has its own home, runtime
// folder, log and frame channel.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLockFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "pipeline/FileMapping.h"
#include "platform/image/CxImage.h"
#include "platform/ProcessRunner.h"
#include "platform/ui/SingleInstance.h"
#include "tests/common/FontGuess.h"
#include "tests/common/Recording.h"
#include "tests/common/TestSupport.h"

extern char** environ;

using namespace std::chrono_literals;

namespace {

std::string Program() { return testsupport::BuildDir() + "/bin/pelzora"; }
std::string Vcam() { return testsupport::BuildDir() + "/bin/pelzora-vcam"; }

// A home of its own for each test, handed to the program through the environment.
class Home {
public:
    Home() : channel_("PelzoraStartupTest." + std::to_string(getpid()) + "." + std::to_string(++count_)) {
        for (const char* sub : {"config", "data", "state", "run", "work"})
            std::filesystem::create_directories(temp_.file(sub));
        std::filesystem::permissions(temp_.file("run"), std::filesystem::perms::owner_all);
        environment_ = {{"HOME", temp_.path()},
                        {"XDG_CONFIG_HOME", temp_.file("config")},
                        {"XDG_DATA_HOME", temp_.file("data")},
                        {"XDG_STATE_HOME", temp_.file("state")},
                        {"XDG_RUNTIME_DIR", temp_.file("run")},
                        {"PELZORA_LOGGING_LEVEL", "1"},
                        {"PELZORA_CHANNEL", channel_}};
        for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
    }
    ~Home() { CFileMapping::RemoveObjects(channel_); }
    std::string LogPath() const { return temp_.file("state/Pelzora/error.log"); }
    std::string Log() const { return testsupport::ReadFile(LogPath()); }
    std::string ProfilePath() const { return temp_.file("data/Pelzora/Settings/Profile.xml"); }
    std::string LayerProfilePath() const { return temp_.file("data/Pelzora/Settings/Layer0/Profile.xml"); }
    const std::string& Channel() const { return channel_; }
    std::string Work() const { return temp_.file("work"); }
    std::string File(const std::string& name) const { return temp_.file(name); }
    bool LogHas(const std::string& text, std::chrono::milliseconds timeout = 20s) const {
        return testsupport::WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeout, 50ms);
    }

private:
    static inline int count_ = 0;
    testsupport::TempFolder temp_;
    std::string channel_;
    std::map<std::string, std::string> environment_;
};

void WriteProfile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::WriteFile(path, contents);
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

// A program running beside the test; killed if the test leaves it running.
class Child {
public:
    // With `errorFile`, its standard error goes there.
    explicit Child(const std::vector<std::string>& arguments, const std::string& errorFile = {}) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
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

// How long a start may take to reach the message loop: the program's first start in a fresh
// cache builds GStreamer's plug-in registry, which takes long on a busy machine.
constexpr std::chrono::seconds kStartTime{120};

int RunBeside(const std::vector<std::string>& arguments) {
    return platform::RunProgram(arguments, testsupport::Scaled(60s)).exitCode;
}

// Starts the first copy and waits until its message loop runs.
std::unique_ptr<Child> StartFirst(const Home& home, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{Program()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::filesystem::remove(home.LogPath());  // a run before this one wrote the line waited for
    auto child = std::make_unique<Child>(arguments);
    EXPECT_TRUE(child->Started());
    EXPECT_TRUE(home.LogHas("Entering the message loop.", kStartTime)) << "waited for the message loop\n" << home.Log();
    return child;
}

}  // namespace

// Layer 0's source is the blank colour RGB(200, 60, 30), stored with red in the low byte.
constexpr uint8_t kRed = 200, kGreen = 60, kBlue = 30;
constexpr int kColorBlank = kRed | kGreen << 8 | kBlue << 16;

TEST(Startup, ASilentCopyIdlesUntilTheVirtualCameraWatchesAndThenServesItsPicture) {
    Home home;
    WriteProfile(home.LayerProfilePath(), "<Profile version=\"1\"><Layer><VideoSrcType val=\"2\" /><ColorBlank val=\"" +
                                              std::to_string(kColorBlank) + "\" /></Layer></Profile>");
    auto first = StartFirst(home, {"--silent"});
    CFileMapping channel;
    ASSERT_EQ(channel.Init(false, 0, home.Channel()), 0);
    // Hidden and unwatched: however long we look, the channel holds no frame.
    const bool served = testsupport::WaitUntil(
        [&] {
            MediaSampleDesc desc{};
            if (channel.LockMediaSample(0, desc) != 0) return false;
            channel.UnlockMediaSample(0);
            return true;
        },
        2s, 50ms);
    EXPECT_FALSE(served);
    EXPECT_EQ(home.Log().find("CPelzoraModel::Active (bActive=1)"), std::string::npos) << home.Log();

    // One camera client wakes the program; a second, once frames flow, records every frame of
    // its run from the program.
    const int frames = 25;
    Child waker({Vcam(), "--output", home.File("waker.y4m"), "--size", "640x360", "--channel", home.Channel()});
    ASSERT_TRUE(home.LogHas("Resume streaming")) << home.Log();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            MediaSampleDesc desc{};
            if (channel.LockMediaSample(0, desc) != 0) return false;
            channel.UnlockMediaSample(0);
            return desc.width == 640 && desc.height == 360;
        },
        20s, 20ms));
    EXPECT_EQ(RunBeside({Vcam(), "--output", home.File("camera.y4m"), "--frames", std::to_string(frames), "--size",
                         "640x360", "--channel", home.Channel()}),
              0);
    const testsupport::Recording recording(home.File("camera.y4m"));
    EXPECT_EQ(recording.width, 640);
    EXPECT_EQ(recording.height, 360);
    ASSERT_EQ(recording.frames, frames);
    ASSERT_EQ(recording.rgb.size(), size_t(640) * 360 * 3 * frames);
    for (int frame = 0; frame < frames; ++frame) EXPECT_LE(recording.Distance(frame, kRed, kGreen, kBlue), 6) << frame;

    // Nobody watches any more: the program stops its pipeline again.
    waker.Signal(SIGTERM);
    EXPECT_EQ(waker.Wait(), 0);
    EXPECT_TRUE(home.LogHas("Suspend streaming")) << home.Log();
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_NE(testsupport::ReadFile(home.LayerProfilePath()).find("<ColorBlank val=\"" + std::to_string(kColorBlank)),
              std::string::npos);
}

TEST(Startup, WithoutACameraLayerZeroIsBlackAndARestartKeepsWhatTheLastRunSaved) {
    Home home;
    auto first = StartFirst(home, {"--silent"});
    if (home.Log().find("Setting camera ") != std::string::npos) GTEST_SKIP() << "this machine has a camera";
    EXPECT_TRUE(home.LogHas("Setting blank video source as there are no cameras.")) << home.Log();
    EXPECT_TRUE(home.LogHas("Inserting single video layer.")) << home.Log();
    first->Signal(SIGTERM);
    ASSERT_EQ(first->Wait(), 0);
    const std::string layer = testsupport::ReadFile(home.LayerProfilePath());
    EXPECT_NE(layer.find("<VideoSrcType val=\"2\""), std::string::npos) << layer;
    EXPECT_NE(layer.find("<ColorBlank val=\"0\""), std::string::npos) << layer;
    EXPECT_NE(testsupport::ReadFile(home.ProfilePath()).find("<LayerCount val=\"1\""), std::string::npos);

    // The second run takes its layers and layer 0's source from the files the first one wrote.
    auto second = StartFirst(home, {"--silent"});
    second->Signal(SIGTERM);
    ASSERT_EQ(second->Wait(), 0);
    const std::string log = home.Log();
    EXPECT_NE(log.find("Loading video layers."), std::string::npos) << log;
    EXPECT_EQ(log.find("Setting blank video source as there are no cameras."), std::string::npos) << log;
}

TEST(Startup, ASecondStartHandsItsPackageToTheFirstAndEnds) {
    Home home;
    auto first = StartFirst(home);
    // A relative path names a file in the second copy's working folder, not the first's.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(home.Work());
    testsupport::WriteFile("fire x.pzf", "a package");
    EXPECT_EQ(RunBeside({Program(), "--effect", "fire x.pzf"}), 0);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(home.LogHas("Effect package to add: " + home.Work() + "/fire x.pzf")) << home.Log();

    EXPECT_EQ(RunBeside({Program(), "--silent"}), 0);
    EXPECT_EQ(RunBeside({Program()}), 0);
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    const std::string log = home.Log();
    // The silent start said nothing to the first copy; the plain one asked it to show itself.
    EXPECT_EQ(Occurrences(log, "Message from another instance: show"), 2u) << log;
}

// A second start ends with 0 only once the running copy answered that it acted on its
// command, and with 1, saying why, when it did not: a package that cannot be read is named
// before anything is sent, and a copy that is stopped is not answered for within the
// hand-over's wait (shortened here).
TEST(Startup, ASecondStartEndsWithZeroOnlyOnceTheRunningCopyTookItsCommand) {
    Home home;
    auto first = StartFirst(home);
    const std::string package = home.File("snow.pzf");
    testsupport::WriteFile(package, "a package");
    EXPECT_EQ(RunBeside({Program(), "--effect", package}), 0);
    EXPECT_NE(home.Log().find("Message from another instance: effect " + package), std::string::npos)
        << "acted on before the second start ended\n" << home.Log();

    constexpr auto kWait = 3s;
    const testsupport::ScopedEnv wait("PELZORA_HANDOVER_TIMEOUT_MS", std::to_string(kWait / 1ms));
    const struct {
        const char* name;
        std::string package;
        bool stopFirst;
        std::string said;
    } cases[] = {
        {"missing", "/nonexistent/x.pzf", false,
         "the package \"/nonexistent/x.pzf\" cannot be read: " + std::string(std::strerror(ENOENT))},
        {"a folder", home.Work(), false,
         "the package \"" + home.Work() + "\" cannot be read: it is not a regular file"},
        {"stopped copy", package, true, "the running copy did not answer within 3 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stopFirst) first->Signal(SIGSTOP);
        const std::string errors = home.File("second.err");
        const auto start = std::chrono::steady_clock::now();
        Child second({Program(), "--effect", c.package}, errors);
        EXPECT_EQ(second.Wait(testsupport::Scaled(kWait + 20s)), 1);
        const auto spent = std::chrono::steady_clock::now() - start;
        if (c.stopFirst) first->Signal(SIGCONT);
        EXPECT_LT(spent, kWait + testsupport::Scaled(5s)) << "ended within its wait";
        EXPECT_NE(testsupport::ReadFile(errors).find(c.said), std::string::npos) << testsupport::ReadFile(errors);
    }
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

// A copy that only hands over starts neither the window system nor the media, which it would
// have to wait for before it ends. Here it logs into a state folder of its own (a start
// begins its log anew), so what its log says is all it did.
TEST(Startup, ASecondStartHandsOverWithoutStartingTheMedia) {
    Home home;
    auto first = StartFirst(home);
    const std::string mediaStart = "Starting the media ahead.";
    ASSERT_TRUE(home.LogHas(mediaStart)) << "the first copy's media start\n" << home.Log();
    const std::string secondLog = home.File("second/Pelzora/error.log");
    const testsupport::ScopedEnv ownLog("XDG_STATE_HOME", home.File("second"));
    const std::string package = home.File("x.pzf");
    testsupport::WriteFile(package, "a package");
    const std::vector<std::string> optionSets[] = {{"--effect", package}, {"--silent"}, {}};
    for (const std::vector<std::string>& options : optionSets) {
        std::vector<std::string> arguments{Program()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        EXPECT_EQ(RunBeside(arguments), 0);
        const std::string log = testsupport::ReadFile(secondLog);
        EXPECT_NE(log.find("Exiting Run() with return code 0."), std::string::npos) << log;
        EXPECT_EQ(log.find(mediaStart), std::string::npos) << log;
        EXPECT_EQ(log.find("Initializing module"), std::string::npos) << log;
    }
    EXPECT_TRUE(home.LogHas("Effect package to add: " + package)) << home.Log();
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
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
    EXPECT_EQ(RunBeside({Program(), "--compile", source, target}), 0);
    // A start that needs a window says so and ends, without a crash report.
    EXPECT_EQ(RunBeside({Program(), "--silent"}), 1);
    for (const auto& [name, value] : display) setenv(name.c_str(), value.c_str(), 1);
    const std::string reports = home.File("state/Pelzora/crashes");
    EXPECT_TRUE(!std::filesystem::exists(reports) || std::filesystem::is_empty(reports));
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/Fire.pzf"));
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

// A compile that meets folders it cannot read, or names a package cannot hold, names each on
// standard error and in the log, packs the rest and ends with a failure status.
TEST(Startup, CompilingReportsEveryFailureAndPacksTheRest) {
    Home home;
    const std::string source = home.File("effects"), target = home.File("packages");
    auto effect = [&](const std::string& name) {
        std::filesystem::create_directories(source + "/" + name);
        testsupport::WriteFile(source + "/" + name + "/InternalProperties", "type_id=1\n");
        testsupport::WriteFile(source + "/" + name + "/flame.png", "not really a picture");
    };
    effect("Good");
    effect("Locked/Inner");
    effect("Hollow");
    std::filesystem::create_directories(source + "/Hollow/frames");
    effect("Slash");
    testsupport::WriteFile(source + "/Slash/a\\b.txt", "x");
    using std::filesystem::perms;
    std::filesystem::permissions(source + "/Locked", perms::owner_read | perms::owner_write);  // not searchable
    std::filesystem::permissions(source + "/Hollow/frames", perms::owner_write | perms::owner_exec);  // not listable
    // Root is bound by folder permissions only without the capabilities that override them.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --inh-caps=-dac_override,-dac_read_search "
                                                  "--bounding-set=-dac_override,-dac_read_search "
                                                : "";
    auto compile = [&](const std::string& from, std::string& errors) {
        return testsupport::RunCommand(asUser + "'" + Program() + "' --compile '" + from + "' '" + target + "' 2>&1 >/dev/null",
                                       &errors);
    };
    std::string errors;
    EXPECT_EQ(compile(source, errors), 1);
    std::filesystem::permissions(source + "/Locked", perms::owner_all);
    std::filesystem::permissions(source + "/Hollow/frames", perms::owner_all);
    const std::string log = home.Log();
    for (const std::string& named : {source + "/Locked", source + "/Hollow/frames", source + "/Slash/a\\b.txt"}) {
        EXPECT_NE(errors.find(named + ": "), std::string::npos) << named << "\n" << errors;
        EXPECT_NE(log.find(named + ": "), std::string::npos) << named << "\n" << log;
    }
    EXPECT_NE(log.find("failed."), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/Good.pzf"));
    for (const char* none : {"/Hollow.pzf", "/Slash.pzf", "/Locked/Inner.pzf"})
        EXPECT_FALSE(std::filesystem::exists(target + none)) << none;
    const std::string reports = home.File("state/Pelzora/crashes");
    EXPECT_TRUE(!std::filesystem::exists(reports) || std::filesystem::is_empty(reports));

    errors.clear();
    EXPECT_EQ(compile(home.File("missing"), errors), 1);
    EXPECT_NE(errors.find(home.File("missing") + ": "), std::string::npos) << errors;
}

// A compile that packs nothing the program can use ends with 1 and says why: a source without
// effect folders, an effect folder of no kind the program takes, one whose settings file is a
// named pipe (left out without being opened: no wait for a writer that never comes).
TEST(Startup, CompilingNothingUsableEndsWithOneSayingWhy) {
    Home home;
    const std::string source = home.File("effects"), target = home.File("packages");
    const struct {
        const char* name;
        std::function<void()> make;
        std::string said;
    } cases[] = {
        {"empty", [] {}, source + ": holds no effect folder"},
        {"type 0",
         [&] {
             std::filesystem::create_directories(source + "/Fire");
             testsupport::WriteFile(source + "/Fire/InternalProperties", "type_id=0\n");
             testsupport::WriteFile(source + "/Fire/flame.png", "not really a picture");
         },
         source + "/Fire: not packed: " + source + "/Fire/InternalProperties: type_id 0"},
        {"pipe",
         [&] {
             std::filesystem::create_directories(source + "/Fire");
             ASSERT_EQ(::mkfifo((source + "/Fire/InternalProperties").c_str(), 0600), 0);
             testsupport::WriteFile(source + "/Fire/flame.png", "not really a picture");
         },
         source + "/Fire/InternalProperties: a named pipe, neither a file nor a folder; left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(source);
        std::filesystem::create_directories(source);
        c.make();
        std::string errors;
        const std::string seconds = std::to_string(testsupport::Scaled(20s).count() / 1000);
        const int status = testsupport::RunCommand(
            "timeout " + seconds + " '" + Program() + "' --compile '" + source + "' '" + target + "' 2>&1 >/dev/null",
            &errors);
        EXPECT_EQ(status, 1) << "124: still waiting";
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(target + "/Fire.pzf"));
    }
}

// A compile killed half-way through writing a package (here by the file-size limit, as surely
// as by a kill at that moment) leaves its unfinished package beside the package's place. The
// next compile there removes it, says so, and leaves only its packages.
TEST(Startup, WhatAKilledCompileLeftIsGoneAfterTheNext) {
    Home home;
    const std::string source = home.File("effects"), target = home.File("packages");
    std::filesystem::create_directories(source + "/Big");
    testsupport::WriteFile(source + "/Big/InternalProperties", "type_id=1\n");
    std::string movie(size_t(8) << 20, '\0');
    for (size_t i = 0; i < movie.size(); ++i) movie[i] = char((i * 2654435761u) >> 13);
    testsupport::WriteFile(source + "/Big/movie.bin", movie);
    auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(target))
            if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
        return names;
    };
    const std::string compile = "'" + Program() + "' --compile '" + source + "' '" + target + "'";
    // The limit ends the program with SIGXFSZ once its package passes 1-2 MiB (the shell's unit).
    EXPECT_EQ(testsupport::RunCommand("ulimit -c 0; ulimit -f 2048; exec " + compile + " 2>/dev/null"), -1);
    ASSERT_EQ(hidden().size(), 1u) << "the killed compile left no unfinished package: nothing to clean";
    EXPECT_FALSE(std::filesystem::exists(target + "/Big.pzf"));

    std::string errors;
    EXPECT_EQ(testsupport::RunCommand(compile + " 2>&1 >/dev/null", &errors), 0) << errors;
    EXPECT_EQ(hidden(), std::vector<std::string>{}) << errors;
    EXPECT_NE(errors.find(target + ": removed 1 package that an earlier write left unfinished"), std::string::npos)
        << errors;
    EXPECT_GT(std::filesystem::file_size(target + "/Big.pzf"), movie.size());
}

TEST(Startup, EveryWayToEndSavesTheSettingsAndExitsWithZero) {
    struct Case {
        const char* name;
        std::function<void(Child&)> end;
    };
    const Case cases[] = {
        {"SIGTERM", [](Child& c) { c.Signal(SIGTERM); }},
        {"SIGINT", [](Child& c) { c.Signal(SIGINT); }},
        {"SIGHUP (its terminal closed)", [](Child& c) { c.Signal(SIGHUP); }},
        {"shutdown message", [](Child&) {
             using Result = platform::SingleInstanceClient::Result;
             EXPECT_EQ(platform::SingleInstanceClient().send("shutdown"), Result::Taken);
         }},
        {"pelzora-setup close", [](Child&) {
             EXPECT_EQ(RunBeside({testsupport::BuildDir() + "/bin/pelzora-setup", "close"}), 0);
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

// The locale, the working folder and the umask are the whole process's: a start and an end
// set them (the toolkit sets the locale from the environment) only while the process has no
// thread but the first, here seen by a probe loaded into the program that notes each call.
TEST(Startup, ProcessWideSettingsAreSetBeforeAnyThreadRuns) {
    Home home;
    const std::string notes = home.File("settings-calls.txt");
    std::string sanitizer = "verify_asan_link_order=0";  // the probe is loaded ahead of a sanitizer's runtime
    if (const char* given = std::getenv("ASAN_OPTIONS")) sanitizer = std::string(given) + ":" + sanitizer;
    std::filesystem::remove(home.LogPath());
    Child first({"/usr/bin/env", std::string("LD_PRELOAD=") + PROCESS_SETTINGS_PROBE,
                 "PELZORA_SETTINGS_PROBE=" + notes, "ASAN_OPTIONS=" + sanitizer, Program(), "--silent"});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(home.LogHas("Entering the message loop.", kStartTime)) << "waited for the message loop\n" << home.Log();
    first.Signal(SIGTERM);
    const pid_t pid = first.Pid();
    ASSERT_EQ(first.Wait(), 0);
    int locales = 0;
    std::istringstream calls(testsupport::ReadFile(notes));
    for (std::string line; std::getline(calls, line);) {
        std::istringstream fields(line);
        pid_t caller = 0;
        int threads = 0;
        std::string call;
        fields >> caller >> threads >> call;
        if (caller != pid) continue;  // a program it started
        locales += call == "setlocale";
        EXPECT_EQ(threads, 1) << line;
    }
    EXPECT_GE(locales, 1) << "the toolkit's call was seen";
}

// A start whose model cannot come up (here: a channel that cannot be made) has defaults
// where the profile has the user's settings; however the session ends, the profile stays,
// and the run ends as a failure.
TEST(Startup, AFailedStartLeavesTheProfileAsItWasHoweverItEnds) {
    const std::string profile =
        "<Profile version=\"1\">\n"
        "    <model>\n"
        "        <size val=\"AAUAANACAAA=\" />\n"  // 1280 x 720
        "        <CustomVideoSrcName val=\"Studio Cam\" />\n"
        "        <CustomVideoSrcEnabled val=\"1\" />\n"
        "    </model>\n"
        "    <VideoProcessor>\n"
        "        <LayerCount val=\"2\" />\n"
        "    </VideoProcessor>\n"
        "    <MainDlg>\n"
        "        <ActiveTab val=\"1\" />\n"
        "    </MainDlg>\n"
        "</Profile>\n";
    const struct {
        const char* name;
        std::function<void(Child&)> end;
    } cases[] = {
        {"SIGTERM", [](Child& c) { c.Signal(SIGTERM); }},
        {"shutdown message", [](Child&) {
             using Result = platform::SingleInstanceClient::Result;
             EXPECT_EQ(platform::SingleInstanceClient().send("shutdown"), Result::Taken);
         }},
    };
    for (const auto& c : cases) {
        Home home;
        testsupport::ScopedEnv channel("PELZORA_CHANNEL", "no/such/channel");
        WriteProfile(home.ProfilePath(), profile);
        auto first = StartFirst(home, {"--silent"});
        EXPECT_TRUE(home.LogHas("Couldn't initialize file mapping.")) << c.name;
        c.end(*first);
        EXPECT_EQ(first->Wait(), 1) << c.name;
        EXPECT_EQ(testsupport::ReadFile(home.ProfilePath()), profile) << c.name;
    }
}

// The faces the program names are the fonts installed for them, not whatever fontconfig
// guesses (here a serif face): the paused picture's "Verdana", drawn at the start.
TEST(Startup, NamedFacesAreTheInstalledFontsNotFontconfigsGuess) {
    Home home;
    testsupport::TempFolder fonts;
    const testsupport::SerifFontGuess guess(fonts.path());
    const std::string errors = fonts.file("errors.txt");
    std::filesystem::remove(home.LogPath());
    Child first({Program(), "--silent"}, errors);
    ASSERT_TRUE(home.LogHas("Entering the message loop.", kStartTime)) << "waited for the message loop\n" << home.Log();
    auto requested = [&] { return testsupport::RequestedFontFamilies(testsupport::ReadFile(errors)); };
    EXPECT_TRUE(testsupport::WaitUntil([&] { return requested().count("Verdana") > 0; }, 20s, 100ms));
    std::this_thread::sleep_for(500ms);  // the match that follows the request
    EXPECT_EQ(requested().count(guess.kGuessedFamily), 0u) << testsupport::ReadFile(errors);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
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

// A first copy (played here by the test) that takes longer to listen than a second start once
// waited: the second waits for it and hands its command over.
TEST(Startup, ASecondStartWaitsForASlowFirstCopyAndHandsOver) {
    Home home;
    platform::SingleInstanceGuard first;
    ASSERT_TRUE(first.tryLock());
    std::vector<std::string> received;
    first.setHandler([&](const std::string& message) {
        received.push_back(message);
        return std::string();
    });
    const std::string package = home.File("x.pzf");
    testsupport::WriteFile(package, "a package");
    Child second({Program(), "--effect", package});
    ASSERT_TRUE(home.LogHas("Entering Run().")) << home.Log();
    constexpr auto kSlowStart = 4s;  // the first copy's start-up, longer than the 3 s once waited
    std::this_thread::sleep_for(kSlowStart);
    ASSERT_TRUE(first.listen());
    const std::vector<std::string> expected{"show", "effect " + package};
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return received == expected;
        },
        20s, 10ms))
        << "the second start's two messages";
    EXPECT_EQ(second.Wait(), 0);
}

// A copy that holds the lock and ends before it listens: the second start says it could not
// hand over, and ends with 1.
TEST(Startup, ASecondStartThatCannotHandOverSaysWhyAndEndsWithOne) {
    Home home;
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(platform::SingleInstanceLockPath()));
    ASSERT_TRUE(lock->tryLock(0));
    const std::string errors = home.File("second.err");
    const std::string package = home.File("x.pzf");
    testsupport::WriteFile(package, "a package");
    Child second({Program(), "--effect", package}, errors);
    ASSERT_TRUE(home.LogHas("handing over to it.")) << "the second start waiting\n" << home.Log();
    lock.reset();
    EXPECT_EQ(second.Wait(), 1);
    const std::string said = "the running copy ended before it took the package \"" + package + "\"";
    EXPECT_NE(testsupport::ReadFile(errors).find(said), std::string::npos)
        << testsupport::ReadFile(errors);
    EXPECT_EQ(home.Log().find("Entering the message loop."), std::string::npos) << home.Log();
}

// ---- The notification-area icon on a desktop's tray (trayer) ------------------------------

namespace {

constexpr int kTrayWidth = 96, kTrayHeight = 32;

// trayer at the top left of the screen, as a desktop's panel would hold the icons.
std::unique_ptr<Child> StartTray() {
    auto tray = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
        std::to_string(kTrayWidth), "--heighttype", "pixel", "--height", std::to_string(kTrayHeight), "--SetDockType",
        "false", "--transparent", "true", "--alpha", "0", "--tint", "0x0000FF"});
    EXPECT_TRUE(testsupport::WaitUntil([] { return testsupport::RunCommand("xdotool search --name '^panel$'") == 0; },
                                       10s, 50ms));
    return tray;
}

// Where the tray's pixels of one icon colour lie (global coordinates), as read from the
// screen; an empty rectangle when the colour is not there.
struct ColourArea {
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

ColourArea FindInTray(uint8_t r, uint8_t g, uint8_t b, const std::string& shot) {
    ColourArea area;
    // The panel sits at the screen's top left (trayer --edge top --align left).
    if (testsupport::RunCommand("import -window root -crop " + std::to_string(kTrayWidth) + "x" +
                                std::to_string(kTrayHeight) + "+0+0 +repage " + shot) != 0)
        return area;
    const std::string ppm = shot + ".ppm";
    if (testsupport::RunCommand("convert " + shot + " -depth 8 " + ppm) != 0) return area;
    const std::string data = testsupport::ReadFile(ppm);
    // Binary PPM: "P6\n<w> <h>\n255\n" then R,G,B bytes.
    size_t at = 0;
    int fields = 0;
    int width = 0;
    while (fields < 4 && at < data.size()) {
        while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
        const size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
        if (fields == 1) width = std::stoi(data.substr(start, at - start));
        ++fields;
    }
    ++at;
    const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    for (size_t i = at; i + 2 < data.size(); i += 3) {
        const int pixel = int((i - at) / 3);
        if (!near(uint8_t(data[i]), r) || !near(uint8_t(data[i + 1]), g) || !near(uint8_t(data[i + 2]), b)) continue;
        const int x = pixel % width, y = pixel / width;
        ++area.count;
        area.left = std::min(area.left, x), area.right = std::max(area.right, x);
        area.top = std::min(area.top, y), area.bottom = std::max(area.bottom, y);
    }
    return area;
}

// The program's icon colours: watched (111) green, idle (113) grey.
ColourArea WatchedIcon(const Home& home) { return FindInTray(0x20, 0xB0, 0x40, home.File("tray.png")); }
ColourArea IdleIcon(const Home& home) { return FindInTray(0x80, 0x80, 0x80, home.File("tray.png")); }

int VisibleWindows(const std::string& name) {
    std::string output;
    testsupport::RunCommand("xdotool search --onlyvisible --name '" + name + "'", &output);
    return int(std::count(output.begin(), output.end(), '\n'));
}

// Opens the icon's menu with a right click and picks its item number `item` (from 1) with the
// keyboard.
bool ChooseFromTrayMenu(const ColourArea& icon, int item) {
    const std::string at = std::to_string(icon.CentreX()) + " " + std::to_string(icon.CentreY());
    const int windowsBefore = VisibleWindows("");
    if (testsupport::RunCommand("xdotool mousemove " + at + " click 3") != 0) return false;
    // The open menu has the keyboard: the first key press reaches it once it is up.
    if (!testsupport::WaitUntil([&] { return VisibleWindows("") > windowsBefore; }, 10s, 50ms)) {
        ADD_FAILURE() << "waited for the tray icon's menu to show";
        return false;
    }
    std::string keys;
    for (int i = 0; i < item; ++i) keys += " Down";
    return testsupport::RunCommand("xdotool key --delay 60" + keys + " Return") == 0;
}

}  // namespace

TEST(Startup, TheTrayIconTellsWhoWatchesAndItsMenuRunsTheProgram) {
    Home home;
    WriteProfile(home.ProfilePath(), "<Profile version=\"1\"><MainDlg><ActiveTab val=\"1\" /></MainDlg></Profile>");
    auto tray = StartTray();
    auto first = StartFirst(home, {"--silent"});

    // Hidden and unwatched: 113. A virtual camera client: 111, the window still hidden.
    ColourArea icon;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (icon = IdleIcon(home)).count > 40; }, 10s, 100ms));
    EXPECT_EQ(WatchedIcon(home).count, 0);
    {
        Child camera({Vcam(), "--output", home.File("x.y4m"), "--size", "320x240", "--channel", home.Channel()});
        EXPECT_TRUE(testsupport::WaitUntil([&] { return WatchedIcon(home).count > 40; }, 20s, 100ms));
        EXPECT_EQ(VisibleWindows("^Pelzora Options$"), 0);
        camera.Signal(SIGTERM);
        EXPECT_EQ(camera.Wait(), 0);
    }
    EXPECT_TRUE(testsupport::WaitUntil([&] { return IdleIcon(home).count > 40; }, 20s, 100ms));

    // A double click brings the window up (and the icon says so).
    const std::string at = std::to_string(icon.CentreX()) + " " + std::to_string(icon.CentreY());
    ASSERT_EQ(testsupport::RunCommand("xdotool mousemove " + at + " click --repeat 2 --delay 80 1"), 0);
    EXPECT_TRUE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora Options$") == 1; }, 10s, 50ms));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return WatchedIcon(home).count > 40; }, 10s, 100ms));

    // "Run on startup" (the fourth item) writes a start entry the desktop accepts, and
    // takes it away again.
    const std::string entry = home.File("config/autostart/pelzora.desktop");
    ASSERT_TRUE(ChooseFromTrayMenu(icon, 4));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(entry); }, 10s, 50ms));
    std::string validation;
    EXPECT_EQ(testsupport::RunCommand("desktop-file-validate " + entry + " 2>&1", &validation), 0) << validation;
    EXPECT_NE(testsupport::ReadFile(entry).find("Exec=\"" + Program() + "\" \"--silent\"\n"), std::string::npos)
        << testsupport::ReadFile(entry);
    ASSERT_TRUE(ChooseFromTrayMenu(icon, 4));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !std::filesystem::exists(entry); }, 10s, 50ms));

    // Where no entry can be written (root writes even into read-only folders, so the folder
    // is a file here), a box says so and the item stays unchecked: once the folder is
    // usable again, the same item writes the entry.
    testsupport::WriteFile(home.File("config/autostart.tmp"), "");
    std::filesystem::remove(home.File("config/autostart"));
    std::filesystem::rename(home.File("config/autostart.tmp"), home.File("config/autostart"));
    ASSERT_TRUE(ChooseFromTrayMenu(icon, 4));
    EXPECT_TRUE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora Virtual Webcam$") == 1; }, 10s, 50ms));
    ASSERT_EQ(testsupport::RunCommand("xdotool key Return"), 0);
    EXPECT_TRUE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora Virtual Webcam$") == 0; }, 10s, 50ms));
    std::filesystem::remove(home.File("config/autostart"));
    ASSERT_TRUE(ChooseFromTrayMenu(icon, 4));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(entry); }, 10s, 50ms));

    // Exit, the last of the seven items, ends the program with 0 and the tab saved.
    ASSERT_TRUE(ChooseFromTrayMenu(icon, 7));
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_NE(testsupport::ReadFile(home.ProfilePath()).find("<ActiveTab val=\"1\""), std::string::npos);
}

// Every file under `folder` with its contents.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = testsupport::ReadFile(entry.path().string());
    return files;
}

// A settings folder the program may not write (read-only; root is held to the folder's mode
// by dropping the capabilities that override it) or that takes no more bytes (a file-size
// limit, as on a full disk): the run ends normally, each file not written is in the log with
// the system's reason, and the stored files are as they were, the list whole. The end comes
// from SIGTERM, so it waits for nobody (the failed-save box would wait 60 s): the user is told
// once, in the program's own box at the next start.
TEST(Startup, ASettingsFolderThatCannotBeWrittenIsToldOnceAndLosesNothing) {
    struct Case {
        const char* name;
        bool readOnly;
        std::vector<std::string> unwritten;  // relative to the settings folder
        std::string reason;
    };
    const Case cases[] = {
        {"read-only", true, {"/Profile.xml", "/Layer0/Profile.xml", "/Layer0/PlaylistImages.pst"}, std::strerror(EACCES)},
        {"full", false, {"/Layer0/PlaylistImages.pst"}, std::strerror(EFBIG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        const std::string settings = home.File("data/Pelzora/Settings");
        // Written by hand, not in the writer's form: the end writes each of them anew. The
        // list's picture gets its thumbnail in the run, so the end writes the list too.
        WriteProfile(home.ProfilePath(), "<Profile version=\"1\"><MainDlg><ActiveTab val=\"1\" /></MainDlg></Profile>");
        WriteProfile(home.LayerProfilePath(), "<Profile version=\"1\"><Layer><VideoSrcType val=\"2\" /></Layer></Profile>");
        const std::string picture = home.File("picture.png");
        const std::vector<uint8_t> grey(64 * 48 * 3, 0x80);
        CxImage plain;
        ASSERT_TRUE(plain.CreateFromArray(grey.data(), 64, 48, 24, 64 * 3, false) && plain.Save(picture, CxImage::kFormatPng));
        std::string list = "<PlayList><PlayListItems><PlayListItem Type=\"Image\" Name=\"" + picture + "\" Duration=\"5000\"/>";
        for (int i = 0; i < 20000; ++i) list += "<PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"5000\"/>";
        list += "</PlayListItems></PlayList>";
        WriteProfile(settings + "/Layer0/PlaylistImages.pst", list);
        const auto stored = FilesUnder(settings);

        using std::filesystem::perms;
        std::vector<std::string> arguments{Program()};
        if (c.readOnly) {
            for (const std::string& folder : {settings, settings + "/Layer0"})
                std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec);
            if (::geteuid() == 0)
                arguments = {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
                             "--bounding-set=-dac_override,-dac_read_search", Program()};
        }
        // A file-size limit kills with SIGXFSZ unless that is ignored, as it is across exec.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        std::filesystem::remove(home.LogPath());
        auto run = std::make_unique<Child>(arguments);
        sigaction(SIGXFSZ, &previous, nullptr);
        ASSERT_TRUE(home.LogHas("Entering the message loop.")) << home.Log();
        const std::string thumbnails = settings + "/Layer0/PlaylistImages.pst_files";
        if (c.readOnly)
            ASSERT_TRUE(home.LogHas("Thumbnails could not be written into \"" + thumbnails + "\"")) << home.Log();
        else
            ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(thumbnails); }, 20s, 50ms))
                << "the picture's thumbnail was not made";
        if (!c.readOnly) {
            // Room for the log and the small files, not for the list written anew.
            const auto limit = std::filesystem::file_size(home.LogPath()) + 512 * 1024;
            ASSERT_LT(limit, list.size());
            ASSERT_EQ(testsupport::RunCommand("prlimit --pid " + std::to_string(run->Pid()) +
                                              " --fsize=" + std::to_string(limit)),
                      0);
        }
        run->Signal(SIGTERM);
        EXPECT_EQ(run->Wait(30s), 0) << "an end from a signal waited";
        EXPECT_EQ(VisibleWindows("^Pelzora Virtual Webcam$"), 0);
        std::filesystem::permissions(settings, perms::owner_all);
        std::filesystem::permissions(settings + "/Layer0", perms::owner_all);

        const std::string log = home.Log();
        for (const std::string& file : c.unwritten) {
            const size_t line = log.find("Couldn't save \"" + settings + file + "\": ");
            ASSERT_NE(line, std::string::npos) << file << "\n" << log;
            EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(c.reason), std::string::npos) << file;
        }
        EXPECT_EQ(Occurrences(log, "; told at the next start."), 1u) << log;
        // What could not be written is as it was; in a read-only folder that is everything.
        const auto after = FilesUnder(settings);
        for (const std::string& file : c.unwritten)
            EXPECT_TRUE(after.at(settings + file) == stored.at(settings + file)) << file << " changed";
        if (c.readOnly) {
            EXPECT_TRUE(after == stored) << "a stored file changed";
        }

        auto next = StartFirst(home);
        EXPECT_TRUE(home.LogHas("Files the last end could not save: ")) << home.Log();
        EXPECT_TRUE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora Virtual Webcam$") == 1; }, 30s, 50ms))
            << "no box told of the last end's failed saves";
        ASSERT_EQ(testsupport::RunCommand("xdotool key Return"), 0);
        next->Signal(SIGTERM);
        EXPECT_EQ(next->Wait(), 0);
        EXPECT_EQ(Occurrences(home.Log(), "; the user is told."), 1u) << "told once";
    }
}

// The settings profile replaced by a named pipe kept the program from its window for good; a
// layer's profile an editor saved as UTF-16 was refused and the end wrote defaults over it.
// Now the start reaches its window at once, the layer's choices are read and written back as
// UTF-8, and the pipe is kept, told as a failed save.
TEST(Startup, ANamedPipeAsTheProfileIsKeptAndAUtf16ProfileRead) {
    Home home;
    const std::string text = "<Profile version=\"1\"><ColorEffect><Brightness val=\"37\" /></ColorEffect></Profile>";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    WriteProfile(home.LayerProfilePath(), utf16);
    ASSERT_EQ(::mkfifo(home.ProfilePath().c_str(), 0600), 0);
    auto first = StartFirst(home, {"--silent"});
    first->Signal(SIGTERM);
    // Where the end shows the box that tells the failed saves, it is answered.
    if (testsupport::WaitUntil([] { return VisibleWindows("^Pelzora Virtual Webcam$") == 1; }, 10s, 50ms)) {
        EXPECT_EQ(testsupport::RunCommand("xdotool key Return"), 0);
    }
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(home.ProfilePath()));
    EXPECT_NE(testsupport::ReadFile(home.LayerProfilePath()).find("<Brightness val=\"37\" />"), std::string::npos)
        << testsupport::ReadFile(home.LayerProfilePath());
    const std::string log = home.Log();
    EXPECT_NE(log.find("The settings file \"" + home.ProfilePath() + "\" is not read: "), std::string::npos) << log;
    EXPECT_NE(log.find("Couldn't save \"" + home.ProfilePath() + "\": "), std::string::npos) << log;
}

// A failed start shows its box with what failed and ends when the box is closed, with 1 and
// the profile as it was. While the box is up, a second start hands over to it and brings the
// box back, never an empty window.
TEST(Startup, AFailedStartSaysWhatFailedAndEndsWhenItsBoxIsClosed) {
    Home home;
    testsupport::ScopedEnv channel("PELZORA_CHANNEL", "no/such/channel");
    const std::string profile = "<Profile version=\"1\">\n    <MainDlg>\n        <ActiveTab val=\"1\" />\n"
                                "    </MainDlg>\n</Profile>\n";
    WriteProfile(home.ProfilePath(), profile);
    auto first = StartFirst(home);
    ASSERT_TRUE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora$") == 1; }, 20s, 50ms)) << home.Log();
    EXPECT_NE(home.Log().find("The frame channel \"no/such/channel\" for the virtual camera could not be opened (its "
                              "lock: a shared-memory name may not contain \"/\")."),
              std::string::npos)
        << home.Log();
    EXPECT_EQ(VisibleWindows("^Pelzora Options$"), 0);
    EXPECT_EQ(RunBeside({Program()}), 0);
    EXPECT_EQ(VisibleWindows("^Pelzora Options$"), 0);
    EXPECT_EQ(VisibleWindows("^Pelzora$"), 1);
    ASSERT_EQ(testsupport::RunCommand("xdotool key Return"), 0);  // the raised box has the keyboard
    EXPECT_EQ(first->Wait(), 1);
    EXPECT_EQ(testsupport::ReadFile(home.ProfilePath()), profile);
}

// A stranger's playlist stored as layer 0's: levels nested far deeper than the parser's stack
// takes behind closings that are only comment text, or an item with so many attributes that
// the parser would compare them for minutes. The start refuses it at once, says so in a box,
// and the run, ended by SIGTERM, leaves the file as it was.
TEST(Startup, AStoredPlaylistTheReaderCannotTakeIsToldAndKept) {
    constexpr int kCount = 200000;
    std::string closings, levels, attributes;
    for (int i = 0; i < kCount; ++i) closings += "</a/>", levels += "<a>", attributes += " a" + std::to_string(i) + "=\"\"";
    const std::string cases[] = {
        "<!--" + closings + "--><PlayList><PlayListItems>" + levels,
        "<PlayList><PlayListItems><PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"1\"" + attributes +
            "/></PlayListItems></PlayList>",
    };
    for (const std::string& stored : cases) {
        Home home;
        const std::string path = home.File("data/Pelzora/Settings/Layer0/Playlist.pst");
        WriteProfile(path, stored);
        auto first = StartFirst(home);
        EXPECT_NE(home.Log().find("The stored playlist " + path + " could not be read; it is kept as it was."),
                  std::string::npos)
            << home.Log();
        EXPECT_TRUE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora$") == 1; }, 20s, 50ms))
            << "the box that names the playlist";
        first->Signal(SIGTERM);
        EXPECT_EQ(first->Wait(), 0);
        EXPECT_TRUE(testsupport::ReadFile(path) == stored) << "the stored playlist changed";
    }
}

// A settings file cut short was kept as it was and never saved over: every later run lost what
// the user set, told only at its end. Now the start sets it aside once, says so in a box that
// names the file set aside, and saves the settings as usual: the next run has what this one set.
TEST(Startup, AProfileCutShortIsSetAsideToldAtTheStartAndTheNextRunKeepsWhatThisOneSet) {
    Home home;
    const std::string damaged = "<Profile version=\"1\">\n    <MainDlg>\n        <ActiveTab val=\"1\" />\n"
                                "    </MainDlg>\n    <VideoProce";
    WriteProfile(home.ProfilePath(), damaged);
    auto first = StartFirst(home);
    ASSERT_TRUE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora$") == 1; }, 20s, 50ms))
        << "the box that names the file set aside\n" << home.Log();
    std::vector<std::string> setAside;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(home.ProfilePath()).parent_path()))
        if (entry.path().filename().string().rfind("Profile.xml.damaged-", 0) == 0) setAside.push_back(entry.path());
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_TRUE(testsupport::ReadFile(setAside.front()) == damaged);
    EXPECT_TRUE(home.LogHas("It is set aside as \"" + setAside.front() + "\"")) << home.Log();
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    const std::string saved = testsupport::ReadFile(home.ProfilePath());
    EXPECT_NE(saved.find("<ActiveTab val=\"1\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("<LayerCount val=\"1\""), std::string::npos) << saved;
    EXPECT_EQ(home.Log().find("Couldn't save \"" + home.ProfilePath() + "\""), std::string::npos) << home.Log();

    // The next run reads what the first saved, sets nothing aside and shows no box.
    auto second = StartFirst(home);
    EXPECT_FALSE(testsupport::WaitUntil([] { return VisibleWindows("^Pelzora$") == 1; }, 3s, 50ms));
    second->Signal(SIGTERM);
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(home.Log().find("is read only in part"), std::string::npos) << home.Log();
    EXPECT_EQ(testsupport::ReadFile(setAside.front()), damaged);
    EXPECT_NE(testsupport::ReadFile(home.ProfilePath()).find("<ActiveTab val=\"1\""), std::string::npos);
}
