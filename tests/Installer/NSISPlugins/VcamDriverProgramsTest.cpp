// The driver and rename programs for the virtual camera's module, with modinfo and modprobe
// replaced by stubs on PATH (this machine cannot load kernel modules) and /etc by a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::BuildDir;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempFolder;
using testsupport::WriteFile;

class VcamPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tools_.file("bin"));
        Stub("modinfo", "exit 0");
        Stub("modprobe", "exit 0");
    }
    void Stub(const std::string& name, const std::string& body) {
        std::string path = tools_.file("bin/" + name);
        WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"" + name + " $*\" >> '" + tools_.file("calls") + "'\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }
    int Run(const std::string& program, const std::string& arguments) {
        return RunCommand("PATH='" + tools_.file("bin") + ":/usr/bin:/bin' PELZORA_ETC_DIR='" + tools_.file("etc") +
                          "' " + BuildDir() + "/bin/" + program + " " + arguments + " 2>/dev/null");
    }
    std::string Options() { return ReadFile(tools_.file("etc/modprobe.d/pelzora-v4l2loopback.conf")); }
    std::string Calls() { return ReadFile(tools_.file("calls")); }

    TempFolder tools_;
};

TEST_F(VcamPrograms, InstallConfiguresAndLoadsTheModuleWithItsLabel) {
    EXPECT_EQ(Run("pelzora-vcam-driver", "'\\i' HWID /x/inf"), 0);
    EXPECT_NE(Options().find("options v4l2loopback exclusive_caps=1 card_label=\"Pelzora Video Source\""),
              std::string::npos);
    EXPECT_EQ(ReadFile(tools_.file("etc/modules-load.d/pelzora-v4l2loopback.conf")), "v4l2loopback\n");
    EXPECT_NE(Calls().find("modprobe v4l2loopback exclusive_caps=1 card_label=Pelzora Video Source\n"),
              std::string::npos);

    EXPECT_EQ(Run("pelzora-vcam-driver", "'\\r' HWID"), 0);
    EXPECT_FALSE(fs::exists(tools_.file("etc/modprobe.d/pelzora-v4l2loopback.conf")));
    EXPECT_NE(Calls().find("modprobe -r v4l2loopback\n"), std::string::npos);
}

TEST_F(VcamPrograms, DriverProgramExitCodesTellWhatWentWrong) {
    EXPECT_EQ(Run("pelzora-vcam-driver", "--bogus"), 2);
    Stub("modprobe", "case \"$1\" in -r) exit 0;; esac; exit 1");
    EXPECT_EQ(Run("pelzora-vcam-driver", "'\\i' HWID /x/inf"), 4);
    Stub("modinfo", "exit 1");
    EXPECT_EQ(Run("pelzora-vcam-driver", "'\\i' HWID /x/inf"), 3);
}

TEST_F(VcamPrograms, RemovingAModuleThatIsNotLoadedSucceeds) {
    if (fs::exists("/sys/module/v4l2loopback")) GTEST_SKIP() << "the module is loaded on this machine";
    ASSERT_EQ(Run("pelzora-vcam-driver", "'\\i' HWID /x/inf"), 0);
    // As modprobe answers for a module that is not in the kernel, or not installed at all.
    Stub("modprobe", "echo 'modprobe: FATAL: Module v4l2loopback is not in kernel.' >&2; exit 1");
    EXPECT_EQ(Run("pelzora-vcam-driver", "'\\r' HWID"), 0);
    EXPECT_FALSE(fs::exists(tools_.file("etc/modprobe.d/pelzora-v4l2loopback.conf")));
    Stub("modinfo", "exit 1");
    EXPECT_EQ(Run("pelzora-vcam-driver", "'\\r' HWID"), 0);
}

TEST_F(VcamPrograms, RenameRewritesTheLabelAndReloads) {
    EXPECT_EQ(Run("pelzora-vcam-rename", "1 'Old' 'old-id' 'Studio Cam 2' 'new-id'"), 0);
    EXPECT_NE(Options().find("card_label=\"Studio Cam 2\""), std::string::npos);
    EXPECT_NE(Calls().find("modprobe v4l2loopback exclusive_caps=1 card_label=Studio Cam 2\n"), std::string::npos);
    // The installer keeps the user's name when it reinstalls the module.
    EXPECT_EQ(Run("pelzora-vcam-driver", "'\\i' HWID /x/inf"), 0);
    EXPECT_NE(Options().find("card_label=\"Studio Cam 2\""), std::string::npos);

    EXPECT_NE(Run("pelzora-vcam-rename", "1 a b 'bad\"name' c"), 0);  // refused: the file stays as it was
    EXPECT_NE(Options().find("card_label=\"Studio Cam 2\""), std::string::npos);
    EXPECT_NE(Run("pelzora-vcam-rename", "1 a b c"), 0);  // four arguments are not enough
    EXPECT_EQ(Run("pelzora-vcam-rename", "0 a b c d"), 0);  // back to the default name
    EXPECT_NE(Options().find("card_label=\"Pelzora Video Source\""), std::string::npos);
}
