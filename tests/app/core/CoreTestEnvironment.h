#pragma once
// Each test of this folder gets fresh user folders, registry roots and no level override.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "tests/common/TestSupport.h"

class CoreTest : public ::testing::Test {
protected:
    void TearDown() override {
        g_LogFile.Close();
        g_LogFile.SetLevel(0);
    }
    std::string logFolder() const { return folder_.file("state") + "/Pelzora"; }
    std::string logPath() const { return logFolder() + "/error.log"; }
    std::string logText() const { return testsupport::ReadFile(logPath()); }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 1;
        }
        return lines;
    }
    // A line without its "| date time | " prefix; "" when it has none.
    static std::string Body(const std::string& line) {
        const size_t prefix = std::string("| 12/31/24 23:59:58 | ").size();
        return line.size() >= prefix && line[0] == '|' && line.compare(prefix - 3, 3, " | ") == 0 ? line.substr(prefix)
                                                                                                    : std::string();
    }
    std::vector<std::string> bodies() const {
        std::vector<std::string> result;
        for (const std::string& line : Lines(logText())) result.push_back(Body(line));
        return result;
    }

    testsupport::TempFolder folder_;

private:
    testsupport::ScopedEnv home_{"HOME", folder_.file("home")};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", folder_.file("state")};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.file("config")};
    testsupport::ScopedEnv system_{"PELZORA_SYSTEM_REGISTRY", folder_.file("system")};
    testsupport::ScopedEnv noLevel_{"PELZORA_LOGGING_LEVEL", nullptr};
};
