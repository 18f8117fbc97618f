#include "platform/OsRelease.h"

#include <sys/utsname.h>

#include "platform/SafeFile.h"

namespace platform {
namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ValidKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return !(key[0] >= '0' && key[0] <= '9');
}

// A value in shell syntax as the file uses it: plain, 'single' or "double" quoted with
// \" \\ \$ \` escapes. False for an unclosed quote.
bool Unquote(const std::string& raw, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < raw.size()) {
        char c = raw[i++];
        if (c == '\'') {
            size_t end = raw.find('\'', i);
            if (end == std::string::npos) return false;
            out += raw.substr(i, end - i);
            i = end + 1;
        } else if (c == '"') {
            bool closed = false;
            while (i < raw.size()) {
                char d = raw[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < raw.size() && (raw[i] == '"' || raw[i] == '\\' || raw[i] == '$' || raw[i] == '`'))
                    d = raw[i++];
                out.push_back(d);
            }
            if (!closed) return false;
        } else if (c == '\\' && i < raw.size()) {
            out.push_back(raw[i++]);
        } else if (c == ' ' || c == '\t') {
            break;  // an unquoted blank ends the value
        } else {
            out.push_back(c);
        }
    }
    return true;
}

}  // namespace

std::map<std::string, std::string> OsRelease::Parse(const std::string& text) {
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        std::string value;
        if (!ValidKey(key) || !Unquote(Trim(line.substr(equals + 1)), value)) continue;
        fields[key] = value;
    }
    return fields;
}

OsRelease::OsRelease(const std::string& path) {
    std::string text;
    if (!path.empty()) {
        loaded_ = ReadWholeFile(path, text, kMaxFileBytes);
    } else {
        loaded_ = ReadWholeFile("/etc/os-release", text, kMaxFileBytes) ||
                  ReadWholeFile("/usr/lib/os-release", text, kMaxFileBytes);
    }
    if (loaded_) fields_ = Parse(text);
}

std::string OsRelease::field(const std::string& key) const {
    auto found = fields_.find(key);
    return found == fields_.end() ? std::string() : found->second;
}

std::string OsRelease::name() const {
    std::string value = field("NAME");
    return value.empty() ? std::string("Linux") : value;
}

std::string OsRelease::prettyName() const {
    std::string value = field("PRETTY_NAME");
    return value.empty() ? name() : value;
}

std::string KernelRelease() {
    utsname names {};
    if (::uname(&names) != 0) return {};
    return names.release;
}

std::string OsDescription(const OsRelease& release, const std::string& kernelRelease) {
    std::string text = release.name() + " v." + release.versionId() + " build " +
                       (kernelRelease.empty() ? KernelRelease() : kernelRelease);
    std::string codename = release.codename();
    if (!codename.empty()) text += " " + codename;
    return text;
}

}  // namespace platform
