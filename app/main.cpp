// The main program's process entry: the process-wide services come up in a fixed order, the
// run happens, and they go down in the reverse order.
#include "app/LogFile.h"
#include "app/startup/PelzoraApp.h"

int main(int argc, char** argv) {
    OpenErrorLog();
    InstallCrashReporting();
    g_LogFile.PrintLevel(0, "Entering Run().\n");
    const int result = CPelzoraApp::Run(argc, argv);
    g_LogFile.PrintLevel(0, "Exiting Run() with return code %d.\n", result);
    g_LogFile.PrintLevel(0, "Uninstalling crash reporting.\n");
    UninstallCrashReporting();
    g_LogFile.PrintLevel(0, "Bye bye!\n");
    return result;
}
