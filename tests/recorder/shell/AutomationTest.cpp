// The automation service as scripts use it: gdbus calls to a running zorvex2 in a private
// session bus under Xvfb.
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/shell/BusCalls.h"
#include "tests/recorder/shell/RecorderOnBus.h"
#include "tests/recorder/shell/ZorvexProcess.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunCommand;

using buscalls::Call;
using buscalls::kCall;
using buscalls::Get;
using buscalls::Set;

class Automation : public RecorderOnBus {
protected:
    Automation() : RecorderOnBus("auto.avi") {}
};

TEST_F(Automation, PropertiesConvertAndCheckTheirValues) {
    struct Case {
        const char* property;
        const char* value;  // GVariant text
        const char* reads;
    } cases[] = {
        {"SoundSampRate", "12000", "(<22050>,)"},
        {"SoundSampRate", "8001", "(<11025>,)"},
        {"SoundSampRate", "44101", "(<44100>,)"},
        {"SoundSampSize", "int16 12", "(<int16 8>,)"},
        {"Compressor", "'MJPG'", "(<'MJPG'>,)"},
        {"Compressor", "''", "(<''>,)"},
        {"Compressor", "'XV'", "(<'XV'>,)"},
        {"StarburstSize", "int16 40", "(<int16 6>,)"},  // outside 4-32: ignored
        {"StarburstSize", "int16 12", "(<int16 12>,)"},
        {"ClickVolume", "int16 101", "(<int16 0>,)"},
        {"ClickVolume", "int16 -1", "(<int16 0>,)"},
        {"FrameRate", "12.5", "(<12.5>,)"},
        {"RecordCursor", "false", "(<false>,)"},
        {"LeftClickStarColor", "255", "(<255>,)"},
    };
    for (const Case& c : cases) {
        Set(c.property, c.value);
        EXPECT_EQ(Get(c.property), std::string(c.reads) + "\n") << c.property << " " << c.value;
    }
    Set("StartX", "int16 -5");
    EXPECT_EQ(Get("StartX"), "(<int16 -5>,)\n");
    // A file name with a control character, or over 259 bytes, is refused.
    EXPECT_NE(Set("FileName", "'bad\\nname.avi'").find("InvalidArgs"), std::string::npos);
    EXPECT_NE(Set("FileName", "'" + std::string(300, 'x') + "'").find("InvalidArgs"), std::string::npos);
    EXPECT_EQ(Get("FileName"), "(<'" + folder_.file("auto.avi") + "'>,)\n");
    EXPECT_EQ(Call("ListCompressor", "-- -1"), "('',)\n");
    EXPECT_EQ(Call("GetNumNotes"), "(0,)\n");
    EXPECT_EQ(Call("ToggleNote", "1"), "(false,)\n");
    EXPECT_EQ(Call("GetWindowState"), "(int16 0,)\n");  // hidden at start
}

TEST_F(Automation, StartStopPauseAndSettersWhileRecording) {
    EXPECT_EQ(Call("PauseRec"), "(int16 0,)\n");  // the paused start comes after the call
    ASSERT_TRUE(testsupport::WaitUntil([] { return Call("GetRecordState") == "(int16 2,)\n"; }, 10s));
    EXPECT_EQ(Call("CaptureSingleFrame"), "(true,)\n");
    EXPECT_EQ(Call("StopRec"), "(int16 1,)\n");
    EXPECT_EQ(Call("CaptureSingleFrame"), "(false,)\n");
    // StartRec twice: the second finds the posted start pending and does nothing.
    std::string twice;
    RunCommand(kCall + "Zorvex2.Application.StartRec && " + kCall + "Zorvex2.Application.StartRec", &twice);
    EXPECT_EQ(twice, "(int16 1,)\n(int16 0,)\n");
    ASSERT_TRUE(testsupport::WaitUntil([] { return Call("GetRecordState") == "(int16 1,)\n"; }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Call("GetRecordState"), "(int16 1,)\n");  // still recording
    Set("Width", "int16 100");
    EXPECT_EQ(Get("Width"), "(<int16 320>,)\n");
    Set("StartX", "int16 8");
    EXPECT_EQ(Get("StartX"), "(<int16 8>,)\n");
    Set("StartX", "70000");  // wrong type: refused
    EXPECT_EQ(Get("StartX"), "(<int16 8>,)\n");
    // Terminate while recording: the file is finished and the program ends.
    Call("Terminate");
    EXPECT_EQ(recorder_->Wait(10s), 0);
    auto probe = ProbeStream(folder_.file("auto.avi"), "v", true);
    EXPECT_EQ(probe["nb_frames"], probe["nb_read_frames"]);
    EXPECT_GT(std::atoi(probe["nb_read_frames"].c_str()), 3);
}

TEST_F(Automation, AConnectedClientTurnsExitIntoHide) {
    {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "automation-client");
        ASSERT_TRUE(client.isConnected());
        const QDBusMessage reply = client.call(QDBusMessage::createMethodCall(
            "Zorvex2.Application", "/Application", "Zorvex2.Application", "GetRecordState"));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    }
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(recorder_->Wait(0ms));  // only hidden
    QDBusConnection::disconnectFromBus("automation-client");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_EQ(recorder_->Wait(10s), 0);
}

// The interface's element, with the white space between elements dropped.
std::string InterfaceElement(const std::string& xml) {
    const size_t begin = xml.find("<interface name=\"Zorvex2.Application\">");
    const size_t end = xml.find("</interface>", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    std::string element;
    bool between = false;
    for (char c : xml.substr(begin, end - begin)) {
        if (c == '>') between = true;
        else if (c == '<') between = false;
        else if (between && std::isspace(static_cast<unsigned char>(c))) continue;
        element += c;
    }
    return element;
}

TEST_F(Automation, IntrospectionIsTheXmlBesideTheProgram) {
    std::string introspected;
    RunCommand("gdbus introspect --session --xml --dest Zorvex2.Application --object-path /Application", &introspected);
    const std::string file = testsupport::ReadFile(testsupport::BuildDir() + "/bin/Zorvex2.Application.xml");
    EXPECT_FALSE(InterfaceElement(file).empty());
    EXPECT_EQ(InterfaceElement(introspected), InterfaceElement(file));
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = file.find(what); at != std::string::npos; at = file.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<property "), 22u);
    EXPECT_EQ(count("<method "), 38u);
}

TEST(AutomationActivation, TheRegisteredServiceStartsAHiddenCopy) {
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-regonly"}, 10s), 0);
    const std::string file = std::string(getenv("XDG_DATA_HOME")) + "/dbus-1/services/Zorvex2.Application.service";
    const std::string text = testsupport::ReadFile(file);
    EXPECT_NE(text.find("Exec=\"" + ZorvexProcess::Program() + "\" -Embedding"), std::string::npos) << text;
    RunCommand("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
               "org.freedesktop.DBus.ReloadConfig");
    EXPECT_EQ(Call("GetWindowState"), "(int16 0,)\n");
    // gdbus has left: the copy stays until Terminate.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Call("GetRecordState"), "(int16 0,)\n");
    Call("Terminate");
    EXPECT_TRUE(testsupport::WaitUntil(
        [] {
            std::string owner;
            RunCommand("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                       "org.freedesktop.DBus.NameHasOwner Zorvex2.Application",
                       &owner);
            return owner == "(false,)\n";
        },
        10s));
    std::filesystem::remove(file);  // later tests start their copies themselves
    RunCommand("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
               "org.freedesktop.DBus.ReloadConfig");
}

}  // namespace

namespace {

TEST(AutomationStored, SixteenBitPropertiesReadTheLowBits) {
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder.file("options.ini"), "\"StartX\"  70000\r\n");
    ZorvexProcess recorder({"-initfrom", folder.file("options.ini"), "-hidden"});
    ASSERT_TRUE(testsupport::WaitUntil([] { return Call("GetRecordState") == "(int16 0,)\n"; }, 10s));
    EXPECT_EQ(Get("StartX"), "(<int16 4464>,)\n");
    Call("Terminate");
    EXPECT_EQ(recorder.Wait(10s), 0);
}

}  // namespace
