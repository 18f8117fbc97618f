#include "recorder/notes/NotePlaceholders.h"

#include <pwd.h>
#include <unistd.h>

#include <QDate>
#include <QLocale>
#include <QTime>
#include <array>
#include <functional>

#include "recorder/notes/NoteResources.h"

namespace {

std::string BaseNameWithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace

std::string NotePlaceholders::UserName() {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_name;
}

std::string NotePlaceholders::Expand(const std::string& raw, const std::optional<std::string>& keyText,
                                     const NoteResources& resources) {
    const std::pair<const char*, std::function<std::string()>> placeholders[] = {
        {"%key%", [&] { return keyText.value_or(std::string()); }},
        {"%uname%", [] { return UserName(); }},
        {"%date%", [] { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString(); }},
        {"%time%", [] { return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat).toStdString(); }},
        {"%file%", [&] { return BaseNameWithoutExtension(resources.AviFileName()); }},
        {"%path%", [&] { return resources.AviFileName(); }},
    };
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        bool replaced = false;
        if (raw[i] == '%') {
            for (const auto& [name, value] : placeholders) {
                const size_t length = std::char_traits<char>::length(name);
                if (raw.compare(i, length, name) == 0) {
                    out += value();
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += raw[i++];
    }
    return out;
}
