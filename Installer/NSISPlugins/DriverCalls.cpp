#include "Installer/NSISPlugins/DriverCalls.h"

#include <unistd.h>

#include <ctime>

#include "Installer/NSISPlugins/InstallLog.h"
#include "platform/ProcessRunner.h"

namespace drivercalls {
namespace {

std::string Cut(std::string text) {
    if (text.size() > 260) text.resize(260);
    return text;
}

void WriteLogHeader(InstallLog& log) {
    log.Write("Operating System: %s\n", GetOsVersionText().c_str());
    log.Write("System time: %s\n", FormatLogTime(std::time(nullptr)).c_str());
}

uint32_t ResultOf(const platform::ProcessResult& result) {
    if (!result.started) return kProgramNotStarted;
    if (result.timedOut) return kProgramTimedOut;
    return static_cast<uint32_t>(result.exitCode);
}

std::chrono::milliseconds DriverTimeout() {
    return platform::TimeoutFromEnvironment("PELZORA_INSTALLER_TIMEOUT_MS", std::chrono::minutes(2));
}

}  // namespace

uint32_t Install(const std::string& driverFolder, const std::string& infPath32, const std::string& infPath64,
                 const std::string& hardwareId) {
    InstallLog& log = g_InstallLog;
    log.OpenDefault();
    log.Write("Entering install_driver\n");
    WriteLogHeader(log);
    log.Write("VandrelDir='%s'\n", driverFolder.c_str());
    log.Write("InfPath_x32='%s'\n", infPath32.c_str());
    log.Write("InfPath_x64='%s'\n", infPath64.c_str());
    log.Write("HardwareId='%s'\n", hardwareId.c_str());
    log.Write("64 bit processor detected\n");

    std::string program = Cut(driverFolder + "/" + kDriverProgram);
    log.Write("Routine='\"%s\"'\n", program.c_str());
    std::string commandLine = Cut("\"" + program + "\" \\i " + hardwareId + " \"" + infPath64 + "\"");
    log.Write("Path='%s'\n", commandLine.c_str());
    log.Write("Creating process %s\n", commandLine.c_str());

    platform::ProcessResult result = platform::RunProgram({program, "\\i", hardwareId, infPath64}, DriverTimeout());
    log.Write("CreateProcess returned: %d\n", result.started ? 1 : 0);
    if (result.timedOut) log.Write("The driver program did not end in time and was stopped.\n");
    log.Write("Wait for single object returned. \n");
    uint32_t exitCode = ResultOf(result);
    log.Write("Process exit code=%d.\n", static_cast<int>(exitCode));
    log.Write("Exiting install_driver() with return code %X\n", exitCode);
    log.Close();
    return exitCode;
}

uint32_t Uninstall(const std::string& driverFolder, const std::string& hardwareId) {
    InstallLog& log = g_InstallLog;
    log.OpenDefault();
    log.Write("Entering uninstall_driver (szVandrelDir=%s szHardwareId=%s)\n", driverFolder.c_str(),
              hardwareId.c_str());
    WriteLogHeader(log);
    log.Write("64 bit processor detected. \n");
    std::string program = Cut(driverFolder + "/" + kDriverProgram);
    log.Write("Path=%s\n", program.c_str());
    if (::access(program.c_str(), R_OK) != 0) {
        log.Close();
        return 0;
    }
    std::string parameters = Cut("\\r " + hardwareId);
    log.Write("Creating process: '%s'\n", program.c_str());
    log.Write("Parameters: '%s'\n", parameters.c_str());
    platform::ProcessResult result = platform::RunProgram({program, "\\r", hardwareId}, DriverTimeout());
    uint32_t exitCode = ResultOf(result);
    log.Write("Exiting uninstall_driver with return code %X\n", exitCode);
    log.Close();
    return exitCode;
}

}  // namespace drivercalls
