#pragma once
// The one reader of /etc/os-release (the distribution's name and version) and the text that
// describes the operating system in the logs. Any thread.
#include <map>
#include <string>

namespace platform {

class OsRelease {
public:
    // Reads `path`; with no path, /etc/os-release and then /usr/lib/os-release, as the file's
    // own rules say. A missing or unreadable file leaves every field empty.
    explicit OsRelease(const std::string& path = std::string());

    bool loaded() const { return loaded_; }
    // A field ("NAME", "VERSION_ID", ...) with its quoting and escapes undone; "" when absent.
    std::string field(const std::string& key) const;
    const std::map<std::string, std::string>& fields() const { return fields_; }

    // "NAME" (default "Linux"), "PRETTY_NAME" (default the name), "VERSION_ID", "VERSION_CODENAME".
    std::string name() const;
    std::string prettyName() const;
    std::string versionId() const { return field("VERSION_ID"); }
    std::string codename() const { return field("VERSION_CODENAME"); }

    // Parses the file's text: KEY=value lines, values plain or in single or double quotes.
    static std::map<std::string, std::string> Parse(const std::string& text);

private:
    std::map<std::string, std::string> fields_;
    bool loaded_ = false;
};

// The kernel's release ("6.1.0-18-amd64"), from uname.
std::string KernelRelease();

// The operating system as the logs describe it: the name, " v.", the version, " build ",
// the kernel release and, when the distribution has one, a blank and its code name; for
// example "Debian GNU/Linux v.12 build 6.1.0-18-amd64 bookworm". `kernelRelease` empty
// means the running kernel's.
std::string OsDescription(const OsRelease& release = OsRelease(), const std::string& kernelRelease = std::string());

}  // namespace platform
