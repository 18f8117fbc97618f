#include "platform/OsRelease.h"

#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"

using platform::OsDescription;
using platform::OsRelease;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(OsRelease, ParsesQuotedAndPlainValues) {
    auto fields = OsRelease::Parse(
        "# comment\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME='Debian GNU/Linux'\n"
        "VERSION_ID=\"12\"\n"
        "VERSION_CODENAME=bookworm\n"
        "ESCAPED=\"say \\\"hi\\\" \\$HOME \\\\ end\"\n"
        "  SPACED = value  \n"
        "UNCLOSED=\"oops\n"
        "1BAD=x\n"
        "no equals sign\n"
        "EMPTY=\n");
    EXPECT_EQ(fields["PRETTY_NAME"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(fields["NAME"], "Debian GNU/Linux");
    EXPECT_EQ(fields["VERSION_ID"], "12");
    EXPECT_EQ(fields["VERSION_CODENAME"], "bookworm");
    EXPECT_EQ(fields["ESCAPED"], "say \"hi\" $HOME \\ end");
    EXPECT_EQ(fields["SPACED"], "value");
    EXPECT_EQ(fields.count("UNCLOSED"), 0u);
    EXPECT_EQ(fields.count("1BAD"), 0u);
    EXPECT_EQ(fields["EMPTY"], "");
}

TEST(OsRelease, DescriptionFromAnInjectedFile) {
    TempFolder folder;
    WriteFile(folder.file("os-release"),
              "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION_CODENAME=bookworm\n");
    OsRelease release(folder.file("os-release"));
    EXPECT_TRUE(release.loaded());
    EXPECT_EQ(release.prettyName(), "Debian GNU/Linux");
    EXPECT_EQ(OsDescription(release, "6.1.0-18-amd64"), "Debian GNU/Linux v.12 build 6.1.0-18-amd64 bookworm");

    WriteFile(folder.file("rolling"), "NAME=Arch\n");
    EXPECT_EQ(OsDescription(OsRelease(folder.file("rolling")), "6.9.1"), "Arch v. build 6.9.1");
}

TEST(OsRelease, MissingFileGivesLinuxAndTheRunningKernel) {
    OsRelease release("/nonexistent/os-release");
    EXPECT_FALSE(release.loaded());
    EXPECT_EQ(release.name(), "Linux");
    std::string kernel = platform::KernelRelease();
    EXPECT_FALSE(kernel.empty());
    EXPECT_EQ(OsDescription(release), "Linux v. build " + kernel);
}

TEST(OsRelease, ThisMachine) {
    std::string text = OsDescription();
    EXPECT_NE(text.find(" v."), std::string::npos);
    EXPECT_NE(text.find(" build " + platform::KernelRelease()), std::string::npos);
}
