#pragma once
// The one walker of /proc/<pid>/: which processes run, which files each has open (fd/) and
// mapped (maps: libraries and other mapped files), each one's parent and executable.
// Reading another user's process may be refused: such answers are empty (or nullopt where
// "refused" and "nothing" must be told apart). Processes come and go while they are walked;
// one that ends meanwhile is simply missing. Any thread.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

class ProcWalker {
public:
    // `procRoot` is the folder of the process entries; tests give a fake tree.
    explicit ProcWalker(std::string procRoot = "/proc");

    // Every process id, ascending.
    std::vector<pid_t> processIds() const;
    bool exists(pid_t pid) const;

    // The targets of the process's open descriptors in descriptor order ("/dev/video0",
    // "socket:[1234]", "pipe:[5]", ...); nullopt when they cannot be read.
    std::optional<std::vector<std::string>> openFiles(pid_t pid) const;
    // The files mapped into the process (libraries, the executable, other mapped files),
    // each once, in address order; a file deleted since it was mapped keeps the kernel's
    // " (deleted)" mark. nullopt when the map cannot be read.
    std::optional<std::vector<std::string>> mappedFiles(pid_t pid) const;
    // Whether the process has ended: gone, or a zombie that its parent has not reaped yet, which
    // holds no memory, descriptors or locks any more although its id still answers signals.
    bool hasEnded(pid_t pid) const;
    // The parent's id; nullopt when the process is gone.
    std::optional<pid_t> parentPid(pid_t pid) const;
    // The executable's full path; "" when it cannot be read (another user's process, a
    // kernel thread).
    std::string executablePath(pid_t pid) const;
    // The executable's file name ("pelzora"): of its path when readable, otherwise of the
    // first command-line argument, otherwise the kernel's short name for the process.
    std::string executableName(pid_t pid) const;

    // The processes that have `path` open, or that map it, ascending. The path is compared
    // after resolving symbolic links.
    std::vector<pid_t> processesWithOpenFile(const std::string& path) const;
    std::vector<pid_t> processesMapping(const std::string& path) const;

private:
    std::string entry(pid_t pid) const;
    const char* statFields(pid_t pid, std::string& text) const;
    std::string root_;
};

}  // namespace platform
