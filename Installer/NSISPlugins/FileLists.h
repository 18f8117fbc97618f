#pragma once
// The lists of installed files: UTF-16LE text without byte-order mark, one path a line,
// each line ended by CR LF, paths relative to the listed folder ("/" between names; "\"
// is accepted when reading). Text after the last CR LF is ignored.
#include <string>
#include <vector>

namespace filelists {

std::vector<std::string> ReadListFile(const std::string& path, bool* opened = nullptr);

// Appends the full paths below `folder` (name order, contents before the folder holding
// them; symbolic links are listed, never followed).
void CollectFiles(const std::string& folder, std::vector<std::string>& paths);

// Writes the list of every path below `folder`, less those whose relative path begins with
// a line of the exclusion list (compared with case; empty lines exclude nothing). Relative
// list paths are taken relative to `folder`. False when the output cannot be written.
bool WriteFilesList(const std::string& folder, const std::string& outputList, const std::string& exclusionList);

// Deletes the listed entries below `folder`: files, then folders once empty (folders that
// could not be removed at first are tried again at the end). A line that is absolute, holds
// "..", or leads outside the folder through a link is refused and logged. A relative list
// path is taken from the current folder (not `folder`). False when the list cannot be read.
bool DeleteListedFiles(const std::string& folder, const std::string& listPath);

}  // namespace filelists
