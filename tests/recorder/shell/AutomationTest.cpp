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
#include "tests/recorder/capture/RecordingChecks.h"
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
        {"StarburstSize", "int16 12", "(<int16 12>,)"},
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

// Every setter takes what the pages take and refuses the rest with an error, the value kept.
TEST_F(Automation, SettersKeepThePagesLimits) {
    struct Case {
        const char* property;
        const char* value;  // GVariant text
        const char* reads;  // null: refused, the value kept
    } cases[] = {
        {"Width", "int16 -100", nullptr},      {"Width", "int16 0", nullptr},
        {"Width", "int16 1", "int16 4"},       {"Width", "int16 32767", "int16 32764"},  // multiples of 4
        {"Height", "int16 -32768", nullptr},   {"Height", "int16 240", "int16 240"},
        {"CompQuality", "int16 30000", nullptr}, {"CompQuality", "int16 101", nullptr},
        {"CompQuality", "int16 100", "int16 100"}, {"CompQuality", "int16 0", "int16 0"},
        {"KeyFrames", "int16 -1", nullptr},    {"KeyFrames", "int16 0", "int16 0"},
        {"FrameRate", "1e300", nullptr},       {"FrameRate", "1000.5", nullptr},
        {"FrameRate", "0.0", nullptr},         {"FrameRate", "1000.0", "1000.0"},
        {"FrameRate", "0.5", "0.5"},           {"PlaybackRate", "-1.0", nullptr},
        {"PlaybackRate", "25.0", "25.0"},      {"Compressor", "'ZZZZ'", nullptr},
        {"Compressor", "'XV'", nullptr},       {"Compressor", "'MJPG'", "'MJPG'"},
        {"Compressor", "'DIB '", "'DIB '"},    {"StarburstSize", "int16 3", nullptr},
        {"StarburstSize", "int16 32", "int16 32"}, {"ClickVolume", "int16 101", nullptr},
        {"ClickVolume", "int16 -1", nullptr},  {"ClickVolume", "int16 100", "int16 100"},
    };
    for (const Case& c : cases) {
        const std::string before = Get(c.property);
        const std::string answer = Set(c.property, c.value);
        if (c.reads) {
            EXPECT_EQ(answer, "()\n") << c.property << " " << c.value;
            EXPECT_EQ(Get(c.property), std::string("(<") + c.reads + ">,)\n") << c.property << " " << c.value;
        } else {
            EXPECT_NE(answer.find("InvalidArgs"), std::string::npos) << c.property << " " << c.value << ": " << answer;
            EXPECT_EQ(Get(c.property), before) << c.property << " " << c.value;
        }
    }
    // A note's font height: the whole int range, INT_MIN included.
    EXPECT_EQ(Call("CreateNote", "'n'"), "(true,)\n");
    EXPECT_EQ(Call("SetNoteFontHeight", "1 -- -2147483648"), "(false,)\n");
    EXPECT_EQ(Call("SetNoteFontHeight", "1 -- -32767"), "(true,)\n");
    EXPECT_EQ(Call("SetNoteFontHeight", "1 32768"), "(false,)\n");
}

// A start over the bus that cannot be made answers with the reason as the call's error, and
// opens no box: the next start is tried, not refused under a box.
TEST_F(Automation, AStartThatFailsAnswersWithTheReason) {
    Call("ShowWindow");  // boxes show for a shown dialog only
    Set("FileName", "'" + folder_.file("missing/take.avi") + "'");
    for (const char* member : {"StartRec", "PauseRec", "StartRec"}) {
        const std::string answer = Call(member);
        EXPECT_NE(answer.find("org.freedesktop.DBus.Error.Failed"), std::string::npos) << member << ": " << answer;
        EXPECT_NE(answer.find(folder_.file("missing") + ": No such file or directory"), std::string::npos) << answer;
    }
    EXPECT_EQ(Call("GetRecordState"), "(int16 0,)\n");
}

// A box up (here: a start by the hot key whose folder cannot be written; a start handed over
// by "-rec" tells its caller instead): no second start goes under it, and ending the run, by
// the bus, by a signal or by "-exit", answers the box and ends the program.
TEST_F(Automation, EndingTheRunClosesAnOpenBox) {
    for (const std::string ending : {"Terminate", "SIGTERM", "-exit"}) {
        SCOPED_TRACE(ending);
        if (ending != "Terminate") Start();  // the first run is the fixture's
        Call("ShowWindow");
        Set("FileName", "'" + folder_.file("missing/take.avi") + "'");
        EXPECT_EQ(testsupport::RunCommand("xdotool key F2"), 0);
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return recorder_->ErrorOutput().find("cannot be written into the folder") != std::string::npos; }, 10s));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(Call("StartRec"), "(int16 0,)\n");
        if (ending == "SIGTERM") recorder_->Signal(SIGTERM);
        else if (ending == "Terminate") Call("Terminate");
        else EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
        EXPECT_EQ(recorder_->Wait(10s), 0);
    }
}

TEST_F(Automation, StartStopPauseAndSettersWhileRecording) {
    EXPECT_EQ(Call("PauseRec"), "(int16 2,)\n");  // started paused before the answer
    ASSERT_TRUE(testsupport::WaitUntil([] { return Call("GetRecordState") == "(int16 2,)\n"; }, 10s));
    EXPECT_EQ(Call("CaptureSingleFrame"), "(true,)\n");
    EXPECT_EQ(Call("StopRec"), "(int16 1,)\n");
    EXPECT_EQ(Call("CaptureSingleFrame"), "(false,)\n");
    // StartRec twice: the second finds the recording the first started and does nothing.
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
    // A busy machine may drop a frame or two: an empty chunk, counted in the header's frames
    // and not among those a reader decodes.
    CheckFile(folder_.file("auto.avi"));
    auto probe = ProbeStream(folder_.file("auto.avi"), "v", true);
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
