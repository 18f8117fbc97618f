#include "app/SaveFailures.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "app/LogFile.h"
#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr size_t kMaxKeptBytes = size_t(1) << 20;

// A field of one line: line ends and tabs become spaces.
std::string OnOneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
}

}  // namespace

void SaveFailures::Add(const std::string& path, const std::string& reason) {
    g_LogFile.PrintLevel(0, "Couldn't save \"%s\": %s\n", path.c_str(), reason.c_str());
    failures_.push_back({path, reason});
}

bool SaveFailures::Keep(const std::vector<FailedSave>& failures, const std::string& path, std::string* error) {
    std::string text;
    for (const FailedSave& failed : failures) text += OnOneLine(failed.path) + "\t" + OnOneLine(failed.reason) + "\n";
    platform::CreateFolders(path.substr(0, path.rfind('/')));  // a failure shows in the write
    return platform::WriteFileSafely(path, text, error);
}

std::vector<FailedSave> SaveFailures::TakeKept(const std::string& path) {
    std::string text;
    const bool read = platform::ReadWholeFile(path, text, kMaxKeptBytes);
    ::unlink(path.c_str());  // told once, or never if it cannot be read
    if (!read) return {};
    std::vector<FailedSave> kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) kept.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return kept;
}
