// The cameras the user may choose never include the program's own virtual camera, and the
// virtual camera's name changes only through the rename program's success.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sys/stat.h>

#include "app/model/PelzoraModel.h"
#include "pipeline/GraphMgr.h"
#include "tests/common/TestSupport.h"
#include "tests/pipeline/sources/SourcesTestSupport.h"

namespace {

using sourcestest::FakeDeviceSource;
using sourcestest::TestPatternMoniker;

VideoDeviceEntry Device(const std::string& name, const std::string& key) {
    return {name, key, std::make_shared<TestPatternMoniker>(std::vector<VideoCaptureFormat>{})};
}

std::vector<std::string> CameraNames(const CPelzoraModel& model) {
    std::vector<std::string> names;
    std::string name;
    for (int index = 0; Succeeded(model.GetCameraName(index, name)); ++index) names.push_back(name);
    return names;
}

class CameraListTest : public testing::Test {
protected:
    void TearDown() override { CGraphMgr::SetVideoDeviceSource(nullptr); }
};

TEST_F(CameraListTest, OwnVirtualCameraIsNeverListedInAnyCase) {
    // "Studio" with a U+00DC in it: case folding beyond ASCII.
    const std::string userName = "Mein St\xC3\x9C" "dio-Kamera";
    const std::string userNameOtherCase = "MEIN ST\xC3\xBC" "DIO-KAMERA";
    CGraphMgr::SetVideoDeviceSource(std::make_shared<FakeDeviceSource>(std::vector<VideoDeviceEntry>{
        Device("USB Camera", "/dev/video0"),
        Device("Pelzora Video Source", "/dev/video1"),
        Device("Pelzora Video Source", "pipewire:52"),  // listed again as "... #2"
        Device("PELZORA video SOURCE", "pipewire:53"),
        Device(userName, "/dev/video2"),
        Device("Pelzora Video Source Pro", "/dev/video3"),
        Device("Webcam", "/dev/video4"),
        Device("Webcam", "/dev/video5"),
    }));
    CPelzoraModel model;
    // With the custom name off before and after, only the name is stored: nothing runs.
    ASSERT_EQ(model.ChooseVideoSrcName(0, userNameOtherCase, 0), kOk);
    ASSERT_EQ(model.UpdateCamerasList(), kOk);
    EXPECT_EQ(CameraNames(model),
              (std::vector<std::string>{"USB Camera", "Pelzora Video Source Pro", "Webcam", "Webcam #2"}));
}

TEST_F(CameraListTest, IndexesOutsideTheListAreInvalidAndLookupIsExact) {
    CGraphMgr::SetVideoDeviceSource(std::make_shared<FakeDeviceSource>(
        std::vector<VideoDeviceEntry>{Device("Cam A", "a"), Device("Cam B", "b")}));
    CPelzoraModel model;
    model.UpdateCamerasList();
    std::string name = "untouched";
    EXPECT_EQ(model.GetCameraName(-1, name), kInvalidArg);
    EXPECT_EQ(model.GetCameraName(2, name), kInvalidArg);
    EXPECT_EQ(name, "untouched");
    int index = 7;
    EXPECT_EQ(model.FindCamera("Cam B", index), kOk);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(model.FindCamera("cam b", index), kFail);
    EXPECT_EQ(index, -1);
}

TEST(SettingsFolder, IsInTheRoamingDataFolder) {
    CPelzoraModel model;
    EXPECT_EQ(model.GetSettingsFolder(), std::string(std::getenv("XDG_DATA_HOME")) + "/Pelzora/Settings");
}

// ---- Renaming the virtual camera --------------------------------------------------------

class VideoSrcNameTest : public testing::Test {
protected:
    testsupport::ScopedEnv renameTimeout_{"PELZORA_RENAME_TIMEOUT_MS", "1500"};
    void TearDown() override { CPelzoraModel::SetVideoSrcRenameCommand({}); }
    // A stand-in rename program: records its arguments, then runs `body`.
    void Stub(const std::string& body) {
        std::string path = folder_.file("rename-" + std::to_string(++stubs_) + ".sh");
        testsupport::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + ArgsFile() + "'\n" + body + "\n");
        chmod(path.c_str(), 0755);
        CPelzoraModel::SetVideoSrcRenameCommand({path});
    }
    std::string ArgsFile() const { return folder_.file("args"); }
    std::vector<std::string> Args() const {
        std::vector<std::string> lines;
        std::ifstream file(ArgsFile());
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    testsupport::TempFolder folder_;
    int stubs_ = 0;
};

TEST_F(VideoSrcNameTest, SuccessStoresNameNewClassIdAndFlag) {
    CPelzoraModel model;
    Stub("exit 0");
    ASSERT_EQ(model.ChooseVideoSrcName(0, "Studio Cam", 1), kOk);
    std::vector<std::string> args = Args();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], "1");
    EXPECT_EQ(args[1], "");
    EXPECT_EQ(args[2], "");
    EXPECT_EQ(args[3], "Studio Cam");
    EXPECT_TRUE(std::regex_match(args[4], std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << args[4];
    std::string name;
    int enabled = 0;
    model.GetCustomVideoSrc(name, enabled);
    EXPECT_EQ(name, "Studio Cam");
    EXPECT_EQ(enabled, 1);

    // The next rename hands over the stored name and class id as the old ones.
    const std::string firstId = args[4];
    ASSERT_EQ(model.ChooseVideoSrcName(0, "Other Cam", 1), kOk);
    args = Args();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], "Studio Cam");
    EXPECT_EQ(args[2], firstId);
    EXPECT_NE(args[4], firstId);
}

TEST_F(VideoSrcNameTest, FailureStoresNothing) {
    struct Case {
        const char* what;
        const char* body;  // null: the program does not exist
    };
    for (Case c : {Case{"non-zero exit", "exit 3"}, Case{"hangs past the time-out", "exec sleep 60"},
                   Case{"cannot start", nullptr}}) {
        CPelzoraModel model;
        if (c.body)
            Stub(c.body);
        else
            CPelzoraModel::SetVideoSrcRenameCommand({folder_.file("no-such-program")});
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(model.ChooseVideoSrcName(0, "Studio Cam", 1), kFail) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.what;
        std::string name = "?";
        int enabled = -1;
        model.GetCustomVideoSrc(name, enabled);
        EXPECT_EQ(name, "") << c.what;
        EXPECT_EQ(enabled, 0) << c.what;
    }
}

TEST_F(VideoSrcNameTest, NameChangeWhileDisabledRunsNothing) {
    CPelzoraModel model;
    Stub("exit 0");
    ASSERT_EQ(model.ChooseVideoSrcName(0, "Quiet Cam", 0), kOk);
    EXPECT_TRUE(Args().empty());
    std::string name;
    int enabled = -1;
    model.GetCustomVideoSrc(name, enabled);
    EXPECT_EQ(name, "Quiet Cam");
    EXPECT_EQ(enabled, 0);
}

}  // namespace
