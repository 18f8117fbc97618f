#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, OptionsNeedTheirExactSpellingAndArgumentCount) {
    using Mode = CommandLine::Mode;
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
    };
    const Case cases[] = {
        {{"pelzora"}, Mode::Normal},
        {{"pelzora", "--compile", "src", "dst"}, Mode::Compile},
        {{"pelzora", "-compile", "src", "dst"}, Mode::Compile},
        {{"pelzora", "--compile", "src"}, Mode::Normal},
        {{"pelzora", "--compile", "a", "b", "c"}, Mode::Normal},
        {{"pelzora", "--silent"}, Mode::Silent},
        {{"pelzora", "-silent"}, Mode::Silent},
        {{"pelzora", "--silent", "x"}, Mode::Normal},
        {{"pelzora", "--Silent"}, Mode::Normal},
        {{"pelzora", "/silent"}, Mode::Normal},
        {{"pelzora", "--effect", "x.pzf"}, Mode::Effect},
        {{"pelzora", "--effect"}, Mode::Normal},
        {{"pelzora", "--EFFECT", "x.pzf"}, Mode::Normal},
        {{"pelzora", "x.pzf", "--effect"}, Mode::Normal},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::Parse(c.arguments);
        EXPECT_EQ(line.mode, c.mode) << testing::PrintToString(c.arguments);
    }
    const CommandLine compile = CommandLine::Parse({"pelzora", "--compile", "in", "out"});
    EXPECT_EQ(compile.source, "in");
    EXPECT_EQ(compile.target, "out");
    EXPECT_EQ(CommandLine::Parse({"pelzora", "--effect", "my fire.pzf"}).package, "my fire.pzf");
}
