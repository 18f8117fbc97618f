#pragma once
// A helper program the tests leave running (a sound server, a player): started with an
// argument vector, stopped with SIGTERM and waited for when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& argv);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;
    bool started() const { return pid_ > 0; }
    // Stops it as SIGSTOP does (a program that hangs), or lets it go on.
    void Freeze(bool frozen) const;

private:
    pid_t pid_ = -1;
};
