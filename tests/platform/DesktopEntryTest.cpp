#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>

TEST(DesktopEntry, ExecArgumentsAreQuoted) {
    struct Case {
        std::string argument, line;
    } cases[] = {
        {"/home/a b/bin/zorvex2", R"("/home/a b/bin/zorvex2")"},
        {"/x/100%/z", R"("/x/100%%/z")"},
        {"/x/say \"hi\"", R"("/x/say \\"hi\\"")"},
        {"/x/$HOME/`id`", R"("/x/\\$HOME/\\`id\\`")"},
        {"/x/back\\slash", R"("/x/back\\\\slash")"},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopEntry::ExecLine({c.argument}).value_or("?"), c.line) << c.argument;
    EXPECT_FALSE(DesktopEntry::ExecLine({"/x/line\nbreak"}));
    EXPECT_FALSE(DesktopEntry::ExecLine({"/x/tab\there"}));
    EXPECT_EQ(DesktopEntry::FileUrl("/a b/100%.txt"), "file:///a%20b/100%25.txt");
}

TEST(DesktopEntry, ApplicationEntriesListCategoriesOnlyWhenGiven) {
    EXPECT_EQ(DesktopEntry::Application("Pelzora", R"("/b/pelzora" "--silent")", ""),
              "[Desktop Entry]\nType=Application\nName=Pelzora\nExec=\"/b/pelzora\" \"--silent\"\nTerminal=false\n");
    EXPECT_NE(DesktopEntry::Application("Z", "z", "AudioVideo;").find("\nCategories=AudioVideo;\n"), std::string::npos);
}
