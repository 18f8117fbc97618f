// Loaded into a program under test with LD_PRELOAD: each call that sets a setting of the whole
// process (the locale, the working folder, the umask) is passed on and noted first, with the
// process and how many threads it had at the call, one line a call appended to the file that
// PELZORA_SETTINGS_PROBE names: "<pid> <threads> <call> <argument>". The umask's and the
// working folder's reads are calls that set them too; the locale's reads (a null locale) are
// not noted.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Threads() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

void Note(const char* call, const char* argument) {
    const char* file = std::getenv("PELZORA_SETTINGS_PROBE");
    if (!file) return;
    char line[1024];
    const int length = std::snprintf(line, sizeof line, "%d %d %s %s\n", int(::getpid()), Threads(), call, argument);
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line, std::min<size_t>(size_t(length), sizeof line - 1));
    ::close(fd);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" char* setlocale(int category, const char* locale) noexcept {
    static const auto next = Next<char* (*)(int, const char*)>("setlocale");
    if (locale) Note("setlocale", *locale ? locale : "\"\"");
    return next(category, locale);
}

extern "C" int chdir(const char* path) noexcept {
    static const auto next = Next<int (*)(const char*)>("chdir");
    Note("chdir", path);
    return next(path);
}

extern "C" int fchdir(int fd) noexcept {
    static const auto next = Next<int (*)(int)>("fchdir");
    char number[16];
    std::snprintf(number, sizeof number, "%d", fd);
    Note("fchdir", number);
    return next(fd);
}

extern "C" mode_t umask(mode_t mask) noexcept {
    static const auto next = Next<mode_t (*)(mode_t)>("umask");
    char octal[16];
    std::snprintf(octal, sizeof octal, "%03o", unsigned(mask));
    Note("umask", octal);
    return next(mask);
}
