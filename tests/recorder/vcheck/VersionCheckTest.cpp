#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <ctime>

#include "platform/registry/RegistryKey.h"
#include "recorder/vcheck/AdvertImage.h"
#include "recorder/vcheck/VersionChecker.h"
#include "recorder/vcheck/VersionInfoParser.h"
#include "tests/recorder/GifTestFiles.h"
#include "tests/common/LocalHttpServer.h"

namespace {

VersionInfo Parsed(const std::string& answer) {
    VersionInfo info;
    VersionInfoParser::Parse(answer, info);
    return info;
}

void SetServer(const std::string& base, const std::string& productPage = "https://product.invalid/") {
    registry::RegistryKey key;
    ASSERT_EQ(key.create(registry::Root::CurrentUser, VersionCheckState::KeyPath()), registry::kSuccess);
    if (!base.empty()) key.setString("VersionInfoBase", base);
    key.setString("ProductPage", productPage);
}

VersionCheckState Loaded() {
    VersionCheckState state;
    state.Load();
    return state;
}

std::vector<uint8_t> Gif(uint32_t width, uint32_t height, uint8_t seed) {
    GifRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    for (uint32_t i = 0; i < width * height; ++i) recipe.pixels.push_back(static_cast<uint8_t>(seed + i));
    return MakeGif(recipe);
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(VersionInfoParser, AnswerLines) {
    const VersionInfo info = Parsed(
        "; Version: 9 9 9\r\n"
        "  Version: 2 24 0  \r\n"
        "AdEngine: None\n"
        "NewVerMsg: Get it: now\n"
        "NewVerURL: https://x.invalid/new\n"
        "Message: Fine\n"
        "MessageURL: https://x.invalid/msg\n"
        "AUrl0: http://a.invalid/0\nAImg0: http://a.invalid/0.gif\nATxt0: zero\nAExp0: 42\n"
        "AUrl1: http://a.invalid/1\nAUrl2: http://a.invalid/2\n"
        "AUrl10: http://a.invalid/10\nAImg12: http://a.invalid/12.gif\n"
        "Unknown: line\n");
    EXPECT_EQ(info.lvMajor, 2u);
    EXPECT_EQ(info.lvMinor, 24u);
    EXPECT_EQ(info.lvFix, 0u);
    EXPECT_EQ(info.AdEngine, "None");
    EXPECT_EQ(info.NewVerMsg, "Get it: now");
    EXPECT_EQ(info.NewVerURL, "https://x.invalid/new");
    EXPECT_EQ(info.Message, "Fine");
    EXPECT_EQ(info.MessageURL, "https://x.invalid/msg");
    EXPECT_EQ(info.advertCount, 3);  // "AUrl10" lies outside the table and is ignored
    EXPECT_EQ(info.adverts[0].AImg, "http://a.invalid/0.gif");
    EXPECT_EQ(info.adverts[0].ATxt, "zero");
    EXPECT_EQ(info.adverts[0].AExp, 42);
    EXPECT_EQ(info.adverts[2].AUrl, "http://a.invalid/2");
}

TEST(VersionInfoParser, LongLinesZeroBytesAndPartialVersions) {
    // A line over 254 bytes is cut: its rest is read as a line of its own.
    const std::string longLine = "Message: " + std::string(245, 'm') + "Version: 3 1 4\n";
    VersionInfo info = Parsed(longLine);
    EXPECT_EQ(info.Message.size(), 245u);
    EXPECT_EQ(info.lvMajor, 3u);
    EXPECT_EQ(info.lvFix, 4u);

    info = Parsed(std::string("Version: 2 30 1\n\0Version: 9 9 9\n", 32));
    EXPECT_EQ(info.lvMinor, 30u);  // the answer ends at its zero byte

    info.lvMajor = 1, info.lvMinor = 2, info.lvFix = 3;
    VersionInfoParser::Parse("Version: 5 x\n", info);
    EXPECT_EQ(info.lvMajor, 5u);
    EXPECT_EQ(info.lvMinor, 2u);  // numbers that cannot be read keep their value
}

TEST(VersionCheckState, NewerVersionsAndAddresses) {
    struct Case {
        uint32_t major, minor, fix;
        bool newer;
    } cases[] = {{2, 24, 0, true}, {2, 23, 2, false}, {2, 23, 3, true}, {1, 99, 99, false}, {3, 0, 0, true}};
    for (const Case& c : cases) {
        VersionCheckState state;
        state.info.lvMajor = c.major, state.info.lvMinor = c.minor, state.info.lvFix = c.fix;
        EXPECT_EQ(state.IsNewerVersion(), c.newer) << c.major << "." << c.minor << "." << c.fix;
    }
    EXPECT_EQ(VersionChecker::VersionInfoAddress("https://h.invalid/zv", "EN"), "https://h.invalid/zv.txt");
    EXPECT_EQ(VersionChecker::VersionInfoAddress("https://h.invalid/zv", "DE"), "https://h.invalid/zvDE.txt");
    EXPECT_EQ(VersionChecker::VersionInfoAddress("https://h.invalid/zv", ""), "https://h.invalid/zv.txt");
}

TEST(VersionCheckState, PagesOpenOnlyWebAddresses) {
    VersionCheckState state;
    state.productPageUrl = "https://product.invalid/";
    state.info.lvMajor = 3;
    struct Case {
        std::string newVerUrl, bar, dialog;
    } cases[] = {
        {"https://new.invalid/", "https://new.invalid/", "https://new.invalid/"},
        {"file:///bin/sh", "https://product.invalid/", "https://product.invalid/"},
        {"abcd", "https://product.invalid/", "https://product.invalid/"},
        {"/usr/bin/xterm", "https://product.invalid/", "https://product.invalid/"},
    };
    for (const Case& c : cases) {
        state.info.NewVerURL = c.newVerUrl;
        EXPECT_EQ(state.BarPage(), c.bar) << c.newVerUrl;
        EXPECT_EQ(state.DialogPage(), c.dialog) << c.newVerUrl;
    }
    state.productPageUrl = "";
    state.info.NewVerURL = "file:///etc/passwd";
    EXPECT_EQ(state.BarPage(), "");  // no product page: nothing opens
}

TEST(VersionCheckState, StoredAndLoadedAcrossRuns) {
    VersionCheckState state;
    state.VerCheckDays = 3;
    state.lvAsked = 1;
    state.lastCheckTime = 1700000000;
    state.info = Parsed("Version: 2 24 0\nMessageURL: https://m.invalid/\nAUrl0: https://a.invalid/\nAUrl1: https://b.invalid/\n");
    state.Store();
    VersionCheckState::StorePicture(1, {1, 2, 3});
    const VersionCheckState loaded = Loaded();
    EXPECT_EQ(loaded.VerCheckDays, 3);
    EXPECT_EQ(loaded.lvAsked, 1);
    EXPECT_EQ(loaded.lastCheckTime, 1700000000);
    EXPECT_EQ(loaded.info.lvMinor, 24u);
    EXPECT_EQ(loaded.info.MessageURL, "https://m.invalid/");
    EXPECT_EQ(loaded.info.advertCount, 2);
    EXPECT_EQ(loaded.info.adverts[1].AUrl, "https://b.invalid/");
    EXPECT_EQ(loaded.info.adverts[1].picture, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(loaded.HasServer());
    EXPECT_TRUE(loaded.IsCheckDue(1700000000 + 3 * 86400 + 1) == false);  // no server, never due
}

TEST(VersionChecker, NoServerSetMakesNoRequest) {
    LocalHttpServer server;
    SetServer("");
    VersionCheckState state = Loaded();
    state.VerCheckDays = 1;
    VersionChecker checker(state);
    EXPECT_FALSE(state.IsCheckDue(std::time(nullptr)));
    checker.StartVersionCheck();
    EXPECT_FALSE(checker.CheckNow());
    EXPECT_FALSE(checker.IsRunning());
    EXPECT_EQ(server.Connections(), 0);
}

TEST(VersionChecker, AnswerAndPicturesAreStoredAndShownAfterARestart) {
    LocalHttpServer server;
    const std::vector<uint8_t> pictures[3] = {Gif(12, 5, 0), Gif(7, 3, 40), Gif(4, 4, 90)};
    std::string answer = "Version: 2 24 0\nNewVerURL: " + server.Url("/get") + "\n";
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        answer += "AUrl" + n + ": " + server.Url("/ad" + n) + "\nAImg" + n + ": " + server.Url("/ad" + n + ".gif") + "\n";
        server.Serve("/ad" + n + ".gif", AsText(pictures[i]));
    }
    server.Serve("/zvDE.txt", answer);
    SetServer(server.Url("/zv"));
    {
        VersionCheckState state = Loaded();
        state.lvAsked = 1;
        VersionChecker checker(state);
        checker.SetLanguageCode("DE");
        ASSERT_TRUE(checker.CheckNow());
        EXPECT_EQ(state.lvAsked, 0);
        EXPECT_TRUE(state.IsNewerVersion());
        EXPECT_GE(state.lastCheckTime, std::time(nullptr) - 60);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_NE(requests[0].find("GET /zvDE.txt "), std::string::npos);
        EXPECT_NE(requests[0].find("Cache-Control: no-cache\r\n"), std::string::npos);
    }
    registry::RegistryKey key;
    ASSERT_EQ(key.open(registry::Root::CurrentUser, VersionCheckState::KeyPath()), registry::kSuccess);
    const char* names[3] = {"Agif", "Agif1", "Agif2"};
    for (int i = 0; i < 3; ++i) {
        uint32_t type = 0, size = 0;
        ASSERT_EQ(key.queryValue(names[i], &type, nullptr, &size), registry::kSuccess) << names[i];
        EXPECT_EQ(type, registry::kTypeBinary);
        EXPECT_EQ(size, pictures[i].size());
    }
    // The next run shows the current advert's picture.
    VersionCheckState restarted = Loaded();
    EXPECT_EQ(restarted.info.advertCount, 3);
    restarted.currentAdvert = 1;
    const QImage image = AdvertImage::DecodeAdvertImage(restarted);
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.size(), QSize(7, 3));
    uint8_t red, green, blue;
    GifTestColour(40 + 7 + 2, red, green, blue);  // row 1, column 2
    EXPECT_EQ(image.pixel(2, 1), qRgb(red, green, blue));
    EXPECT_EQ(restarted.AdvertPage(), server.Url("/ad1"));
}

TEST(VersionChecker, FailedChecksChangeNothing) {
    LocalHttpServer server;
    server.Serve("/missing.txt", "Version: 9 9 9\n", "404 Not Found");
    server.Serve("/huge.txt", "Version: 9 9 9\n" + std::string(VersionChecker::kMaxAnswer, ';'));
    server.Serve("/file.txt", "Version: 2 23 2\nMessageURL: file:///etc/passwd\n");
    for (const char* base : {"/missing", "/huge"}) {
        SetServer(server.Url(base));
        VersionCheckState state = Loaded();
        const int64_t before = state.lastCheckTime;
        const uint32_t major = state.info.lvMajor;
        VersionChecker checker(state);
        EXPECT_FALSE(checker.CheckNow()) << base;
        EXPECT_EQ(state.info.lvMajor, major) << base;
        EXPECT_EQ(state.lastCheckTime, before) << base;
        EXPECT_EQ(Loaded().info.lvMajor, major) << base;
    }
    SetServer(server.Url("/file"));
    VersionCheckState state = Loaded();
    VersionChecker checker(state);
    ASSERT_TRUE(checker.CheckNow());
    EXPECT_EQ(state.DialogPage(), "https://product.invalid/");
}

TEST(VersionChecker, ServerThatNeverAnswersEndsWithinTheTimeOutWhileEventsRun) {
    LocalHttpServer server;
    server.ServeNothing("/hang.txt");
    SetServer(server.Url("/hang"));
    VersionCheckState state = Loaded();
    VersionChecker checker(state);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(checker.CheckNow());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(22));
    EXPECT_GT(ticks, 50);  // the event loop kept running all the while
    EXPECT_EQ(server.Connections(), 1);
}

TEST(VersionChecker, OneCheckAtATime) {
    LocalHttpServer server;
    server.Serve("/zv.txt", "Version: 2 24 1\n");
    SetServer(server.Url("/zv"));
    VersionCheckState state = Loaded();
    VersionChecker checker(state);
    checker.StartVersionCheck();
    checker.StartVersionCheck();
    EXPECT_TRUE(checker.CheckNow());  // waits for the running check
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(state.info.lvFix, 1u);
}

TEST(AdvertImage, UndecodablePictureLeavesThePanelEmpty) {
    VersionCheckState state;
    EXPECT_TRUE(AdvertImage::DecodeAdvertImage(state).isNull());
    state.info.advertCount = 1;
    state.info.adverts[0].picture = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_TRUE(AdvertImage::DecodeAdvertImage(state).isNull());
    std::vector<uint8_t> truncated = Gif(30, 20, 0);
    truncated.resize(truncated.size() / 2);
    state.info.adverts[0].picture = truncated;
    EXPECT_TRUE(AdvertImage::DecodeAdvertImage(state).isNull());
}
