#include "platform/registry/RegistryKey.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"

namespace registry {
namespace {

constexpr const char* kValuesFile = "values.reg";
constexpr const char* kFileHeader = "Windows Registry Editor Version 5.00";
// Bounds that keep a damaged or hostile file from costing much; the registry's own limits
// are of the same order (value names 16383 characters, values about 1 MB in practice).
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr size_t kMaxNameBytes = 16383;
constexpr size_t kMaxKeyNameBytes = 255;

struct Value {
    std::string name;
    uint32_t type = kTypeNone;
    std::string data;  // raw bytes
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Name order: case-insensitive first, the exact spelling breaks ties.
bool NameLess(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(Lower(a[i]));
        unsigned char y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// ---- Parsing one values file ------------------------------------------------------------

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void SkipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// A quoted text with \\ and \" escapes, starting at the opening quote.
bool ParseQuoted(const std::string& s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c == '\\') {
            if (i >= s.size()) return false;
            c = s[i++];
        }
        out.push_back(c);
    }
    return false;  // no closing quote
}

// "xx,xx,..." (possibly empty), to the end of the text.
bool ParseHexBytes(const std::string& s, size_t i, std::string& out) {
    out.clear();
    SkipBlanks(s, i);
    if (i == s.size()) return true;
    while (true) {
        SkipBlanks(s, i);
        int high = i < s.size() ? HexDigit(s[i]) : -1;
        int low = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        SkipBlanks(s, i);
        if (i == s.size()) return true;
        if (s[i] != ',') return false;
        ++i;
    }
}

// One logical entry: "name"=<data> or @=<data>. False for anything malformed.
bool ParseEntry(const std::string& line, Value& value, bool& isDeletion) {
    size_t i = 0;
    SkipBlanks(line, i);
    isDeletion = false;
    if (i < line.size() && line[i] == '@') {
        value.name.clear();
        ++i;
    } else if (!ParseQuoted(line, i, value.name)) {
        return false;
    }
    if (value.name.size() > kMaxNameBytes) return false;
    SkipBlanks(line, i);
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    SkipBlanks(line, i);
    if (i >= line.size()) return false;

    if (line[i] == '-') {  // "name"=- removes a value in an export file
        isDeletion = true;
        ++i;
        SkipBlanks(line, i);
        return i == line.size();
    }
    if (line[i] == '"') {
        std::string text;
        if (!ParseQuoted(line, i, text)) return false;
        SkipBlanks(line, i);
        if (i != line.size()) return false;
        value.type = kTypeString;
        value.data = text;
        value.data.push_back('\0');
        return true;
    }
    if (line.compare(i, 6, "dword:") == 0) {
        i += 6;
        size_t start = i;
        uint32_t number = 0;
        while (i < line.size() && HexDigit(line[i]) >= 0) {
            number = number * 16 + static_cast<uint32_t>(HexDigit(line[i]));
            ++i;
        }
        size_t digits = i - start;
        SkipBlanks(line, i);
        if (digits == 0 || digits > 8 || i != line.size()) return false;
        value.type = kTypeDword;
        value.data.assign(4, '\0');
        for (int b = 0; b < 4; ++b) value.data[b] = static_cast<char>((number >> (8 * b)) & 0xFF);
        return true;
    }
    if (line.compare(i, 3, "hex") == 0) {
        i += 3;
        uint32_t type = kTypeBinary;
        if (i < line.size() && line[i] == '(') {
            ++i;
            size_t start = i;
            uint64_t number = 0;
            while (i < line.size() && HexDigit(line[i]) >= 0 && i - start < 8) {
                number = number * 16 + static_cast<uint64_t>(HexDigit(line[i]));
                ++i;
            }
            if (i == start || i >= line.size() || line[i] != ')') return false;
            ++i;
            type = static_cast<uint32_t>(number);
        }
        if (i >= line.size() || line[i] != ':') return false;
        ++i;
        if (!ParseHexBytes(line, i, value.data)) return false;
        value.type = type;
        return true;
    }
    return false;
}

bool EndsWithContinuation(const std::string& line) {
    size_t last = line.find_last_not_of(" \t");
    return last != std::string::npos && last > 0 && line[last] == '\\' &&
           line.find_last_not_of(" \t", last - 1) != std::string::npos &&
           line[line.find_last_not_of(" \t", last - 1)] == ',';
}

// A continuation line of hex data: blanks, then a hex digit.
bool LooksLikeContinuation(const std::string& line) {
    size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && first > 0 && HexDigit(line[first]) >= 0;
}

// Reads every value that parses; a damaged entry is skipped and the rest still count.
// A later entry for the same name replaces an earlier one, as importing an export does.
std::vector<Value> ParseValues(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // byte-order mark
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
        pos = end + 1;
    }

    std::vector<Value> values;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Hex data is wrapped as regedit wraps it: ",\" at the end, the rest indented.
        std::string logical = lines[i];
        while (EndsWithContinuation(logical) && i + 1 < lines.size() && LooksLikeContinuation(lines[i + 1])) {
            logical.resize(logical.find_last_of('\\'));
            const std::string& next = lines[++i];
            logical += next.substr(next.find_first_not_of(" \t"));
        }
        size_t first = logical.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        char lead = logical[first];
        if (lead == ';' || lead == '[' || logical.compare(first, std::strlen(kFileHeader), kFileHeader) == 0)
            continue;
        Value value;
        bool isDeletion = false;
        if (!ParseEntry(logical, value, isDeletion)) continue;
        auto same = std::find_if(values.begin(), values.end(),
                                 [&](const Value& v) { return SameName(v.name, value.name); });
        if (isDeletion) {
            if (same != values.end()) values.erase(same);
        } else if (same != values.end()) {
            same->type = value.type;
            same->data = std::move(value.data);
        } else {
            values.push_back(std::move(value));
        }
    }
    return values;
}

// ---- Writing one values file ------------------------------------------------------------

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Whether a string value can be written as "text": exactly one terminating NUL, and no
// character that would break the line.
bool PrintableString(const std::string& data) {
    if (data.empty() || data.back() != '\0') return false;
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Hex data, wrapped after every 25 bytes with ",\" as regedit wraps it.
std::string HexBytes(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 3 + data.size() / 25 * 4);
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (i) out += (i % 25 == 0) ? ",\\\n  " : ",";
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string FormatValue(const Value& value) {
    std::string line = value.name.empty() ? std::string("@") : Quote(value.name);
    line.push_back('=');
    if (value.type == kTypeString && PrintableString(value.data)) {
        line += Quote(value.data.substr(0, value.data.size() - 1));
    } else if (value.type == kTypeDword && value.data.size() == 4) {
        uint32_t number = 0;
        for (int b = 3; b >= 0; --b) number = number * 256 + static_cast<unsigned char>(value.data[b]);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        line += text;
    } else if (value.type == kTypeBinary) {
        line += "hex:" + HexBytes(value.data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        line += prefix + HexBytes(value.data);
    }
    line.push_back('\n');
    return line;
}

// ---- Keys on disk -----------------------------------------------------------------------

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Splits "A\\B/C" into its names; false for a name that would leave the key tree.
bool SplitPath(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    std::string current;
    auto flush = [&]() -> bool {
        if (current.empty()) return true;
        if (current == "." || current == ".." || current.size() > kMaxKeyNameBytes) return false;
        names.push_back(current);
        current.clear();
        return true;
    };
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!flush()) return false;
        } else if (c == '\0') {
            return false;
        } else {
            current.push_back(c);
        }
    }
    return flush();
}

// The existing entry of `folder` whose name matches `name` ignoring case (the exact spelling
// first), or "" when there is none.
std::string FindChild(const std::string& folder, const std::string& name) {
    if (IsDirectory(folder + "/" + name)) return name;
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string candidate = entry->d_name;
            if (candidate.empty() || candidate[0] == '.') continue;
            if (SameName(candidate, name) && IsDirectory(folder + "/" + candidate)) {
                if (found.empty() || candidate < found) found = candidate;
            }
        }
        ::closedir(dir);
    }
    return found;
}

// Resolves a key path to its folder; "" when a name is missing (or `create` is set and a
// folder cannot be made: *error tells which).
std::string Resolve(Root root, const std::vector<std::string>& names, bool create, int32_t* error) {
    std::string folder = RootFolder(root);
    if (create && !platform::CreateFolders(folder)) {
        *error = kAccessDenied;
        return {};
    }
    if (!IsDirectory(folder)) {
        *error = kFileNotFound;
        return {};
    }
    for (const std::string& name : names) {
        std::string child = FindChild(folder, name);
        if (child.empty()) {
            if (!create) {
                *error = kFileNotFound;
                return {};
            }
            std::string path = folder + "/" + name;
            if (::mkdir(path.c_str(), 0755) != 0 && !(errno == EEXIST && IsDirectory(path))) {
                *error = (errno == EACCES || errno == EPERM || errno == EROFS) ? kAccessDenied : kFileNotFound;
                return {};
            }
            child = name;
        }
        folder += "/" + child;
    }
    *error = kSuccess;
    return folder;
}

bool LoadValues(const std::string& folder, std::vector<Value>& values) {
    std::string text;
    std::string file = folder + "/" + kValuesFile;
    values.clear();
    if (::access(file.c_str(), F_OK) != 0) return true;  // a key without values
    if (!platform::ReadWholeFile(file, text, kMaxFileBytes)) return false;
    values = ParseValues(text);
    return true;
}

std::string KeyTitle(Root root, const std::string& folder) {
    std::string base = RootFolder(root);
    std::string rest = folder.size() > base.size() ? folder.substr(base.size() + 1) : std::string();
    std::replace(rest.begin(), rest.end(), '/', '\\');
    std::string title = root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    if (!rest.empty()) title += "\\" + rest;
    return title;
}

int32_t SaveValues(Root root, const std::string& folder, const std::vector<Value>& values) {
    std::vector<const Value*> sorted;
    for (const Value& value : values) sorted.push_back(&value);
    std::sort(sorted.begin(), sorted.end(), [](const Value* a, const Value* b) { return NameLess(a->name, b->name); });
    std::string text = std::string(kFileHeader) + "\n\n[" + KeyTitle(root, folder) + "]\n";
    for (const Value* value : sorted) text += FormatValue(*value);
    std::string error;
    if (!platform::WriteFileSafely(folder + "/" + kValuesFile, text, &error)) {
        return (errno == EACCES || errno == EPERM || errno == EROFS) ? kAccessDenied : kInvalidData;
    }
    return kSuccess;
}

// Holds an exclusive lock on a key's folder, so that two writers in two processes do not
// lose each other's values between reading and replacing the file.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace

std::string RootFolder(Root root) {
    if (root == Root::CurrentUser) return platform::ConfigFolder() + "/registry";
    const char* staged = std::getenv("PELZORA_SYSTEM_REGISTRY");
    if (staged && *staged == '/') {
        std::string folder = staged;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    }
    return "/etc/xdg/registry";
}

int32_t RegistryKey::open(Root root, const std::string& path, bool writeAccess) {
    close();
    std::vector<std::string> names;
    if (!SplitPath(path, names)) return kInvalidParameter;
    int32_t error = kSuccess;
    std::string folder = Resolve(root, names, false, &error);
    if (folder.empty()) return error;
    folder_ = folder;
    root_ = root;
    writable_ = writeAccess && ::access(folder_.c_str(), W_OK | X_OK) == 0;
    return kSuccess;
}

int32_t RegistryKey::create(Root root, const std::string& path) {
    close();
    std::vector<std::string> names;
    if (!SplitPath(path, names)) return kInvalidParameter;
    int32_t error = kSuccess;
    std::string folder = Resolve(root, names, false, &error);
    if (folder.empty()) {
        folder = Resolve(root, names, true, &error);
        if (folder.empty()) return error;
    }
    folder_ = folder;
    root_ = root;
    writable_ = ::access(folder_.c_str(), W_OK | X_OK) == 0;
    return kSuccess;
}

void RegistryKey::close() {
    folder_.clear();
    writable_ = false;
}

int32_t RegistryKey::queryValue(const std::string& name, uint32_t* type, void* data, uint32_t* size) const {
    if (!isOpen()) return kInvalidParameter;
    if (data && !size) return kInvalidParameter;
    std::vector<Value> values;
    if (!LoadValues(folder_, values)) return kAccessDenied;
    auto found = std::find_if(values.begin(), values.end(), [&](const Value& v) { return SameName(v.name, name); });
    if (found == values.end()) return kFileNotFound;
    if (type) *type = found->type;
    uint32_t needed = static_cast<uint32_t>(found->data.size());
    if (!size) return kSuccess;
    if (data && *size < needed) {
        *size = needed;
        return kMoreData;
    }
    if (data && needed) std::memcpy(data, found->data.data(), needed);
    *size = needed;
    return kSuccess;
}

int32_t RegistryKey::setValue(const std::string& name, uint32_t type, const void* data, uint32_t size) {
    if (!isOpen()) return kInvalidParameter;
    if (!writable_) return kAccessDenied;
    if (name.size() > kMaxNameBytes || name.find('\0') != std::string::npos) return kInvalidParameter;
    if (!data && size) return kInvalidParameter;
    if (type == kTypeDword && size != 4) return kInvalidParameter;
    if (type == kTypeQword && size != 8) return kInvalidParameter;

    FolderLock lock(folder_);
    std::vector<Value> values;
    if (!LoadValues(folder_, values)) return kAccessDenied;
    std::string bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    auto found = std::find_if(values.begin(), values.end(), [&](const Value& v) { return SameName(v.name, name); });
    if (found != values.end()) {  // the name keeps the spelling it was created with
        found->type = type;
        found->data = std::move(bytes);
    } else {
        values.push_back(Value{name, type, std::move(bytes)});
    }
    return SaveValues(root_, folder_, values);
}

int32_t RegistryKey::deleteValue(const std::string& name) {
    if (!isOpen()) return kInvalidParameter;
    if (!writable_) return kAccessDenied;
    FolderLock lock(folder_);
    std::vector<Value> values;
    if (!LoadValues(folder_, values)) return kAccessDenied;
    auto found = std::find_if(values.begin(), values.end(), [&](const Value& v) { return SameName(v.name, name); });
    if (found == values.end()) return kFileNotFound;
    values.erase(found);
    return SaveValues(root_, folder_, values);
}

std::vector<std::string> RegistryKey::valueNames() const {
    std::vector<std::string> names;
    if (!isOpen()) return names;
    std::vector<Value> values;
    if (!LoadValues(folder_, values)) return names;
    for (const Value& value : values) names.push_back(value.name);
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

int32_t RegistryKey::enumValue(uint32_t index, std::string* name, uint32_t* type) const {
    if (!isOpen()) return kInvalidParameter;
    std::vector<Value> values;
    if (!LoadValues(folder_, values)) return kAccessDenied;
    std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return NameLess(a.name, b.name); });
    if (index >= values.size()) return kNoMoreItems;
    if (name) *name = values[index].name;
    if (type) *type = values[index].type;
    return kSuccess;
}

std::vector<std::string> RegistryKey::subKeyNames() const {
    std::vector<std::string> names;
    if (!isOpen()) return names;
    if (DIR* dir = ::opendir(folder_.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string candidate = entry->d_name;
            if (candidate.empty() || candidate[0] == '.') continue;
            if (IsDirectory(folder_ + "/" + candidate)) names.push_back(candidate);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

std::optional<uint32_t> RegistryKey::getDword(const std::string& name) const {
    uint32_t type = kTypeNone;
    uint32_t value = 0;
    uint32_t size = sizeof value;
    if (queryValue(name, &type, &value, &size) != kSuccess || type != kTypeDword || size != sizeof value)
        return std::nullopt;
    return value;  // stored little-endian, as this machine is
}

std::optional<std::string> RegistryKey::getString(const std::string& name) const {
    uint32_t type = kTypeNone;
    uint32_t size = 0;
    if (queryValue(name, &type, nullptr, &size) != kSuccess) return std::nullopt;
    if (type != kTypeString && type != kTypeExpandString) return std::nullopt;
    std::string text(size, '\0');
    if (queryValue(name, &type, text.data(), &size) != kSuccess) return std::nullopt;  // changed meanwhile
    if (type != kTypeString && type != kTypeExpandString) return std::nullopt;
    text.resize(size);
    size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}

int32_t RegistryKey::setDword(const std::string& name, uint32_t value) {
    return setValue(name, kTypeDword, &value, sizeof value);
}

int32_t RegistryKey::setString(const std::string& name, const std::string& value) {
    return setValue(name, kTypeString, value.c_str(), static_cast<uint32_t>(value.size() + 1));
}

int32_t RegistryKey::deleteKey(Root root, const std::string& path) {
    std::vector<std::string> names;
    if (!SplitPath(path, names) || names.empty()) return kInvalidParameter;
    int32_t error = kSuccess;
    std::string folder = Resolve(root, names, false, &error);
    if (folder.empty()) return error;
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return kAccessDenied;
    std::error_code failure;
    std::filesystem::remove_all(folder, failure);
    if (failure) return kAccessDenied;
    return kSuccess;
}

}  // namespace registry
