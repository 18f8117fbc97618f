#include <gtest/gtest.h>

#include "tests/common/HangWatch.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::HangWatch::Install();
    return RUN_ALL_TESTS();
}
