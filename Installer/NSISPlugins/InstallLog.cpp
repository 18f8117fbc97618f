#include "Installer/NSISPlugins/InstallLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/InvokingUser.h"
#include "platform/OsRelease.h"
#include "platform/SpecialFolders.h"

InstallLog g_InstallLog;

namespace {

uint64_t FileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

}  // namespace

std::string GetLocalAppDataFolder() {
    std::optional<platform::InvokingUser> user = platform::PkexecInvoker();
    std::string folder = user && !user->home.empty() ? user->home + "/.local/state" : platform::StateFolder();
    platform::CreateFoldersForUser(folder);
    return folder + "/";
}

std::string GetOsVersionText() { return platform::OsDescription(); }

std::string FormatLogTime(time_t time) {
    tm local {};
    if (!localtime_r(&time, &local)) return {};
    char text[128];
    size_t length = std::strftime(text, sizeof text, "%B %d, %Y %I:%M %p", &local);
    return std::string(text, length);
}

bool InstallLog::Open(const std::string& path) {
    Close();
    fileName_ = path;
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

bool InstallLog::OpenDefault() {
    std::string folder = GetLocalAppDataFolder() + "Pelzora";
    platform::CreateFoldersForUser(folder);
    bool opened = Open(folder + "/instdrv.log");
    if (opened) platform::GiveToInvokingUser(fileName_);
    return opened;
}

void InstallLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void InstallLog::Write(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteFormatted(format, arguments);
    va_end(arguments);
}

void InstallLog::WriteLevel(int level, const char* format, ...) {
    if (level > level_) return;  // the file and its size are checked by WriteFormatted
    va_list arguments;
    va_start(arguments, format);
    WriteFormatted(format, arguments);
    va_end(arguments);
}

void InstallLog::WriteFormatted(const char* format, va_list arguments) {
    if (!file_ || FileSize(fileName_) >= maxSize_) return;
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    std::string message;
    message.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        if (text[static_cast<size_t>(i)] != '\r') message += text[static_cast<size_t>(i)];
    std::fwrite(message.data(), 1, message.size(), file_);
    std::fflush(file_);
}
