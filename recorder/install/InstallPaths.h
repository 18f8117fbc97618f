#pragma once
// Where an installation goes. Per user: ~/.local/lib/zorvex2, the link in ~/.local/bin, the
// menu entries in $XDG_DATA_HOME/applications and the D-Bus service in
// $XDG_DATA_HOME/dbus-1/services. As root, for all users: /opt/zorvex2, /usr/local/bin,
// /usr/share/applications, /usr/share/dbus-1/services. The system places all hang on the
// prefix $PELZORA_SYSTEM_PREFIX (empty when unset), which tests and staged installs set.
// Any thread.
#include <string>

class InstallPaths {
public:
    explicit InstallPaths(bool allUsers) : allUsers_(allUsers) {}

    static bool IsRoot();
    static std::string SystemPrefix();
    // The path without its last component (a trailing "/" ignored); empty when no "/" remains.
    static std::string GetPathFolder(const std::string& path);
    // A file name made of a title: letters and digits kept (lower case), runs of others "-".
    static std::string FileStem(const std::string& title);

    bool allUsers() const { return allUsers_; }
    std::string DefaultFolder() const;
    std::string LinkFolder() const;
    std::string MenuFolder() const;
    // The session bus's service files; the recorder's is kServiceFileName.
    std::string ServiceFolder() const;
    static constexpr const char* kServiceFileName = "Zorvex2.Application.service";

private:
    bool allUsers_;
};
