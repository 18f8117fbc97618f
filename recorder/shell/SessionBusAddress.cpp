#include "recorder/shell/SessionBusAddress.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The bus's address syntax escapes every byte outside these as "%xx".
bool PlainInAddress(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || std::strchr("-_/.\\*", c);
}

std::string Escaped(const std::string& value) {
    static const char* const kHex = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        if (PlainInAddress(c)) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[(unsigned char)c >> 4];
            escaped += kHex[(unsigned char)c & 15];
        }
    }
    return escaped;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescaped(const std::string& value) {
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
            plain += char(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            plain += value[i];
        }
    }
    return plain;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Connects to a Unix socket (`abstract`: in the abstract namespace) and lets go at once. A
// listener whose queue is full (a bus that is busy, or stopped) still counts: it is there.
bool Connects(const std::string& name, bool abstract, std::string& why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path needs its closing zero; an abstract name begins with one.
    const size_t room = sizeof address.sun_path - 1;
    if (name.empty() || name.size() > room) {
        why = "not a socket name";
        return false;
    }
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EAGAIN ||
                           errno == EINPROGRESS;
    if (!connected) why = std::strerror(errno);
    close(fd);
    return connected;
}

bool EntryReachable(const std::string& entry, std::string& why) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0) {
        why = "not a bus address";
        return false;
    }
    if (entry.substr(0, colon) != "unix") return true;  // the bus library tries it
    for (const std::string& pair : Split(entry.substr(colon + 1), ',')) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = pair.substr(0, equals);
        if (key == "path" || key == "abstract") return Connects(Unescaped(pair.substr(equals + 1)), key == "abstract", why);
    }
    why = "no socket to connect to";
    return false;
}

std::string SessionSocket(const char* runtimeFolder, uid_t uid) {
    const std::string folder =
        runtimeFolder && *runtimeFolder ? std::string(runtimeFolder) : "/run/user/" + std::to_string(uid);
    return folder + "/bus";
}

// The session's socket is the user's own: one that another user made is not talked to.
bool OwnSocket(const std::string& path, std::string& why) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != getuid()) {
        why = "not a socket of this user's";
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SessionBusAddress::Candidates(const char* variable, const char* runtimeFolder, uid_t uid) {
    std::vector<std::string> candidates;
    if (variable && *variable) candidates.emplace_back(variable);
    candidates.push_back("unix:path=" + Escaped(SessionSocket(runtimeFolder, uid)));
    return candidates;
}

bool SessionBusAddress::Reachable(const std::string& address, std::string* why) {
    std::string reason = "no address";
    for (const std::string& entry : Split(address, ';')) {
        if (entry.empty()) continue;
        if (EntryReachable(entry, reason)) return true;
    }
    if (why) *why = reason;
    return false;
}

std::string SessionBusAddress::Choose() {
    const char* variable = std::getenv(kVariable);
    std::string tried;
    if (variable && *variable) {
        std::string why;
        if (Reachable(variable, &why)) return {};
        tried = std::string(kVariable) + " (" + variable + ") does not answer: " + why;
    } else {
        tried = std::string(kVariable) + " is not set";
    }
    const std::string socket = SessionSocket(std::getenv("XDG_RUNTIME_DIR"), getuid());
    const std::string address = Candidates(nullptr, std::getenv("XDG_RUNTIME_DIR"), getuid()).back();
    std::string why;
    if (OwnSocket(socket, why) && Reachable(address, &why)) {
        setenv(kVariable, address.c_str(), 1);
        return {};
    }
    return "the session bus cannot be reached: " + tried + ", and none answers at " + socket + " (" + why + ")";
}
