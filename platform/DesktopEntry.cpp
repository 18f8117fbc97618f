#include "platform/DesktopEntry.h"

#include <cstdio>

bool DesktopEntry::HasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::optional<std::string> DesktopEntry::QuoteExecArgument(const std::string& argument) {
    if (HasControlCharacter(argument)) return std::nullopt;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

std::optional<std::string> DesktopEntry::ExecLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        const std::optional<std::string> quoted = QuoteExecArgument(argument);
        if (!quoted) return std::nullopt;
        line += (line.empty() ? "" : " ") + *quoted;
    }
    return EscapeString(line);
}

std::string DesktopEntry::EscapeString(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string DesktopEntry::FileUrl(const std::string& path) {
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    return url;
}

std::string DesktopEntry::Application(const std::string& name, const std::string& execLine,
                                      const std::string& categories) {
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeString(name) + "\nExec=" + execLine +
                        "\nTerminal=false\n";
    if (!categories.empty()) entry += "Categories=" + categories + "\n";
    return entry;
}

std::string DesktopEntry::Link(const std::string& name, const std::string& url) {
    return "[Desktop Entry]\nType=Link\nName=" + EscapeString(name) + "\nURL=" + url + "\n";
}
