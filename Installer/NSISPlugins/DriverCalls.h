#pragma once
// Installing and removing the virtual camera's driver by running the driver program from
// the driver folder, with the install log. On x86-64 one program, "pelzora-vcam-driver",
// serves what the installer script knows as the 32-bit and the 64-bit driver programs.
#include <cstdint>
#include <string>

namespace drivercalls {

constexpr const char* kDriverProgram = "pelzora-vcam-driver";
// Results when the driver program gives no exit code of its own.
constexpr uint32_t kProgramNotStarted = 0xFFFFFFFFu;
constexpr uint32_t kProgramTimedOut = 0xFFFFFFFEu;

// Runs "<folder>/pelzora-vcam-driver \i <hardware id> <inf path>"; its exit code.
uint32_t Install(const std::string& driverFolder, const std::string& infPath32, const std::string& infPath64,
                 const std::string& hardwareId);
// Runs "<folder>/pelzora-vcam-driver \r <hardware id>"; its exit code, or 0 when the
// program is not there.
uint32_t Uninstall(const std::string& driverFolder, const std::string& hardwareId);

}  // namespace drivercalls
