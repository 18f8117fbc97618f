#include "app/SaveFailures.h"

#include "app/LogFile.h"

void SaveFailures::Add(const std::string& path, const std::string& reason) {
    g_LogFile.PrintLevel(0, "Couldn't save \"%s\": %s\n", path.c_str(), reason.c_str());
    failures_.push_back({path, reason});
}
