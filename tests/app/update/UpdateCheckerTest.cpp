#include "app/UpdateChecker.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Messages.h"
#include "platform/registry/RegistryKey.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// The update server: one answer for every path, as the program's server gives.
class AnswerServer {
public:
    explicit AnswerServer(std::string body, std::string status = "200 OK") {
        server_.Serve("*", std::move(body), std::move(status));
    }
    std::string Address() const { return server_.Address(); }
    int Requests() { return int(server_.Requests().size()); }
    std::string LastRequestLine() {
        const std::vector<std::string> requests = server_.Requests();
        return requests.empty() ? std::string() : requests.back().substr(0, requests.back().find("\r\n"));
    }

private:
    LocalHttpServer server_;
};

bool ProcessEventsUntil(const std::function<bool()>& condition) {
    return testsupport::WaitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    }, 10s);
}

struct CheckOutcome {
    int announced;  // -1 when the server was never asked
    std::string version;
};

// One check against the server, to its end: what was announced and what was kept.
CheckOutcome CheckOnce(AnswerServer& server) {
    int announced = 0;
    FunctionMessageTarget mainWindow([&](Message&) { return ++announced; });
    CUpdateChecker checker;
    checker.SetServer(server.Address());
    checker.SetNotifyWindow(mainWindow.handle());
    checker.Start();
    const bool asked = testsupport::WaitUntil([&] { return server.Requests() == 1; }, 10s);
    checker.Destroy();
    QCoreApplication::processEvents();
    return {asked ? announced : -1, checker.GetLatestVersion()};
}

}  // namespace

TEST(UpdateChecker, AnswersAreParsedAsTheServerMeansThem) {
    struct Case {
        std::string answer;
        bool offers;
        const char* version;
        const char* note;
    };
    const Case cases[] = {
        {"3.1.0.7\nBetter effects\nand more", true, "3.1.0.7", "Better effects\nand more"},
        {"3.1.0-RC2", true, "3.1.0-rc2", ""},
        {"err_noupdate", false, "", ""},
        {"3.1 ERR_x\nnote", false, "", ""},
        {"\nonly a note", false, "", ""},
        {"", false, "", ""},
        {std::string(255, '9'), true, "", ""},
        {std::string(256, '9'), false, "", ""},
        {std::string("3.2\0\nafter a zero byte", 21), true, "3.2", ""},
    };
    for (const Case& c : cases) {
        std::string version, note;
        EXPECT_EQ(CUpdateChecker::ParseAnswer(c.answer, version, note), c.offers) << c.answer;
        if (c.offers && *c.version) {
            EXPECT_EQ(version, c.version);
            EXPECT_EQ(note, c.note);
        }
    }
}

TEST(UpdateChecker, AVersionFoundIsKeptAndAnnounced) {
    AnswerServer server("4.0.0.1\nNew masks");
    int announced = 0;
    FunctionMessageTarget mainWindow([&](Message& m) {
        if (m.id == WM_NEW_VERSION_AVAILABLE) ++announced;
        return 0;
    });
    CUpdateChecker checker;
    checker.SetServer(server.Address());
    checker.SetNotifyWindow(mainWindow.handle());
    checker.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return announced == 1; }));
    EXPECT_EQ(checker.GetLatestVersion(), "4.0.0.1");
    EXPECT_EQ(checker.GetUpdateNote(), "New masks");
    EXPECT_EQ(server.LastRequestLine().rfind("GET /latestversion.php?v=", 0), 0u) << server.LastRequestLine();
    checker.Destroy();
}

TEST(UpdateChecker, NothingOfferedMeansNoMessage) {
    AnswerServer server("err_none");
    const CheckOutcome outcome = CheckOnce(server);
    EXPECT_EQ(outcome.announced, 0);
    EXPECT_EQ(outcome.version, "");
}

TEST(UpdateChecker, SwitchingOffAndOnChecksAgainAtOnceAndThePeriodRepeats) {
    AnswerServer server("err_none");
    CUpdateChecker checker;
    checker.SetServer(server.Address());
    checker.Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Requests() == 1; }, 10s));
    checker.Enable(false);
    EXPECT_FALSE(checker.IsEnabled());
    checker.Enable(true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Requests() == 2; }, 10s));

    checker.SetPeriod(50ms);
    checker.Start();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return server.Requests() >= 5; }, 10s));
    checker.Destroy();
}

TEST(UpdateChecker, WithoutAServerNoRequestLeaves) {
    AnswerServer server("4.0");
    CUpdateChecker checker;  // no "UpdateServer" setting in this test's home
    checker.Start();
    std::this_thread::sleep_for(100ms);
    checker.Destroy();
    EXPECT_EQ(server.Requests(), 0);
}

TEST(UpdateChecker, ErrorPagesAndOverlongAnswersOfferNothing) {
    struct Case {
        const char* status;
        std::string body;
    };
    const Case cases[] = {
        {"404 Not Found", "3.9.0.0"},
        {"500 Internal Server Error", "3.9.0.0\nnote"},
        {"200 OK", std::string(300, '7')},
        {"200 OK", ""},
    };
    for (const Case& c : cases) {
        AnswerServer server(c.body, c.status);
        const CheckOutcome outcome = CheckOnce(server);
        EXPECT_EQ(outcome.announced, 0) << c.status << " " << c.body.size();
        EXPECT_EQ(outcome.version, "") << c.status;
    }
}

TEST(UpdateChecker, TheServerComesFromTheUsersSettings) {
    AnswerServer server("5.0");
    registry::RegistryKey key;
    ASSERT_EQ(key.create(registry::Root::CurrentUser, "SOFTWARE\\Pelzora"), registry::kSuccess);
    ASSERT_EQ(key.setString("UpdateServer", server.Address()), registry::kSuccess);
    {
        CUpdateChecker checker;
        checker.Start();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return checker.GetLatestVersion() == "5.0"; }, 10s));
        checker.Destroy();
    }
    key.deleteValue("UpdateServer");
}
