#include "platform/InvokingUser.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::optional<InvokingUser> PkexecInvoker() {
    const char* text = std::getenv("PKEXEC_UID");
    if (!text || *text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    unsigned long uid = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || uid > 0x7FFFFFFFul) return std::nullopt;
    InvokingUser user;
    user.uid = static_cast<uid_t>(uid);
    user.gid = static_cast<gid_t>(uid);
    if (const passwd* entry = getpwuid(user.uid)) {
        user.gid = entry->pw_gid;
        if (entry->pw_dir) user.home = entry->pw_dir;
    }
    return user;
}

void GiveToInvokingUser(const std::string& path) {
    std::optional<InvokingUser> user = PkexecInvoker();
    if (user && ::geteuid() == 0 && user->uid != 0) (void)!::lchown(path.c_str(), user->uid, user->gid);
}

bool CreateFoldersForUser(const std::string& path) {
    // The missing folders along the path, outermost first.
    std::vector<std::string> missing;
    struct stat status {};
    for (std::string folder = path; !folder.empty() && folder != "/" && ::stat(folder.c_str(), &status) != 0;) {
        missing.insert(missing.begin(), folder);
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) break;
        folder.resize(slash);
    }
    for (const std::string& folder : missing) {
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
        GiveToInvokingUser(folder);
    }
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace platform
