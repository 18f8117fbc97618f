#include "ui/toolkit/SysColors.h"

#include <gtest/gtest.h>

TEST(SysColorsTest, MetricsAreFixedOrComeFromTheStyleAndScreens) {
    EXPECT_EQ(SysColors::GetSystemMetrics(SM_CXEDGE), 2);
    EXPECT_EQ(SysColors::GetSystemMetrics(SM_CXICON), 32);
    EXPECT_GT(SysColors::GetSystemMetrics(SM_CYVSCROLL), 0);
    EXPECT_GT(SysColors::GetSystemMetrics(SM_CYCAPTION), 0);
    EXPECT_GE(SysColors::GetSystemMetrics(SM_CXVIRTUALSCREEN), SysColors::GetSystemMetrics(SM_CXSCREEN));
}
