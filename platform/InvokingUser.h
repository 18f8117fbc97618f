#pragma once
// The user an elevated helper works for. Under pkexec a program runs as root, but the files
// it leaves in a home folder (the install log) and the sockets it talks to (the running
// program's) belong to the user who asked for the elevation (PKEXEC_UID). Any thread.
#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

struct InvokingUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;  // "" when the user database does not know the user
};

// The user pkexec was invoked by; nullopt when not running under pkexec.
std::optional<InvokingUser> PkexecInvoker();

// Creates the folder and its missing parents. Folders made while running as root for an
// invoking user are given to that user, so the user's own programs can still write there.
// True when the folder exists afterwards.
bool CreateFoldersForUser(const std::string& path);
// Gives a file that root made for the invoking user to that user; nothing otherwise.
void GiveToInvokingUser(const std::string& path);

}  // namespace platform
