#include "platform/CpuFeatures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// The answer agrees with the flags the kernel lists for the processor.
TEST(CpuFeatures, Avx2AgreesWithTheKernelsFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    ASSERT_TRUE(cpuinfo.good());
    bool listed = false;
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream flags(line.substr(line.find(':') + 1));
        for (std::string flag; flags >> flag;) listed = listed || flag == "avx2";
        break;
    }
    EXPECT_EQ(platform::HasAvx2(), listed);
}
