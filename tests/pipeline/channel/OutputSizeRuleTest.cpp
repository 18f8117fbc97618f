#include "pipeline/OutputSizeRule.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct SizeCase {
    const char* what;
    std::vector<ClientFrameRequest> clients;
    int width;
    int height;
};

class OutputSizeRule : public testing::TestWithParam<SizeCase> {};

TEST_P(OutputSizeRule, GivesTheExpectedSize) {
    const SizeCase& c = GetParam();
    OutputSize size = ChooseOutputFrameSize(c.clients);
    EXPECT_EQ(size.width, c.width) << c.what;
    EXPECT_EQ(size.height, c.height) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputSizeRule,
    testing::Values(
        SizeCase{"no client", {}, 320, 240},
        SizeCase{"4:3 clients keep the largest", {{"a", 640, 480}, {"b", 320, 240}}, 640, 480},
        SizeCase{"11:9 and 4:3 take the height from the mean ratio", {{"a", 352, 288}, {"b", 320, 240}}, 352, 275},
        SizeCase{"16:9 is not standard: the largest stays whole", {{"a", 640, 480}, {"b", 1280, 720}}, 1280, 720},
        SizeCase{"the larger of two sides wins in order", {{"a", 320, 480}, {"b", 640, 240}}, 640, 240},
        SizeCase{"a zero height is ignored", {{"a", 640, 0}, {"b", 352, 288}}, 352, 288},
        SizeCase{"negative sizes are ignored", {{"a", -640, -480}}, 320, 240},
        SizeCase{"a huge size that would wrap is ignored", {{"a", INT_MAX, INT_MAX}, {"b", 320, 240}}, 320, 240},
        SizeCase{"a frame beyond a channel slot is ignored", {{"a", 4000, 3000}, {"b", 640, 480}}, 640, 480},
        SizeCase{"the largest frame a slot holds is taken", {{"a", 2560, 2048}}, 2560, 2048},
        SizeCase{"a mean-ratio height beyond the slot keeps the client's height",
                 {{"a", 2560, 1920}, {"b", 352, 288}, {"c", 352, 288}, {"d", 352, 288}, {"e", 352, 288}}, 2560, 1920}));

TEST(OutputSizeRuleSlot, UsableSizesAreThoseAClientCanBeSent) {
    EXPECT_TRUE(IsUsableClientSize(1, 1));
    EXPECT_TRUE(IsUsableClientSize(2560, 2048));
    EXPECT_FALSE(IsUsableClientSize(2560, 2049));
    EXPECT_FALSE(IsUsableClientSize(0, 240));
    EXPECT_FALSE(IsUsableClientSize(320, -1));
}

}  // namespace
