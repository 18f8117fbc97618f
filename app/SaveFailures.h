#pragma once
// The settings files that one saving of the settings could not write, each with the reason
// (the system's, or why the file was kept as it was), so that the window can tell the user
// once where the day's choices were not kept. Every failure is logged as it is noted.
//
// An end that may not wait for a person (one from a signal) keeps its failures in a file for
// the next start's window to tell.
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

    // Writes `failures` safely to `path` (its folder made when missing), one "path<TAB>reason"
    // line each; false with the reason in *error when that fails.
    static bool Keep(const std::vector<FailedSave>& failures, const std::string& path, std::string* error);
    // The failures kept in `path`, which is removed; none without such a file.
    static std::vector<FailedSave> TakeKept(const std::string& path);

private:
    std::vector<FailedSave> failures_;
};
