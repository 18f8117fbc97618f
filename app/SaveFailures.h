#pragma once
// The settings files that one saving of the settings could not write, each with the reason
// (the system's, or why the file was kept as it was), so that the window can tell the user
// once where the day's choices were not kept. Every failure is logged as it is noted.
//
// Threads: the GUI thread, which saves the settings.
#include <string>
#include <vector>

struct FailedSave {
    std::string path;
    std::string reason;
};

class SaveFailures {
public:
    // Notes the file and logs "Couldn't save "<path>": <reason>".
    void Add(const std::string& path, const std::string& reason);
    void Clear() { failures_.clear(); }
    bool Empty() const { return failures_.empty(); }
    const std::vector<FailedSave>& List() const { return failures_; }

private:
    std::vector<FailedSave> failures_;
};
