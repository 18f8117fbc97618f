#include "Installer/NSISPlugins/DeviceMatcher.h"

#include <cctype>

namespace {

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool EqualIgnoringCase(const std::string& text, size_t at, const std::string& other, size_t from, size_t length) {
    if (at + length > text.size() || from + length > other.size()) return false;
    for (size_t i = 0; i < length; ++i)
        if (!SameLetter(text[at + i], other[from + i])) return false;
    return true;
}

bool MatchesAny(const DeviceRecord& device, const std::vector<IdPattern>& patterns) {
    for (const IdPattern& pattern : patterns) {
        if (pattern.instanceId) {
            if (MatchIdPattern(device.instanceId, pattern)) return true;
            continue;
        }
        for (const std::string& id : device.hardwareIds)
            if (MatchIdPattern(id, pattern)) return true;
        for (const std::string& id : device.compatibleIds)
            if (MatchIdPattern(id, pattern)) return true;
    }
    return false;
}

}  // namespace

IdPattern ParseIdPattern(const std::string& text) {
    IdPattern pattern;
    size_t start = 0;
    if (start < text.size() && text[start] == '@') {
        pattern.instanceId = true;
        ++start;
    }
    if (start < text.size() && text[start] == '\'') {
        pattern.text = text.substr(start + 1);
        return pattern;
    }
    pattern.text = text.substr(start);
    size_t star = pattern.text.find('*');
    if (star != std::string::npos) pattern.wildcard = star;
    return pattern;
}

bool MatchIdPattern(const std::string& identifier, const IdPattern& pattern) {
    const std::string& text = pattern.text;
    if (!pattern.wildcard)
        return identifier.size() == text.size() && EqualIgnoringCase(identifier, 0, text, 0, text.size());
    size_t p = *pattern.wildcard;
    if (!EqualIgnoringCase(identifier, 0, text, 0, p)) return false;
    size_t i = p;
    while (p < text.size()) {
        if (text[p] == '*') {
            ++p;
            continue;
        }
        size_t nextStar = text.find('*', p);
        if (nextStar == std::string::npos) {
            size_t rest = text.size() - p;
            if (identifier.size() - i < rest) return false;
            return EqualIgnoringCase(identifier, identifier.size() - rest, text, p, rest);
        }
        size_t segment = nextStar - p;
        for (;;) {
            while (i < identifier.size() && !SameLetter(identifier[i], text[p])) ++i;
            if (i >= identifier.size()) return false;
            if (EqualIgnoringCase(identifier, i, text, p, segment)) break;
            ++i;
        }
        i += segment;
        p = nextStar;
    }
    return true;
}

int FindDevicesByHardwareId(const std::vector<std::string>& patterns, DeviceValueQuery& query, DeviceList& devices) {
    size_t first = 0;
    std::string setupClass;
    if (!patterns.empty() && patterns[0].size() > 1 && patterns[0][0] == '=') {
        setupClass = patterns[0].substr(1);
        if (!devices.ClassExists(setupClass)) return 0;
        first = 1;
    }
    bool allDevices = false;
    if (first < patterns.size() && patterns[first] == "*") {
        allDevices = true;
        ++first;
    }
    if (first >= patterns.size()) allDevices = true;

    std::vector<IdPattern> idPatterns;
    bool search = false;
    for (size_t i = first; i < patterns.size(); ++i) {
        idPatterns.push_back(ParseIdPattern(patterns[i]));
        search = search || idPatterns.back().wildcard || !idPatterns.back().instanceId;
    }

    std::vector<DeviceRecord> list;
    if (search || allDevices) list = devices.PresentDevices(setupClass);
    for (const IdPattern& pattern : idPatterns) {
        if (!pattern.instanceId) continue;
        std::optional<DeviceRecord> device = devices.DeviceByInstanceId(pattern.text);
        if (device && (setupClass.empty() || device->setupClass == setupClass)) list.push_back(*device);
    }

    for (const DeviceRecord& device : list) {
        if (!allDevices && !MatchesAny(device, idPatterns)) continue;
        if (!device.infPath) return 2;
        query.value = device.infPath;
    }
    return 0;
}
